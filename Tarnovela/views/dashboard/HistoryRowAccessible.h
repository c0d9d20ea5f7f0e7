// One row of a HistoryList for assistive technology: a list item named by the texts the row
// shows (the model's Qt::AccessibleTextRole), placed where the row is drawn, invisible while
// scrolled out of view, focused while it is the list's current row with the list focused.
#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class HistoryList;

class HistoryRowAccessible : public QAccessibleInterface
{
public:
    HistoryRowAccessible(HistoryList *list, int row);

    int row() const { return m_row; }

    bool isValid() const override;
    QObject *object() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    QPointer<HistoryList> m_list;
    int m_row;
};
