// The scrolling list of a history screen, filling the screen below its navigation bar: rows
// painted by one delegate over the screen's backdrop, each as tall as its wrapped texts, in a
// block with a margin above and below that scrolls with the rows. Nothing is selectable; the
// keyboard moves a current row, which is ringed while the list has the keyboard's focus. Each
// row the current one moves to is a focus event for assistive technology, and rows that arrive
// while the list has the focus start with the first one current.
//
// A list of any length opens and scrolls at once: only the rows in view are measured, and their
// heights are kept per list width (RowHeights); rows not yet measured count as one-line rows.
// The position is kept as the row at the top of the view and how far it is scrolled, so rows
// measured above it never make the content jump. A long list shows a scroll indicator while it
// moves, and drags scroll it with kinetic motion.
//
// A click on a row, or Enter or Return on the current row, announces rowChosen(); a screen
// whose rows lead somewhere listens to it.
#pragma once

#include <QAbstractItemView>

#include <list>
#include <memory>

class HistoryRowDelegate;
class RowHeights;
class Screen;
class ScrollIndicator;

class HistoryList : public QAbstractItemView
{
    Q_OBJECT

public:
    HistoryList(Screen *screen, QAbstractItemModel *model, HistoryRowDelegate *delegate);
    ~HistoryList() override;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    // The rows drawn in the view now, first to last.
    QList<int> rowsInView() const;
    // How many rows have been measured at the current width.
    int measuredRows() const;

    void reset() override;

Q_SIGNALS:
    void rowChosen(int row);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }

    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    // Assistive technology hears each row the keys move to, as it would a list's own items.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    struct WidthHeights;

    void announceCurrentRow();
    void takeFirstRow();

    RowHeights &heights() const;
    int rowCount() const;
    int measure(int row) const;
    // Moves the content up by delta points (down for a negative delta), measuring the rows
    // that come into view, then keeps the block within its margins.
    void scrollBy(qint64 delta);
    // Puts the content's point y at the top of the view.
    void scrollToPosition(qint64 y);
    void settle();
    qint64 position() const;
    void syncScrollBar();
    void forgetHeights();

    HistoryRowDelegate *m_delegate;
    ScrollIndicator *m_indicator;
    // Recently used widths first.
    mutable std::list<WidthHeights> m_widths;
    int m_anchor = 0;  // the row at the top of the view
    int m_anchorY = 0; // where that row's top is in the view: at most 0 unless at the top
    int m_barValue = 0;
    bool m_syncing = false;
    bool m_flashed = false;
    bool m_focusingIn = false;
};
