// Paints the rows of the history lists in the platform's default list style: white cells
// grouped in a rounded block over the screen's backdrop, hairlines between them.
//
// A row is two lines: a bold title with the status (caption, bold, in the status color) at its
// trailing end, and below it a detail line (subheadline, gray). Texts that do not fit are
// elided, so every row has the same height and a list of any length lays out at once. A row
// whose model says it is the empty row shows only its Qt::DisplayRole text, in gray.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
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
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool isEmptyRow(const QModelIndex &index) const;
    void paintCell(QPainter *painter, const QRect &rect, const QModelIndex &index) const;

    const Roles m_roles;
    const QColor m_statusColor;
    const QColor m_detailColor;
    const QColor m_titleColor;
    const QFont m_titleFont;
    const QFont m_statusFont;
    const QFont m_detailFont;
    const QFont m_emptyFont;
    const QFontMetrics m_titleMetrics;
    const QFontMetrics m_statusMetrics;
    const QFontMetrics m_detailMetrics;
    const QFontMetrics m_emptyMetrics;
};
