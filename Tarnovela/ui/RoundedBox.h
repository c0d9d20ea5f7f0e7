// A container painted as a box of a BoxStyle, with its content laid out inside a padding:
//
//     auto *card = new RoundedBox(BoxStyle::card(16), Edge::all(12));
//     card->layout()->addWidget(row);   // a QVBoxLayout, margins = the padding
//
// RoundedBox::paint() draws the same box for widgets that paint themselves (buttons, inputs).
// The outline is centred on the box's edge; the box is inset by half the line width so that the
// whole line stays inside the widget, whose painting Qt clips to its rectangle.
#pragma once

#include "ui/BoxStyle.h"

#include <QMargins>
#include <QWidget>

class QPainter;
class QVBoxLayout;

class RoundedBox : public QWidget
{
    Q_OBJECT

public:
    explicit RoundedBox(const BoxStyle &style, const QMargins &padding = {},
                        QWidget *parent = nullptr);

    const BoxStyle &style() const { return m_style; }
    void setStyle(const BoxStyle &style);
    QVBoxLayout *contentLayout() const;

    // Paints a box of the style into rect.
    static void paint(QPainter &painter, const QRectF &rect, const BoxStyle &style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoxStyle m_style;
};
