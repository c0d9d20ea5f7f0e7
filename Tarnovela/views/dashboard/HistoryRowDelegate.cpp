#include "views/dashboard/HistoryRowDelegate.h"

#include "ui/Edge.h"
#include "ui/RoundedBox.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QTextOption>

#include <cmath>

namespace {

// The list's own inset of a row's content within its cell.
constexpr QMargins cellInset = Edge::horizontal(Theme::defaultPadding) + Edge::vertical(8);
// The row itself: 4 points above and below, 6 between its two lines.
constexpr int rowPadding = 4;
constexpr int lineSpacing = 6;

} // namespace

HistoryRowDelegate::TextStyle::TextStyle(const QFont &textFont, const QColor &textColor,
                                         Qt::Alignment textAlignment)
    : font(textFont)
    , metrics(textFont)
    , color(textColor)
    , alignment(textAlignment)
{}

HistoryRowDelegate::HistoryRowDelegate(Roles roles, const QColor &statusColor, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_roles(roles)
    , m_cellColor(Theme::color(SystemColor::White))
    , m_title(Theme::font(::TextStyle::Body, Theme::Bold), Theme::color(SystemColor::Primary))
    , m_status(Theme::font(::TextStyle::Caption, Theme::Bold), statusColor, Qt::AlignTrailing)
    , m_detail(Theme::font(::TextStyle::Subheadline), Theme::color(SystemColor::Gray))
    , m_empty(Theme::font(::TextStyle::Body), Theme::color(SystemColor::Gray))
{}

bool HistoryRowDelegate::isEmptyRow(const QModelIndex &index) const
{
    return m_roles.isEmptyRow >= 0 && index.data(m_roles.isEmptyRow).toBool();
}

QRect HistoryRowDelegate::cellRect(const QRect &rowRect) const
{
    return rowRect.adjusted(blockMargin, 0, -blockMargin, 0);
}

const QStaticText &HistoryRowDelegate::laidOut(const TextStyle &style, const QString &text,
                                               int width) const
{
    const QString key
        = QString::number(quintptr(&style)) + u'/' + QString::number(width) + u'/' + text;
    if (QStaticText *line = m_laidOut.object(key))
        return *line;
    auto *line = new QStaticText(text);
    line->setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(style.alignment);
    line->setTextOption(option);
    line->setTextWidth(width);
    line->setPerformanceHint(QStaticText::AggressiveCaching);
    line->prepare(QTransform(), style.font);
    m_laidOut.insert(key, line);
    return *line;
}

QSize HistoryRowDelegate::textSize(const TextStyle &style, const QString &text, int width) const
{
    // An empty text still takes its line, as an empty label does.
    if (text.isEmpty() || width <= 0)
        return {0, style.metrics.height()};
    // Most texts fit on one line; only those that do not are laid out to be measured.
    const int advance = style.metrics.horizontalAdvance(text);
    if (advance <= width && !text.contains(u'\n'))
        return {advance, style.metrics.height()};
    const QSizeF size = laidOut(style, text, width).size();
    return {int(std::ceil(size.width())),
            std::max(style.metrics.height(), int(std::ceil(size.height())))};
}

HistoryRowDelegate::Placement HistoryRowDelegate::place(const QRect &rowRect,
                                                        const QModelIndex &index) const
{
    const QRect cell = cellRect(rowRect);
    Placement placement;
    if (isEmptyRow(index)) {
        const QRect content = cell.marginsRemoved(Edge::all(Theme::defaultPadding));
        const QSize text
            = textSize(m_empty, index.data(Qt::DisplayRole).toString(), content.width());
        placement.title = QRect(content.topLeft(), QSize(content.width(), text.height()));
        placement.height = text.height() + 2 * Theme::defaultPadding;
        return placement;
    }

    const QRect content = cell.marginsRemoved(cellInset + Edge::vertical(rowPadding));
    // The status keeps its whole width unless it would take more than half the row; the title
    // wraps in what is left.
    const QString status = index.data(m_roles.status).toString();
    const int statusWidth
        = status.isEmpty()
              ? 0
              : std::min(m_status.metrics.horizontalAdvance(status) + 1, content.width() / 2);
    const int titleWidth
        = content.width() - statusWidth - (statusWidth ? Theme::defaultSpacing : 0);
    const QSize title = textSize(m_title, index.data(m_roles.title).toString(), titleWidth);
    const QSize statusSize = textSize(m_status, status, statusWidth);
    const int firstLine = std::max(title.height(), statusSize.height());

    // Both ends of the first line are centred on it, as in a row of the platform's stacks.
    placement.title = QRect(content.left(), content.top() + (firstLine - title.height()) / 2,
                            titleWidth, title.height());
    placement.status = QRect(content.right() + 1 - statusWidth,
                             content.top() + (firstLine - statusSize.height()) / 2, statusWidth,
                             statusSize.height());
    const QSize detail = textSize(m_detail, index.data(m_roles.detail).toString(), content.width());
    placement.detail = QRect(content.left(), content.top() + firstLine + lineSpacing,
                             content.width(), detail.height());
    placement.height = cellInset.top() + rowPadding + firstLine + lineSpacing + detail.height()
                       + rowPadding + cellInset.bottom();
    return placement;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    return {option.rect.width(), place(option.rect, index).height};
}

int HistoryRowDelegate::oneLineRowHeight() const
{
    const int firstLine = std::max(m_title.metrics.height(), m_status.metrics.height());
    return cellInset.top() + rowPadding + firstLine + lineSpacing + m_detail.metrics.height()
           + rowPadding + cellInset.bottom();
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QRect cell = cellRect(option.rect);
    const int row = index.row();
    const bool first = row == 0;
    const bool last = row == index.model()->rowCount(index.parent()) - 1;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (first || last) {
        // Only the block's outer corners are round: extend the box past the edges shared with
        // the neighbouring rows and clip it to this row.
        painter->setClipRect(cell);
        const int overlap = int(2 * Theme::historyCellRadius);
        const QRect box = cell.adjusted(0, first ? 0 : -overlap, 0, last ? 0 : overlap);
        RoundedBox::paint(*painter, box, BoxStyle::filled(m_cellColor, Theme::historyCellRadius));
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
    const Placement placement = place(option.rect, index);
    if (isEmptyRow(index)) {
        drawText(painter, m_empty, index.data(Qt::DisplayRole).toString(), placement.title);
    } else {
        drawText(painter, m_status, index.data(m_roles.status).toString(), placement.status);
        drawText(painter, m_title, index.data(m_roles.title).toString(), placement.title);
        drawText(painter, m_detail, index.data(m_roles.detail).toString(), placement.detail);
    }
    painter->restore();
}

void HistoryRowDelegate::drawText(QPainter *painter, const TextStyle &style, const QString &text,
                                  const QRect &rect) const
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    painter->setFont(style.font);
    painter->setPen(style.color);
    painter->drawStaticText(rect.topLeft(), laidOut(style, text, rect.width()));
}
