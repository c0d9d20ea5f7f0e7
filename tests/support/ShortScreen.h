// Whether a screen shorter than its content scrolls to its last control instead of squeezing
// what is above it: on a display whose available height is less than the phone's (a high-DPI
// setting on a small monitor, 390 x 472 at Xft.dpi 192 on 1280 x 1024), the window opens that
// short.
#pragma once

#include "ui/ScrollArea.h"

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>

namespace ShortScreen {

inline bool scrollsTo(QWidget *screen, QAbstractButton *last)
{
    auto *scroll = screen->findChild<ScrollArea *>();
    if (!scroll
        || !QTest::qWaitFor([scroll] { return scroll->verticalScrollBar()->maximum() > 0; }))
        return false;
    if (last->height() < last->sizeHint().height())
        return false;
    scroll->ensureWidgetVisible(last);
    const QRect shown(last->mapTo(scroll->viewport(), QPoint()), last->size());
    return scroll->viewport()->rect().contains(shown);
}

} // namespace ShortScreen
