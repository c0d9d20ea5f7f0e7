// What assistive technology sees of a HistoryList: a list named by its screen's title, with one
// list item per row (HistoryRowAccessible) named by what the row shows. Row interfaces are made
// when asked for, so a list of any length costs nothing until a reader walks it.
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class HistoryList;

class HistoryListAccessible : public QAccessibleWidget
{
public:
    explicit HistoryListAccessible(HistoryList *list);
    ~HistoryListAccessible() override;

    // Makes Qt's accessibility use this interface for every HistoryList; idempotent.
    static void install();

    HistoryList *list() const;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    mutable QHash<int, QAccessible::Id> m_rows;
};
