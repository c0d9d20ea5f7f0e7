#include "NavigationStack.h"

#include "NavigationBar.h"
#include "Screen.h"

NavigationStack::NavigationStack(Screen *root, QWidget *parent)
    : QWidget(parent)
    , m_bar(new NavigationBar(this))
{
    connect(m_bar, &NavigationBar::backClicked, this, &NavigationStack::pop);
    root->setParent(this);
    m_screens.append(root);
    connect(root, &Screen::navigationChanged, this, &NavigationStack::refresh);
    refresh();
    root->show();
}

void NavigationStack::push(Screen *screen)
{
    Screen *below = top();
    screen->setParent(this);
    m_screens.append(screen);
    connect(screen, &Screen::navigationChanged, this, &NavigationStack::refresh);
    refresh();
    screen->show();
    if (below)
        below->hide();
    Q_EMIT topChanged(screen);
}

void NavigationStack::pop()
{
    if (m_screens.size() <= 1)
        return;
    const QPointer<Screen> leaving = m_screens.takeLast();
    if (leaving) {
        disconnect(leaving, nullptr, this, nullptr);
        leaving->hide();
        leaving->deleteLater();
    }
    refresh();
    if (Screen *shown = top())
        shown->show();
    Q_EMIT topChanged(top());
}

Screen *NavigationStack::top() const
{
    return m_screens.isEmpty() ? nullptr : m_screens.last().data();
}

Screen *NavigationStack::root() const
{
    return m_screens.isEmpty() ? nullptr : m_screens.first().data();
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
    screen->setGeometry(rect());
    m_bar->setGeometry(0, 0, width(), barHeight);
    m_bar->raise();
}

void NavigationStack::resizeEvent(QResizeEvent *)
{
    for (const QPointer<Screen> &screen : std::as_const(m_screens)) {
        if (screen)
            screen->setGeometry(rect());
    }
    m_bar->setGeometry(0, 0, width(), barHeight);
}
