#include "ServiceHarness.h"

#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

ServiceHarness::ServiceHarness(unsigned long long pwhashOps, std::size_t pwhashMem,
                               HttpServer::Limits limits,
                               const std::function<void(ServiceConfig &)> &tune)
{
    ThreadDatabases::configureLibrary();
    if (!m_store.isValid() || !m_db.open(m_store.location()))
        return;
    ServiceConfig config;
    config.pwhashOps = pwhashOps;
    config.pwhashMem = pwhashMem;
    config.recoveryMinDelay = recoveryDelay;
    config.clock = [offset = m_offset] {
        return QDateTime::currentDateTimeUtc().addMSecs(offset->count());
    };
    // Dashboard loads on PostgreSQL always go through the gathered look-ups here, however far
    // apart a test sends them; a test may tune it back.
    config.dashboardAloneAfter = std::chrono::nanoseconds::max();
    if (tune)
        tune(config);
    // The server and the endpoints agree on who the client is.
    if (config.trustedProxy && !limits.trustedProxy)
        limits.trustedProxy = config.trustedProxy;
    m_databases = std::make_unique<ThreadDatabases>(m_store.location());
    m_api = std::make_unique<ApiService>(*m_databases, config);
    m_listener = std::make_unique<HttpServer>(
        [api = m_api.get()](const HttpRequest &request, HttpResponder responder) {
            api->handle(request, std::move(responder));
        },
        &ApiService::bodyLimit, limits);
    m_listener->setHeadCheck(
        [api = m_api.get()](const HttpRequest &request) { return api->checkHead(request); });
    m_ready = m_listener->listen(QHostAddress::LocalHost, 0);
    m_api->setPublicBaseUrl(baseUrl());
}

QString ServiceHarness::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(m_listener->port());
}

qint64 ServiceHarness::count(const QString &table)
{
    QSqlQuery query(m_db.connection());
    // Table names come from the tests themselves.
    if (!query.exec(u"SELECT COUNT(*) FROM "_s + table) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}
