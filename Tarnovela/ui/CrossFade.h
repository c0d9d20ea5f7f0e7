// The default transition of a root change: the old picture fades out while the new screen,
// already in place below it, fades in. The overlay deletes itself at the end.
//
//     CrossFade::run(window, window->grab(), 300ms, Animation::EaseIn);  // then swap the root
#pragma once

#include "ui/Animation.h"

#include <QPixmap>
#include <QWidget>

#include <chrono>

class CrossFade : public QWidget
{
    Q_OBJECT

public:
    static CrossFade *run(QWidget *container, const QPixmap &from,
                          std::chrono::milliseconds duration, Animation::Curve curve);

    qreal progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CrossFade(QWidget *container, const QPixmap &from);

    QPixmap m_from;
    qreal m_progress = 0;
};
