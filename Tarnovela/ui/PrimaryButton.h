// The primary button of a form: a bold white label centred in a system-blue box stretched to the
// full width, with the default padding around the label and continuous corners of radius 20.
// The whole blue area takes the tap.
//
//     auto *login = new PrimaryButton(u"Iniciar Sesión"_s);
//     connect(login, &QAbstractButton::clicked, this, &LoginView::login);
#pragma once

#include "ui/BoxStyle.h"

#include <QAbstractButton>

class PrimaryButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PrimaryButton(const QString &text, QWidget *parent = nullptr);

    BoxStyle boxStyle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
