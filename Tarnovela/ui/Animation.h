// Animations are a number the paint code reads. Animation::run drives it from 0 to 1 over a
// duration with an ease-in or ease-out curve (the platform's: cubic Béziers (0.42, 0, 1, 1) and
// (0, 0, 0.58, 1)), calls step with the eased progress on every frame and done at the end. The
// animation belongs to the context object and stops with it.
//
//     Animation::run(logo, 1000ms, Animation::EaseOut, [logo](qreal t) {
//         logo->setOpacity(t);
//         logo->setScale(0.8 + 0.2 * t);
//     });
#pragma once

#include <QEasingCurve>

#include <chrono>
#include <functional>

class QObject;
class QVariantAnimation;

namespace Animation {

enum Curve { EaseIn, EaseOut, EaseInOut, Linear };

QEasingCurve easing(Curve curve);

QVariantAnimation *run(QObject *context, std::chrono::milliseconds duration, Curve curve,
                       std::function<void(qreal)> step, std::function<void()> done = {});

} // namespace Animation
