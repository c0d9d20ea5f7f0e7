// A navigation stack: a root screen, screens pushed over it, and a bar with the top screen's
// title and, above the root, a back control that pops the top screen.
//
//     auto *stack = new NavigationStack(content);   // content: the root Screen
//     stack->push(new MisPaquetesView);             // takes ownership; back control pops it
//
// Only the top screen is visible; the bar is shown unless the top screen hides it or has
// neither a title nor a screen below it to go back to. A popped screen is deleted once control
// returns to the event loop, so a screen may pop itself from its own button.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class NavigationBar;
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

    static constexpr int barHeight = 44;

Q_SIGNALS:
    void topChanged(Screen *top);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QList<QPointer<Screen>> m_screens;
    NavigationBar *m_bar;
};
