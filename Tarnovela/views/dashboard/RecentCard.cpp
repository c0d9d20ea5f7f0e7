#include "views/dashboard/RecentCard.h"

#include "ui/Edge.h"
#include "ui/FocusRing.h"
#include "ui/RoundedBox.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include "ui/Icon.h"
#include "ui/IconView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int iconBoxSize = 48;
constexpr qreal iconBoxRadius = 12;

} // namespace

RecentCard::RecentCard(const QString &emoji, const QColor &statusColor, QWidget *parent)
    : ContentButton(parent)
    , m_hold(new QTimer(this))
{
    m_hold->setSingleShot(true);
    connect(m_hold, &QTimer::timeout, this, [this] {
        // Held: the press becomes the second action, and its release is no tap.
        if (!isDown())
            return;
        setDown(false);
        Q_EMIT detailRequested();
    });

    auto *iconBox = new RoundedBox(BoxStyle::filled(Theme::backdrop(), iconBoxRadius));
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
    m_row = row;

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

QAbstractButton *RecentCard::addDetailControl(const QString &symbol, const QString &accessibleName)
{
    const QSize size = Icon::naturalSize(Theme::pixelSize(TextStyle::Footnote));
    auto *control = new ContentButton;
    control->contentLayout()->addWidget(new IconView(symbol, size, SystemColor::Blue));
    control->setAccessibleName(accessibleName);
    FocusRing::setShape(control, {nullptr, size.width() / 2.0});
    connect(control, &QAbstractButton::clicked, this, &RecentCard::detailRequested);
    m_row->addFixedSpace(Theme::defaultSpacing / 2);
    m_row->add(control);
    m_row->setSizePolicy(m_row->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    return control;
}

void RecentCard::mousePressEvent(QMouseEvent *event)
{
    ContentButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown())
        m_hold->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
}

void RecentCard::mouseReleaseEvent(QMouseEvent *event)
{
    m_hold->stop();
    ContentButton::mouseReleaseEvent(event);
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
