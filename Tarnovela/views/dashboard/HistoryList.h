// The scrolling list of a history screen, filling the screen below its navigation bar:
// model/view with one painting delegate, rows of one height, nothing selectable, over the
// screen's backdrop. It opens and scrolls a list of any length without a widget per row.
#pragma once

#include <QListView>

class HistoryRowDelegate;
class Screen;

class HistoryList : public QListView
{
    Q_OBJECT

public:
    HistoryList(Screen *screen, QAbstractItemModel *model, HistoryRowDelegate *delegate);
};
