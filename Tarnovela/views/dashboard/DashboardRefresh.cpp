#include "views/dashboard/DashboardRefresh.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace {

std::optional<std::chrono::milliseconds> &backgroundLimitOverride()
{
    static std::optional<std::chrono::milliseconds> limit;
    return limit;
}

} // namespace

DashboardRefresh::DashboardRefresh(QWidget *screen, std::function<void()> reload)
    : QObject(screen)
    , m_reload(std::move(reload))
{
    // A window shortcut matches only while its widget is visible: of a stack's screens, the one
    // on top.
    auto *shortcut = new QShortcut(screen);
    shortcut->setKeys({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { m_reload(); });
    // A window's activation reaches only the widgets then visible in it.
    screen->installEventFilter(this);
}

std::chrono::milliseconds DashboardRefresh::backgroundLimit()
{
    return backgroundLimitOverride().value_or(std::chrono::minutes(1));
}

void DashboardRefresh::setBackgroundLimitOverride(std::optional<std::chrono::milliseconds> limit)
{
    backgroundLimitOverride() = limit;
}

bool DashboardRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate) {
        m_inBackground.start();
    } else if (event->type() == QEvent::WindowActivate && m_inBackground.isValid()) {
        const bool longEnough
            = std::chrono::milliseconds(m_inBackground.elapsed()) >= backgroundLimit();
        m_inBackground.invalidate();
        if (longEnough)
            m_reload();
    }
    return QObject::eventFilter(watched, event);
}
