// A button whose whole face is a text, like "¿Olvidaste tu contraseña?"; dimmed while pressed.
// In a container narrower than the text, the text wraps onto centred lines.
//
//     auto *forgot = new TextButton(u"¿Olvidaste tu contraseña?"_s, TextStyle::Caption,
//                                   SystemColor::Blue, Theme::Bold);
//     connect(forgot, &QAbstractButton::clicked, this, &LoginView::openRecuperarDialog);
#pragma once

#include "ui/Theme.h"

#include <QAbstractButton>

class TextButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TextButton(const QString &text, TextStyle style = TextStyle::Body,
                        SystemColor color = SystemColor::Blue,
                        Theme::Weight weight = Theme::Regular, QWidget *parent = nullptr);

    TextStyle textStyle() const { return m_style; }
    QColor textColor() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle m_style;
    QColor m_color;
};
