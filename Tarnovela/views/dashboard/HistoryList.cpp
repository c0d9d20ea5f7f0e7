#include "HistoryList.h"

#include "HistoryRowDelegate.h"
#include "app/Screen.h"
#include "app/Theme.h"

#include <QPalette>
#include <QScroller>
#include <QVBoxLayout>

HistoryList::HistoryList(Screen *screen, QAbstractItemModel *model, HistoryRowDelegate *delegate)
    : QListView(screen)
{
    screen->setBackdrop(Theme::backdrop());
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);

    delegate->setParent(this);
    setModel(model);
    setItemDelegate(delegate);
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A phone list shows no scroll bar beside its rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setViewportMargins(0, HistoryRowDelegate::blockMargin, 0, HistoryRowDelegate::blockMargin);
    setMouseTracking(false);
    setAttribute(Qt::WA_Hover, false);
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);

    // The backdrop over white, as one opaque color, behind the rows and in the margins.
    const QColor white = Theme::color(SystemColor::White);
    const QColor gray = Theme::backdrop();
    const qreal a = gray.alphaF();
    const QColor backdrop = QColor::fromRgbF(float(white.redF() * (1 - a) + gray.redF() * a),
                                             float(white.greenF() * (1 - a) + gray.greenF() * a),
                                             float(white.blueF() * (1 - a) + gray.blueF() * a));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, backdrop);
    colors.setColor(QPalette::Base, backdrop);
    setPalette(colors);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
}
