// A scroll area over one content widget, vertical or horizontal. The content keeps its natural
// length along the axis and starts at the top (or leading) edge; across the axis it is as broad
// as the area. The indicator, when shown, is a thin bar over the content that appears while the
// content moves, so it takes no room from the content. A horizontal area is as tall as its
// content; it also scrolls by dragging, with kinetic motion as on a phone, and by the mouse wheel
// over it while it has room to move that way (else the wheel goes on to the area around it).
//
//     auto *scroll = new ScrollArea(column, Qt::Vertical, ScrollArea::ShowsIndicator);
//     scroll->setBackground(Theme::backdrop());
#pragma once

#include <QColor>
#include <QScrollArea>

class ScrollIndicator;

class ScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    enum Indicator { ShowsIndicator, HidesIndicator };

    explicit ScrollArea(QWidget *content, Qt::Orientation orientation = Qt::Vertical,
                        Indicator indicator = ShowsIndicator, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    Qt::Orientation orientation() const { return m_orientation; }
    void setBackground(const QColor &color);
    bool showsIndicator() const { return m_indicatorShown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_content;
    Qt::Orientation m_orientation;
    bool m_indicatorShown;
    ScrollIndicator *m_indicator = nullptr;
};
