// The scroll indicator of a scroll area: a thin rounded bar over the content along one edge,
// shown while the content moves and for a second after, sized and placed by the area's scroll
// bar. It takes no room from the content and no input.
//
//     new ScrollIndicator(area, Qt::Vertical);   // owned by the area
#pragma once

#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;
class QTimer;

class ScrollIndicator : public QWidget
{
    Q_OBJECT

public:
    ScrollIndicator(QAbstractScrollArea *area, Qt::Orientation orientation);

    // Shows the indicator for a while, when there is anything to scroll.
    void flash();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollBar *bar() const;
    void place();

    QAbstractScrollArea *m_area;
    Qt::Orientation m_orientation;
    QTimer *m_timer;
};
