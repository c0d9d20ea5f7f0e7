// When a screen of the dashboard (the dashboard itself and both lists) reloads besides on
// appearing: on Ctrl+R or F5 while it is the screen on show, and when its window is activated
// again after more than a minute in the background. The screen's loader sends no second load
// while one is in flight.
//
//     new DashboardRefresh(this, [this] { load(); });
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

class DashboardRefresh : public QObject
{
    Q_OBJECT

public:
    DashboardRefresh(QWidget *screen, std::function<void()> reload);

    // How long the window must have been in the background for its activation to reload.
    static std::chrono::milliseconds backgroundLimit();
    // Test hook: another limit.
    static void setBackgroundLimitOverride(std::optional<std::chrono::milliseconds> limit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_reload;
    // Running while the screen's window is in the background.
    QElapsedTimer m_inBackground;
};
