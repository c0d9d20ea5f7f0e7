// Paints the rows of the history lists in the platform's default list style: white cells
// grouped in a rounded block over the screen's backdrop, hairlines between them.
//
// A row is a bold title with the status (caption, bold, in the status color) at its trailing
// end, and below it a detail line (subheadline, gray). Every text wraps onto as many lines as it
// needs, at word boundaries or, for a word longer than the line (a tracking number), anywhere;
// nothing is cut. A row is as tall as its wrapped texts at the width it is given. A row whose
// model says it is the empty row shows only its Qt::DisplayRole text, in gray. The laid-out
// texts of the rows last measured or painted are kept, so a scroll frame lays out only the rows
// that come into view.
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
    };

    // Space between the list's edges and its block of cells.
    static constexpr int blockMargin = 16;

    HistoryRowDelegate(Roles roles, const QColor &statusColor, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The height of the row when the list is option.rect's width wide.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The height of a row whose texts each take one line: no row is shorter.
    int oneLineRowHeight() const;
    // A row's white cell within the row's rectangle; the block's outer corners are round.
    QRect cellRect(const QRect &rowRect) const;

private:
    // How one kind of text is drawn.
    struct TextStyle
    {
        TextStyle(const QFont &textFont, const QColor &textColor,
                  Qt::Alignment textAlignment = Qt::AlignLeading);
        QFont font;
        QFontMetrics metrics;
        QColor color;
        Qt::Alignment alignment; // of each wrapped line
    };
    // Where the texts of one row go, for a row rectangle.
    struct Placement
    {
        QRect title;
        QRect status;
        QRect detail;
        int height;
    };

    bool isEmptyRow(const QModelIndex &index) const;
    Placement place(const QRect &rowRect, const QModelIndex &index) const;
    // The text laid out in lines no wider than width, kept for the next call.
    const QStaticText &laidOut(const TextStyle &style, const QString &text, int width) const;
    QSize textSize(const TextStyle &style, const QString &text, int width) const;
    void drawText(QPainter *painter, const TextStyle &style, const QString &text,
                  const QRect &rect) const;

    const Roles m_roles;
    const QColor m_cellColor;
    const TextStyle m_title;
    const TextStyle m_status;
    const TextStyle m_detail;
    const TextStyle m_empty;
    mutable QCache<QString, QStaticText> m_laidOut{2000};
};
