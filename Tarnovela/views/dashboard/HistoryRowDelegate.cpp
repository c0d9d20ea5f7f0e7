#include "HistoryRowDelegate.h"

#include "app/Edge.h"
#include "app/RoundedBox.h"
#include "app/Theme.h"

#include <QPainter>

namespace {

constexpr int cellRadius = 10;
// The list's own inset of a row's content within its cell.
constexpr QMargins cellInset = Edge::horizontal(Theme::defaultPadding) + Edge::vertical(8);
// The row itself: 4 points above and below, 6 between its two lines.
constexpr int rowPadding = 4;
constexpr int lineSpacing = 6;

} // namespace

HistoryRowDelegate::HistoryRowDelegate(Roles roles, const QColor &statusColor, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_roles(roles)
    , m_statusColor(statusColor)
    , m_detailColor(Theme::color(SystemColor::Gray))
    , m_titleColor(Theme::color(SystemColor::Primary))
    , m_titleFont(Theme::font(TextStyle::Body, Theme::Bold))
    , m_statusFont(Theme::font(TextStyle::Caption, Theme::Bold))
    , m_detailFont(Theme::font(TextStyle::Subheadline))
    , m_emptyFont(Theme::font(TextStyle::Body))
    , m_titleMetrics(m_titleFont)
    , m_statusMetrics(m_statusFont)
    , m_detailMetrics(m_detailFont)
    , m_emptyMetrics(m_emptyFont)
{}

bool HistoryRowDelegate::isEmptyRow(const QModelIndex &index) const
{
    return m_roles.isEmptyRow >= 0 && index.data(m_roles.isEmptyRow).toBool();
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const int width = option.rect.width();
    if (isEmptyRow(index))
        return {width, Theme::defaultPadding * 2 + m_emptyMetrics.height()};
    const int firstLine = std::max(m_titleMetrics.height(), m_statusMetrics.height());
    return {width, cellInset.top() + rowPadding + firstLine + lineSpacing + m_detailMetrics.height()
                       + rowPadding + cellInset.bottom()};
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QRect cell = option.rect.adjusted(blockMargin, 0, -blockMargin, 0);
    const int row = index.row();
    const bool first = row == 0;
    const bool last = row == index.model()->rowCount(index.parent()) - 1;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Only the block's outer corners are round: extend the box past the edges shared with the
    // neighbouring rows and clip it to this row.
    painter->setClipRect(cell);
    const QRect box = cell.adjusted(0, first ? 0 : -2 * cellRadius, 0, last ? 0 : 2 * cellRadius);
    RoundedBox::paint(*painter, box,
                      BoxStyle::filled(Theme::color(SystemColor::White), cellRadius));
    if (!last) {
        painter->setPen(QPen(Theme::color(SystemColor::Gray, 0.3), 0.5));
        const qreal y = cell.bottom() + 0.75;
        painter->drawLine(QPointF(cell.left() + cellInset.left(), y), QPointF(cell.right() + 1, y));
    }
    painter->restore();

    painter->save();
    paintCell(painter, cell, index);
    painter->restore();
}

void HistoryRowDelegate::paintCell(QPainter *painter, const QRect &cell,
                                   const QModelIndex &index) const
{
    if (isEmptyRow(index)) {
        const QRect text = cell.marginsRemoved(Edge::all(Theme::defaultPadding));
        painter->setFont(m_emptyFont);
        painter->setPen(m_detailColor);
        painter->drawText(text, Qt::AlignLeading | Qt::AlignVCenter,
                          m_emptyMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                    Qt::ElideRight, text.width()));
        return;
    }

    const QRect content = cell.marginsRemoved(cellInset + Edge::vertical(rowPadding));
    const int firstLineHeight = std::max(m_titleMetrics.height(), m_statusMetrics.height());
    const QRect firstLine(content.left(), content.top(), content.width(), firstLineHeight);

    // The status keeps its whole width unless it would take more than half the row.
    const QString status = index.data(m_roles.status).toString();
    const int statusWidth
        = status.isEmpty()
              ? 0
              : std::min(m_statusMetrics.horizontalAdvance(status) + 1, content.width() / 2);
    painter->setFont(m_statusFont);
    painter->setPen(m_statusColor);
    painter->drawText(firstLine, Qt::AlignTrailing | Qt::AlignVCenter,
                      m_statusMetrics.elidedText(status, Qt::ElideRight, statusWidth));

    const int titleWidth
        = content.width() - statusWidth - (statusWidth ? Theme::defaultSpacing : 0);
    painter->setFont(m_titleFont);
    painter->setPen(m_titleColor);
    painter->drawText(firstLine, Qt::AlignLeading | Qt::AlignVCenter,
                      m_titleMetrics.elidedText(index.data(m_roles.title).toString(),
                                                Qt::ElideRight, titleWidth));

    const QRect secondLine(content.left(), firstLine.bottom() + 1 + lineSpacing, content.width(),
                           m_detailMetrics.height());
    painter->setFont(m_detailFont);
    painter->setPen(m_detailColor);
    painter->drawText(secondLine, Qt::AlignLeading | Qt::AlignVCenter,
                      m_detailMetrics.elidedText(index.data(m_roles.detail).toString(),
                                                 Qt::ElideRight, content.width()));
}
