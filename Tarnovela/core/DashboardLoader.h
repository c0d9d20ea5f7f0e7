// The loads of one screen that shows the logged-in customer's dashboard: at most one in flight
// at a time, and every successful reply kept for when the service cannot be reached.
//
//     m_loader = new DashboardLoader(this);
//     if (auto kept = DashboardLoader::kept())
//         show(kept->reply);                        // at once, before any load answers
//     m_loader->load([this](std::optional<ReceivedDashboard> received) {
//         if (received)
//             show(received->reply);                // a live reply replaces what is shown
//     });                                           // nothing came: the last data stays
#pragma once

#include "core/KeptDashboard.h"

#include <QObject>

#include <functional>
#include <optional>

class DashboardLoader : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(std::optional<ReceivedDashboard>)>;

    explicit DashboardLoader(QObject *parent);

    // The reply kept for the customer logged in now, or nothing.
    static std::optional<ReceivedDashboard> kept();

    // Asks the service for the dashboard of the customer logged in now, unless a load of this
    // loader is still in flight, in which case nothing happens. The completion runs on the main
    // thread, only while the loader lives, with the reply and the time it came, or with nothing
    // when no reply came: no connection, a silent service, a 5xx, a body that is no dashboard.
    // A reply whose "status" is "success" is kept, if its customer is still the one logged in,
    // whether or not the loader still lives.
    void load(Completion completion);
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // A load was sent.
    void started();

private:
    bool m_loading = false;
};
