#include "ui/NavigationStack.h"

#include "ui/Animation.h"
#include "ui/KeyboardFocus.h"
#include "ui/NavigationBar.h"
#include "ui/Screen.h"

#include <QApplication>
#include <QShortcut>
#include <QVariantAnimation>

namespace {

std::chrono::milliseconds slide{350};
// How far the screen below moves while another slides over it, as a share of the width.
constexpr qreal backShift = 0.3;

} // namespace

std::chrono::milliseconds NavigationStack::slideDuration()
{
    return slide;
}

void NavigationStack::setSlideDuration(std::chrono::milliseconds duration)
{
    slide = duration;
}

NavigationStack::NavigationStack(Screen *root, QWidget *parent)
    : QWidget(parent)
    , m_bar(new NavigationBar(this))
    , m_animation(new QVariantAnimation(this))
{
    KeyboardFocus::install();
    m_animation->setEasingCurve(Animation::easing(Animation::EaseOut));
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_slide.progress = value.toReal();
        placeScreens();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &NavigationStack::endSlide);

    connect(m_bar, &NavigationBar::backClicked, this, &NavigationStack::pop);
    // The platform's Back keys, with Escape and Alt+Left wherever they are not among them.
    QList<QKeySequence> backKeys = QKeySequence::keyBindings(QKeySequence::Back);
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::AltModifier | Qt::Key_Left)}) {
        if (!backKeys.contains(keys))
            backKeys.append(keys);
    }
    auto *back = new QShortcut(this);
    back->setKeys(backKeys);
    connect(back, &QShortcut::activated, this, &NavigationStack::pop);

    root->setParent(this);
    m_screens.append(Entry{root, {}});
    connect(root, &Screen::navigationChanged, this, &NavigationStack::refresh);
    refresh();
    root->show();
}

bool NavigationStack::animates() const
{
    return slide.count() > 0 && isVisible();
}

bool NavigationStack::isSliding() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void NavigationStack::push(Screen *screen)
{
    finishSlide();
    Screen *below = top();
    QWidget *focus = QApplication::focusWidget();
    if (below && focus && below->isAncestorOf(focus))
        m_screens.last().focus = focus;
    else if (!m_screens.isEmpty())
        m_screens.last().focus = nullptr;

    screen->setParent(this);
    // Opaque, so that the screen below does not show through it while it slides.
    screen->setAutoFillBackground(true);
    m_screens.append(Entry{screen, {}});
    connect(screen, &Screen::navigationChanged, this, &NavigationStack::refresh);
    refresh();
    screen->show();
    screen->raise();
    m_bar->raise();
    // The new screen's first control takes the focus, unless it is elsewhere than this stack.
    if (below && (!focus || isAncestorOf(focus) || focus->window() != window()))
        KeyboardFocus::focusFirstControl(screen);

    if (below && animates()) {
        m_slide = {screen, below, false, 1.0};
        placeScreens();
        slideTo(0.0);
    } else if (below) {
        below->hide();
    }
    Q_EMIT topChanged(screen);
}

void NavigationStack::pop()
{
    if (m_screens.size() <= 1)
        return;
    const bool reverse = isSliding() && !m_slide.popping && m_slide.front == top();
    if (!reverse)
        finishSlide();
    const QPointer<Screen> leaving = m_screens.takeLast().screen;
    if (leaving)
        disconnect(leaving, nullptr, this, nullptr);
    refresh();
    Screen *shown = top();
    if (shown) {
        if (reverse) {
            // The screen below never went away; it appears again all the same.
            shown->hide();
        }
        shown->show();
    }
    if (leaving && shown && animates()) {
        leaving->raise();
        m_bar->raise();
        if (!reverse)
            m_slide = {leaving, shown, true, 0.0};
        m_slide.popping = true;
        placeScreens();
        slideTo(1.0);
    } else if (leaving) {
        m_animation->stop();
        m_slide = {};
        leaving->hide();
        leaving->deleteLater();
        placeScreens();
    }
    if (QWidget *focus = m_screens.isEmpty() ? nullptr : m_screens.last().focus.data();
        focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    else if (shown)
        KeyboardFocus::focusFirstControl(shown);
    Q_EMIT topChanged(top());
}

void NavigationStack::slideTo(qreal target)
{
    m_animation->stop();
    const qreal distance = std::abs(target - m_slide.progress);
    m_animation->setStartValue(m_slide.progress);
    m_animation->setEndValue(target);
    m_animation->setDuration(std::max(1, int(qreal(slide.count()) * distance)));
    m_animation->start();
}

void NavigationStack::finishSlide()
{
    if (!m_slide.front && !m_slide.back)
        return;
    m_animation->stop();
    m_slide.progress = m_slide.popping ? 1.0 : 0.0;
    endSlide();
}

void NavigationStack::endSlide()
{
    const Slide ended = std::exchange(m_slide, Slide{});
    if (ended.popping) {
        if (ended.front) {
            ended.front->hide();
            ended.front->deleteLater();
        }
    } else if (ended.back && ended.back != top()) {
        ended.back->hide();
    }
    placeScreens();
}

Screen *NavigationStack::top() const
{
    return m_screens.isEmpty() ? nullptr : m_screens.last().screen.data();
}

Screen *NavigationStack::root() const
{
    return m_screens.isEmpty() ? nullptr : m_screens.first().screen.data();
}

void NavigationStack::refresh()
{
    Screen *screen = top();
    if (!screen)
        return;
    const bool canGoBack = m_screens.size() > 1;
    const bool barShown
        = !screen->isNavigationBarHidden() && (canGoBack || !screen->navigationTitle().isEmpty());
    m_bar->setTitle(screen->navigationTitle());
    m_bar->setBackShown(canGoBack);
    m_bar->setVisible(barShown);
    screen->setTopInset(barShown ? barHeight : 0);
    placeScreens();
    m_bar->setGeometry(0, 0, width(), barHeight);
    m_bar->raise();
}

void NavigationStack::placeScreens()
{
    for (const Entry &entry : std::as_const(m_screens)) {
        if (entry.screen)
            entry.screen->setGeometry(rect());
    }
    const int w = width();
    if (m_slide.front)
        m_slide.front->setGeometry(rect().translated(int(m_slide.progress * w), 0));
    if (m_slide.back)
        m_slide.back->setGeometry(
            rect().translated(-int((1.0 - m_slide.progress) * backShift * w), 0));
}

void NavigationStack::resizeEvent(QResizeEvent *)
{
    placeScreens();
    m_bar->setGeometry(0, 0, width(), barHeight);
}
