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
#include "app/SessionStore.h"
#include "app/Theme.h"

#include "ApiClient.h"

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
        QFile::remove(SessionStore::instance().filePath());
        SessionStore::resetInstance();
        ++m_userId;
        SessionStore::instance().setUserId(m_userId);
        m_replies->clear();
        m_server.setDefaultResponder(
            [replies = m_replies, query = userQuery()](const TestHttpServer::Request &request) {
                if (!request.path.endsWith(query) || replies->isEmpty())
                    return Reply{404, {}};
                return replies->takeFirst();
            });
        return m_userId;
    }

    qint64 userId() const { return m_userId; }
    void serve(const Reply &reply) { m_replies->append(reply); }

    // The requests of the current user, oldest first.
    QList<TestHttpServer::Request> requests() const
    {
        QList<TestHttpServer::Request> mine;
        for (const TestHttpServer::Request &request : m_server.requests()) {
            if (request.path.endsWith(userQuery()))
                mine.append(request);
        }
        return mine;
    }

    TestHttpServer &server() { return m_server; }

private:
    QByteArray userQuery() const { return "?user_id=" + QByteArray::number(m_userId); }

    TestHttpServer m_server;
    qint64 m_userId = 100;
    std::shared_ptr<QList<Reply>> m_replies = std::make_shared<QList<Reply>>();
};
