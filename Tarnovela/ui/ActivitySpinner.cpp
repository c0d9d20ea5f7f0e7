#include "ui/ActivitySpinner.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int spokes = 8;

} // namespace

ActivitySpinner::ActivitySpinner(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    m_animation->setStartValue(0);
    m_animation->setEndValue(spokes);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int step = value.toInt() % spokes;
        if (step != m_step) {
            m_step = step;
            update();
        }
    });
}

bool ActivitySpinner::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ActivitySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void ActivitySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void ActivitySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal thickness = side * 0.11;
    const qreal outer = side / 2;
    const qreal inner = side * 0.25;
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is darkest; the ones behind it fade.
        const int age = (m_step - i + spokes) % spokes;
        QColor color = Theme::color(SystemColor::Gray);
        color.setAlphaF(float(1.0 - age * (0.75 / spokes)));
        QPen pen(color, thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / spokes - 90);
        painter.drawLine(QPointF(inner, 0), QPointF(outer - thickness / 2, 0));
        painter.restore();
    }
}
