// A button of an Alert: a blue label over the full cell, with a hairline above it and, when it
// has a neighbour on its leading side, one along that side. The cancel-role button is bold.
#pragma once

#include <QAbstractButton>

class AlertButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int height = 44;
    static QColor separatorColor();

    AlertButton(const QString &text, bool bold, QWidget *parent = nullptr);

    bool isBold() const { return m_bold; }
    void setLeadingSeparator(bool shown);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bold;
    bool m_leadingSeparator = false;
};
