// The heights of a list's rows at one width, for lists of any length. A row that has not been
// measured counts as the estimate; a measured row as its own height. Row positions, and the row
// at a position, come from a Fenwick tree over what measured rows differ from the estimate, so
// each is O(log n) and nothing is measured before it is needed.
#pragma once

#include <QList>

class RowHeights
{
public:
    RowHeights(int count, int estimate);

    int count() const { return int(m_heights.size()); }
    int estimate() const { return m_estimate; }
    bool isMeasured(int row) const { return m_heights.at(row) > 0; }
    // The measured height, or the estimate.
    int height(int row) const;
    void setHeight(int row, int height);
    // Counts the row as not measured again.
    void forget(int row);
    // Forgets every measured height.
    void clear();

    // The sum of the heights of the rows before row; top(count()) is the total.
    qint64 top(int row) const;
    qint64 total() const { return top(count()); }
    // The row that holds position y, clamped to the rows there are; -1 for an empty list.
    int rowAt(qint64 y) const;

private:
    int m_estimate;
    QList<int> m_heights;   // 0 while not measured
    QList<qint64> m_excess; // Fenwick tree, 1-based: height minus estimate
};
