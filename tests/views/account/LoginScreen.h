// The fixture of the account screens' tests: the app's theme, a session store in the test
// location, a loopback peer for the service, and a fresh login screen in a phone-sized window
// for each test. Pushes and pops take no time.
//
//     LoginScreen m_screen;                       // member of the test class
//     void initTestCase() { m_screen.start(); }
//     void init() { m_screen.reset(); }           // nobody logged in, a fresh screen
//     void cleanup() { m_screen.finish(); }
//     m_screen.server().enqueue(u"/api_login.php"_s, {200, R"({"status":"success"})"});
//     const quint64 started = ApiClient::startedCount();
//     QTest::mouseClick(m_screen.view()->loginButton(), Qt::LeftButton);
//     QVERIFY(LoginScreen::nothingSentSince(started));
#pragma once

#include "TestHttpServer.h"
#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "views/account/LoginView.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <memory>

class LoginScreen
{
public:
    void start()
    {
        QStandardPaths::setTestModeEnabled(true);
        Theme::install(*qApp);
        ApiClient::setPostTimeoutOverride(std::chrono::seconds(5));
        NavigationStack::setSlideDuration(std::chrono::milliseconds(0));
    }

    // A fresh session with nobody logged in, a fresh peer and a fresh login screen, shown.
    void reset()
    {
        finish();
        m_server = std::make_unique<TestHttpServer>();
        ApiClient::setBaseUrlOverride(m_server->baseUrl());
        m_view = new LoginView;
        m_view->resize(Theme::windowWidth, Theme::windowHeight);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }

    void finish()
    {
        delete m_view;
        ApiClient::setBaseUrlOverride(std::nullopt);
        m_server.reset();
        QFile::remove(SessionStore::instance().filePath());
        SessionStore::resetInstance();
    }

    // The login screen; null once a test deleted it.
    LoginView *view() const { return m_view; }
    TestHttpServer &server() { return *m_server; }

    QJsonObject lastBody() const
    {
        return QJsonDocument::fromJson(m_server->requests().constLast().body).object();
    }

    // Whether the app has started no request since ApiClient::startedCount() was started, also
    // once the work posted meanwhile has run.
    static bool nothingSentSince(quint64 started)
    {
        QCoreApplication::processEvents();
        return ApiClient::startedCount() == started;
    }

private:
    std::unique_ptr<TestHttpServer> m_server;
    QPointer<LoginView> m_view;
};
