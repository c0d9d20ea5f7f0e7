#include "views/dashboard/RecentCard.h"

#include "ui/Edge.h"
#include "ui/FocusRing.h"
#include "ui/RoundedBox.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

namespace {

constexpr int iconBoxSize = 48;

} // namespace

RecentCard::RecentCard(const QString &emoji, const QColor &statusColor, QWidget *parent)
    : ContentButton(parent)
{
    auto *iconBox = new RoundedBox(BoxStyle::filled(Theme::backdrop(), Theme::recentIconRadius));
    iconBox->setFixedSize(iconBoxSize, iconBoxSize);
    iconBox->contentLayout()->addWidget(new Text(emoji, TextStyle::Title), 0, Qt::AlignCenter);

    auto *lines = Stack::vertical(Qt::AlignLeading);
    m_first = lines->add((new Text({}, TextStyle::Body))->bold()->color(SystemColor::Primary));
    m_second = lines->add((new Text({}, TextStyle::Caption))->color(SystemColor::Gray));

    auto *row = Stack::horizontal(Qt::AlignVCenter);
    row->add(iconBox);
    row->add(lines, Edge::leading(8));
    row->addFlexibleSpace();
    m_status = row->add((new Text({}, TextStyle::Caption))->bold()->color(statusColor));

    // A horizontal stack keeps to its one-line height; this row grows with its wrapped lines.
    row->setSizePolicy(row->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);

    auto *card = new RoundedBox(BoxStyle::card(Theme::inputRadius), Edge::all(12));
    card->contentLayout()->addWidget(row);
    contentLayout()->addWidget(Stack::fullWidth(card));
    FocusRing::setShape(this, {card, Theme::inputRadius});
    // The full width, and as tall as the wrapped lines need (a button is of fixed height).
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RecentCard::setTexts(const QString &firstLine, const QString &secondLine,
                          const QString &status)
{
    m_first->setText(firstLine);
    m_second->setText(secondLine);
    m_status->setText(status);
    // The status keeps to one line; the two lines beside it wrap instead.
    m_status->setMinimumWidth(m_status->sizeHint().width());
}

void RecentCard::setInert(bool inert)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    setFocusPolicy(inert ? Qt::NoFocus : Qt::TabFocus);
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QString RecentCard::firstLine() const
{
    return m_first->text();
}

QString RecentCard::secondLine() const
{
    return m_second->text();
}

QString RecentCard::status() const
{
    return m_status->text();
}
