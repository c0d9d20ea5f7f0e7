#include "views/dashboard/HistoryRowAccessible.h"

#include "views/dashboard/HistoryList.h"

HistoryRowAccessible::HistoryRowAccessible(HistoryList *list, int row)
    : m_list(list)
    , m_row(row)
{}

bool HistoryRowAccessible::isValid() const
{
    return m_list && m_list->model() && m_row < m_list->model()->rowCount();
}

QObject *HistoryRowAccessible::object() const
{
    return nullptr;
}

QAccessibleInterface *HistoryRowAccessible::parent() const
{
    return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
}

QString HistoryRowAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    const QModelIndex index = m_list->model()->index(m_row, 0);
    const QString spoken = index.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
}

QRect HistoryRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect row = m_list->visualRect(m_list->model()->index(m_row, 0));
    return QRect(m_list->viewport()->mapToGlobal(row.topLeft()), row.size());
}

QAccessible::State HistoryRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    state.focusable = true;
    state.readOnly = true;
    const QRect row = m_list->visualRect(m_list->model()->index(m_row, 0));
    state.invisible = !row.intersects(m_list->viewport()->rect());
    state.offscreen = state.invisible;
    state.focused = m_list->hasFocus() && m_list->currentIndex().row() == m_row;
    return state;
}
