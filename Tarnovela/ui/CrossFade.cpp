#include "ui/CrossFade.h"

#include <QPainter>

CrossFade::CrossFade(QWidget *container, const QPixmap &from)
    : QWidget(container)
    , m_from(from)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(container->rect());
}

CrossFade *CrossFade::run(QWidget *container, const QPixmap &from,
                          std::chrono::milliseconds duration, Animation::Curve curve)
{
    auto *fade = new CrossFade(container, from);
    fade->show();
    fade->raise();
    Animation::run(
        fade, duration, curve,
        [fade](qreal t) {
            fade->m_progress = t;
            fade->update();
        },
        [fade] { fade->deleteLater(); });
    return fade;
}

void CrossFade::paintEvent(QPaintEvent *)
{
    // Drawing the old picture at (1 - t) over the new screen blends the two as old·(1 − t) +
    // new·t: the old one fades out while the new one fades in.
    QPainter painter(this);
    painter.setOpacity(1.0 - m_progress);
    painter.drawPixmap(QPointF(0, 0), m_from);
}
