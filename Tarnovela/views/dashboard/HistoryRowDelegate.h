// Paints the rows of the history lists in the platform's default list style: white cells
// grouped in a rounded block over the screen's backdrop, hairlines between them.
//
// A row is two lines: a bold title with the status (caption, bold, in the status color) at its
// trailing end, and below it a detail line (subheadline, gray). Texts that do not fit are
// elided, so every row has the same height and a list of any length lays out at once. A row
// whose model says it is the empty row shows only its Qt::DisplayRole text, in gray. The laid
// out lines of the rows last painted are kept, so a scroll frame lays out only the rows that
// come into view.
#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QStaticText>
#include <QStyledItemDelegate>

class HistoryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Roles
    {
        int title;
        int status;
        int detail;
        int isEmptyRow = -1; // -1: the model has no empty row
        // Where a title that does not fit loses its characters. A tracking number is told
        // apart by its last digits, so the package list keeps both ends.
        Qt::TextElideMode titleElide = Qt::ElideRight;
    };

    // Space between the list's edges and its block of cells.
    static constexpr int blockMargin = 16;

    HistoryRowDelegate(Roles roles, const QColor &statusColor, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // How one kind of line is drawn.
    struct LineStyle
    {
        LineStyle(const QFont &lineFont, const QColor &lineColor,
                  Qt::TextElideMode lineElide = Qt::ElideRight);
        QFont font;
        QFontMetrics metrics;
        QColor color;
        Qt::TextElideMode elide;
    };

    bool isEmptyRow(const QModelIndex &index) const;
    void paintCell(QPainter *painter, const QRect &rect, const QModelIndex &index) const;
    // Draws text on one line of rect, vertically centred, elided to rect's width.
    void drawLine(QPainter *painter, const LineStyle &style, const QString &text, const QRect &rect,
                  Qt::Alignment alignment) const;

    const Roles m_roles;
    const QColor m_cellColor;
    const LineStyle m_title;
    const LineStyle m_status;
    const LineStyle m_detail;
    const LineStyle m_empty;
    mutable QCache<QString, QStaticText> m_laidOut{1000};
};
