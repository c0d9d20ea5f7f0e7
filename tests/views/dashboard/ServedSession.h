// The fixture of the dashboard's tests: the app's theme, a session store in the test location,
// and a loopback service that answers only the current test's user, with the replies the test
// queues. Each test gets a fresh user id, so a late request of an earlier test never takes a
// later test's replies.
//
//     ServedSession m_served;                  // member of the test class
//     void initTestCase() { m_served.start(); }
//     void init() { m_served.newUser(); }
//     m_served.serve({200, R"({"paquetes":[]})"});
#pragma once

#include "TestHttpServer.h"
#include "core/SessionStore.h"
#include "ui/Theme.h"

#include "core/ApiClient.h"

#include <QApplication>
#include <QFile>
#include <QStandardPaths>

#include <memory>

class ServedSession
{
public:
    using Reply = TestHttpServer::Reply;

    ~ServedSession()
    {
        ApiClient::setBaseUrlOverride(std::nullopt);
        QFile::remove(SessionStore::instance().filePath());
        SessionStore::resetInstance();
    }

    bool start()
    {
        QStandardPaths::setTestModeEnabled(true);
        Theme::install(*qApp);
        ApiClient::setBaseUrlOverride(m_server.baseUrl());
        return m_server.isListening();
    }

    // Forgets the stored session and logs a new user in; his requests get the queued replies
    // (404 when none is left), every other request gets 404.
    qint64 newUser()
    {
        forgetSession();
        ++m_userId;
        SessionStore::instance().setUserId(m_userId);
        m_replies->clear();
        m_server.setDefaultResponder([replies = m_replies, query = userQuery(m_userId)](
                                         const TestHttpServer::Request &request) {
            if (!request.path.endsWith(query) || replies->isEmpty())
                return Reply{404, {}};
            return replies->takeFirst();
        });
        return m_userId;
    }

    // Forgets the stored session: as on a first launch, nobody is logged in.
    void forgetSession()
    {
        QFile::remove(SessionStore::instance().filePath());
        SessionStore::resetInstance();
    }

    qint64 userId() const { return m_userId; }
    void serve(const Reply &reply) { m_replies->append(reply); }

    // The requests of the current user, oldest first.
    QList<TestHttpServer::Request> requests() const { return requestsOf(m_userId); }
    QList<TestHttpServer::Request> requestsOf(qint64 userId) const
    {
        QList<TestHttpServer::Request> theirs;
        for (const TestHttpServer::Request &request : m_server.requests()) {
            if (request.path.endsWith(userQuery(userId)))
                theirs.append(request);
        }
        return theirs;
    }

    TestHttpServer &server() { return m_server; }

private:
    static QByteArray userQuery(qint64 userId) { return "?user_id=" + QByteArray::number(userId); }

    TestHttpServer m_server;
    qint64 m_userId = 100;
    std::shared_ptr<QList<Reply>> m_replies = std::make_shared<QList<Reply>>();
};
