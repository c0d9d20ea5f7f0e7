// A navigation stack: a root screen, screens pushed over it, and a bar with the top screen's
// title and, above the root, a back control that pops the top screen.
//
//     auto *stack = new NavigationStack(content);   // content: the root Screen
//     stack->push(new MisPaquetesView);             // takes ownership; back control pops it
//
// Only the top screen is visible once a push or pop is over: a pushed screen slides in from the
// trailing edge over the screen below, which moves a little the other way, and a popped one
// slides back out (0.35 s, easing out). A push or pop during a slide finishes that slide at once,
// except a pop of the screen still sliding in, which turns it back from where it is. The stack
// changes at once either way: top() and depth() never wait for a slide. Escape and Alt+Left pop
// the top screen, as the back control does. The keyboard's focus moves to a pushed screen's first
// control and back to where it was when that screen is popped (to the first control of the
// screen shown, when that place is gone), so that a screen reader says which screen is shown.
//
// The bar is shown unless the top screen hides it or has neither a title nor a screen below it to
// go back to. A popped screen is deleted once its slide is over and control has returned to the
// event loop, so a screen may pop itself from its own button.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>

class NavigationBar;
class QVariantAnimation;
class Screen;

class NavigationStack : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationStack(Screen *root, QWidget *parent = nullptr);

    void push(Screen *screen);
    // Pops the top screen; the root stays.
    void pop();

    Screen *top() const;
    Screen *root() const;
    int depth() const { return int(m_screens.size()); }
    NavigationBar *bar() const { return m_bar; }
    bool isSliding() const;

    static constexpr int barHeight = 44;
    // How long a push or pop slides; zero: at once. Tests shorten it.
    static std::chrono::milliseconds slideDuration();
    static void setSlideDuration(std::chrono::milliseconds duration);

Q_SIGNALS:
    void topChanged(Screen *top);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry
    {
        QPointer<Screen> screen;
        // Where the keyboard's focus was in this screen when another was pushed over it.
        QPointer<QWidget> focus;
    };
    // The screen sliding in or out over the one below it. progress 0: the front screen covers
    // the stack; 1: it is off past the trailing edge and the back screen covers the stack.
    struct Slide
    {
        QPointer<Screen> front;
        QPointer<Screen> back;
        bool popping = false;
        qreal progress = 0;
    };

    void refresh();
    void placeScreens();
    void slideTo(qreal target);
    void finishSlide();
    void endSlide();
    bool animates() const;

    QList<Entry> m_screens;
    NavigationBar *m_bar;
    Slide m_slide;
    QVariantAnimation *m_animation;
};
