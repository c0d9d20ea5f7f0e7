#include "core/DashboardLoader.h"

#include "core/ApiClient.h"
#include "core/SessionStore.h"

#include <QPointer>

DashboardLoader::DashboardLoader(QObject *parent)
    : QObject(parent)
{}

std::optional<ReceivedDashboard> DashboardLoader::kept()
{
    return KeptDashboard::instance().read(SessionStore::instance().userId());
}

void DashboardLoader::load(Completion completion)
{
    if (m_loading)
        return;
    // Stays set when the service's URL cannot be formed: no completion ever comes, and no load
    // could be sent anyway.
    m_loading = true;
    const qint64 userId = SessionStore::instance().userId();
    Q_EMIT started();
    ApiClient().fetchDashboard(
        userId, [loader = QPointer(this), userId,
                 done = std::move(completion)](std::optional<DashboardResponse> reply) {
            const bool success = isSuccess(reply);
            std::optional<ReceivedDashboard> received;
            if (reply)
                received = ReceivedDashboard{*std::move(reply), QDateTime::currentDateTimeUtc()};
            // Never for a customer who has logged out (a 401 did that too) or been replaced
            // meanwhile.
            if (success && SessionStore::instance().userId() == userId)
                KeptDashboard::instance().keep(userId, *received);
            if (!loader)
                return;
            loader->m_loading = false;
            done(std::move(received));
        });
}
