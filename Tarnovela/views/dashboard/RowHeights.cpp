#include "views/dashboard/RowHeights.h"

#include <algorithm>
#include <bit>

RowHeights::RowHeights(int count, int estimate)
    : m_estimate(std::max(1, estimate))
    , m_heights(std::max(0, count), 0)
    , m_excess(std::max(0, count) + 1, 0)
{}

int RowHeights::height(int row) const
{
    const int measured = m_heights.at(row);
    return measured > 0 ? measured : m_estimate;
}

void RowHeights::setHeight(int row, int height)
{
    height = std::max(1, height);
    const qint64 change = qint64(height) - this->height(row);
    m_heights[row] = height;
    if (change == 0)
        return;
    for (qsizetype i = row + 1; i < m_excess.size(); i += i & -i)
        m_excess[i] += change;
}

void RowHeights::forget(int row)
{
    if (!isMeasured(row))
        return;
    setHeight(row, m_estimate);
    m_heights[row] = 0;
}

void RowHeights::clear()
{
    m_heights.fill(0);
    m_excess.fill(0);
}

qint64 RowHeights::top(int row) const
{
    row = std::clamp(row, 0, count());
    qint64 excess = 0;
    for (qsizetype i = row; i > 0; i -= i & -i)
        excess += m_excess.at(i);
    return qint64(row) * m_estimate + excess;
}

int RowHeights::rowAt(qint64 y) const
{
    const int n = count();
    if (n == 0)
        return -1;
    // Descend the tree: the most rows whose heights together stay at or below y.
    int rows = 0;
    qint64 covered = 0;
    for (int step = int(std::bit_floor(unsigned(n))); step > 0; step >>= 1) {
        const int next = rows + step;
        if (next > n)
            continue;
        const qint64 block = qint64(step) * m_estimate + m_excess.at(next);
        if (covered + block <= y) {
            rows = next;
            covered += block;
        }
    }
    return std::clamp(rows, 0, n - 1);
}
