#include "views/dashboard/HistoryListAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/Screen.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/HistoryRowAccessible.h"

HistoryListAccessible::HistoryListAccessible(HistoryList *list)
    : QAccessibleWidget(list, QAccessible::List)
{}

HistoryListAccessible::~HistoryListAccessible()
{
    for (QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

void HistoryListAccessible::install()
{
    AccessibleFactory::install<HistoryList, HistoryListAccessible>();
}

HistoryList *HistoryListAccessible::list() const
{
    return static_cast<HistoryList *>(widget());
}

QString HistoryListAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        if (const auto *screen = qobject_cast<const Screen *>(widget()->parentWidget()))
            return screen->navigationTitle();
    }
    return QAccessibleWidget::text(t);
}

int HistoryListAccessible::childCount() const
{
    return list()->model() ? list()->model()->rowCount() : 0;
}

QAccessibleInterface *HistoryListAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = m_rows.constFind(index); found != m_rows.cend()) {
        if (QAccessibleInterface *row = QAccessible::accessibleInterface(*found))
            return row;
    }
    auto *row = new HistoryRowAccessible(list(), index);
    m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
    return row;
}

int HistoryListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *row = dynamic_cast<const HistoryRowAccessible *>(child);
    return row && row->isValid() ? row->row() : -1;
}

QAccessibleInterface *HistoryListAccessible::focusChild() const
{
    const QModelIndex current = list()->currentIndex();
    return list()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

QAccessibleInterface *HistoryListAccessible::childAt(int x, int y) const
{
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}
