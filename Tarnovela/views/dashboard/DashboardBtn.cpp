#include "views/dashboard/DashboardBtn.h"

#include "ui/FocusRing.h"
#include "ui/Icon.h"
#include "ui/IconView.h"
#include "ui/RoundedBox.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

namespace {

constexpr int iconBoxSize = 56;

} // namespace

DashboardBtn::DashboardBtn(const QString &icon, const QString &text, QWidget *parent)
    : ContentButton(parent)
    , m_icon(icon)
{
    setText(text);
    auto *iconBox = new RoundedBox(
        BoxStyle::filled(Theme::color(SystemColor::Blue, 0.1), Theme::tileIconRadius));
    iconBox->setFixedSize(iconBoxSize, iconBoxSize);
    iconBox->contentLayout()->addWidget(
        new IconView(icon, Icon::naturalSize(Theme::pixelSize(TextStyle::Title2)),
                     SystemColor::Blue),
        0, Qt::AlignCenter);

    auto *column = Stack::vertical(Qt::AlignHCenter);
    column->add(iconBox);
    column->add((new Text(text, TextStyle::Caption))->bold()->color(SystemColor::Primary));
    contentLayout()->addWidget(column);
    setFixedWidth(width);
    // The strip clips the tiles' edges: the ring goes inside the icon box.
    FocusRing::setShape(this, {iconBox, Theme::tileIconRadius, FocusRing::Inside});
}
