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

HistoryRowDelegate::LineStyle::LineStyle(const QFont &lineFont, const QColor &lineColor,
                                         Qt::TextElideMode lineElide)
    : font(lineFont)
    , metrics(lineFont)
    , color(lineColor)
    , elide(lineElide)
{}

HistoryRowDelegate::HistoryRowDelegate(Roles roles, const QColor &statusColor, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_roles(roles)
    , m_cellColor(Theme::color(SystemColor::White))
    , m_title(Theme::font(TextStyle::Body, Theme::Bold), Theme::color(SystemColor::Primary),
              roles.titleElide)
    , m_status(Theme::font(TextStyle::Caption, Theme::Bold), statusColor)
    , m_detail(Theme::font(TextStyle::Subheadline), Theme::color(SystemColor::Gray))
    , m_empty(Theme::font(TextStyle::Body), Theme::color(SystemColor::Gray))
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
        return {width, Theme::defaultPadding * 2 + m_empty.metrics.height()};
    const int firstLine = std::max(m_title.metrics.height(), m_status.metrics.height());
    return {width, cellInset.top() + rowPadding + firstLine + lineSpacing
                       + m_detail.metrics.height() + rowPadding + cellInset.bottom()};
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
    if (first || last) {
        // Only the block's outer corners are round: extend the box past the edges shared with
        // the neighbouring rows and clip it to this row.
        painter->setClipRect(cell);
        const QRect box
            = cell.adjusted(0, first ? 0 : -2 * cellRadius, 0, last ? 0 : 2 * cellRadius);
        RoundedBox::paint(*painter, box, BoxStyle::filled(m_cellColor, cellRadius));
    } else {
        painter->fillRect(cell, m_cellColor);
    }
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
        drawLine(painter, m_empty, index.data(Qt::DisplayRole).toString(),
                 cell.marginsRemoved(Edge::all(Theme::defaultPadding)), Qt::AlignLeading);
        return;
    }

    const QRect content = cell.marginsRemoved(cellInset + Edge::vertical(rowPadding));
    const int firstLineHeight = std::max(m_title.metrics.height(), m_status.metrics.height());
    const QRect firstLine(content.left(), content.top(), content.width(), firstLineHeight);

    // The status keeps its whole width unless it would take more than half the row.
    const QString status = index.data(m_roles.status).toString();
    const int statusWidth
        = status.isEmpty()
              ? 0
              : std::min(m_status.metrics.horizontalAdvance(status) + 1, content.width() / 2);
    drawLine(painter, m_status, status,
             firstLine.adjusted(firstLine.width() - statusWidth, 0, 0, 0), Qt::AlignTrailing);
    const int titleWidth
        = content.width() - statusWidth - (statusWidth ? Theme::defaultSpacing : 0);
    drawLine(painter, m_title, index.data(m_roles.title).toString(),
             QRect(firstLine.topLeft(), QSize(titleWidth, firstLineHeight)), Qt::AlignLeading);

    const QRect secondLine(content.left(), firstLine.bottom() + 1 + lineSpacing, content.width(),
                           m_detail.metrics.height());
    drawLine(painter, m_detail, index.data(m_roles.detail).toString(), secondLine,
             Qt::AlignLeading);
}

void HistoryRowDelegate::drawLine(QPainter *painter, const LineStyle &style, const QString &text,
                                  const QRect &rect, Qt::Alignment alignment) const
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QString key
        = QString::number(quintptr(&style)) + u'/' + QString::number(rect.width()) + u'/' + text;
    QStaticText *line = m_laidOut.object(key);
    if (!line) {
        line = new QStaticText(style.metrics.elidedText(text, style.elide, rect.width()));
        line->setTextFormat(Qt::PlainText);
        line->setPerformanceHint(QStaticText::AggressiveCaching);
        line->prepare(QTransform(), style.font);
        m_laidOut.insert(key, line);
    }
    const qreal width = line->size().width();
    const qreal x = (alignment & Qt::AlignTrailing) ? rect.right() + 1 - width : rect.left();
    const qreal y = rect.top() + (rect.height() - style.metrics.height()) / 2.0;
    painter->setFont(style.font);
    painter->setPen(style.color);
    painter->drawStaticText(QPointF(x, y), *line);
}
