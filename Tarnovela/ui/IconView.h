// A system symbol in a layout, at a fixed size in points and tinted in one color.
//
//     row->add(new IconView(u"rectangle.portrait.and.arrow.right"_s,
//                           Icon::naturalSize(Theme::pixelSize(TextStyle::Body)),
//                           SystemColor::Black));
#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QWidget>

class IconView : public QWidget
{
    Q_OBJECT

public:
    IconView(const QString &symbol, QSize size, SystemColor color, QWidget *parent = nullptr);
    IconView(const QString &symbol, QSize size, const QColor &color, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    void setSymbol(const QString &symbol);
    void setColor(const QColor &color);

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QSize m_size;
    QColor m_color;
};
