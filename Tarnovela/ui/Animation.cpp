#include "ui/Animation.h"

#include <QPointF>
#include <QVariantAnimation>

namespace Animation {

QEasingCurve easing(Curve curve)
{
    QEasingCurve result(QEasingCurve::BezierSpline);
    switch (curve) {
    case EaseIn:
        result.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return result;
    case EaseOut:
        result.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return result;
    case EaseInOut:
        result.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return result;
    case Linear:
        break;
    }
    return QEasingCurve(QEasingCurve::Linear);
}

QVariantAnimation *run(QObject *context, std::chrono::milliseconds duration, Curve curve,
                       std::function<void(qreal)> step, std::function<void()> done)
{
    auto *animation = new QVariantAnimation(context);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(easing(curve));
    QObject::connect(animation, &QVariantAnimation::valueChanged, context,
                     [step](const QVariant &value) { step(value.toReal()); });
    QObject::connect(animation, &QVariantAnimation::finished, context, [step, done] {
        step(1.0);
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace Animation
