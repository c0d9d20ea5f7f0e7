// Icons by system-symbol name ("shippingbox", "person.circle.fill", ...), drawn from the
// embedded vector artwork, tinted in one color and rendered for the device pixel ratio, so they
// are sharp on any screen. Renderings are cached by name, size, color and pixel ratio.
//
//     QPixmap box = Icon::pixmap(u"shippingbox"_s, QSize(24, 24), Theme::color(SystemColor::Blue),
//                                devicePixelRatioF());
//
// Use IconView to place one in a layout.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class Icon
{
public:
    // Whether the symbol is one of the embedded ones.
    static bool exists(const QString &symbol);
    // The symbol stretched to size points, tinted; a null pixmap for an unknown symbol.
    static QPixmap pixmap(const QString &symbol, QSize size, const QColor &color, qreal ratio);
    // The natural size of a symbol next to text of the given pixel size.
    static QSize naturalSize(int fontPixelSize);
};
