// The fixture of the request screens' tests: the app's theme, a session store in the test
// location with a logged-in user, a loopback peer for the service, and a navigation stack with
// a root screen, onto which the test pushes the screen under test as the dashboard would.
//
//     PushedScreen m_pushed;                              // member of the test class
//     void initTestCase() { m_pushed.start(); }
//     void init() { m_pushed.reset(42); }                 // user 42 logged in
//     void cleanup() { m_pushed.finish(); }
//     auto *view = m_pushed.push(new CotizarView);
//     m_pushed.server().enqueue({200, R"({"status":"success"})"});
//     QJsonObject body = m_pushed.lastBody();
#pragma once

#include "TestHttpServer.h"
#include "UserView.h"
#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <memory>

class PushedScreen
{
public:
    void start()
    {
        QStandardPaths::setTestModeEnabled(true);
        Theme::install(*qApp);
        ApiClient::setPostTimeoutOverride(std::chrono::seconds(5));
        NavigationStack::setSlideDuration(std::chrono::milliseconds(0));
    }

    // A fresh peer, a fresh session with the user logged in (0: nobody) and a fresh stack.
    void reset(qint64 userId)
    {
        finish();
        QFile::remove(SessionStore::instance().filePath());
        SessionStore::resetInstance();
        if (userId != 0)
            SessionStore::instance().setUserId(userId);
        m_server = std::make_unique<TestHttpServer>();
        ApiClient::setBaseUrlOverride(m_server->baseUrl());
        m_stack = new NavigationStack(new Screen);
        m_stack->resize(Theme::windowWidth, Theme::windowHeight);
        m_stack->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_stack));
    }

    void finish()
    {
        delete m_stack;
        ApiClient::setBaseUrlOverride(std::nullopt);
        m_server.reset();
        QFile::remove(SessionStore::instance().filePath());
        SessionStore::resetInstance();
        // A request whose peer went with the test ends a moment later: not in the next test.
        QTRY_VERIFY(!UserView::requestInFlight());
    }

    template <typename S>
    S *push(S *screen)
    {
        m_stack->push(screen);
        QCoreApplication::processEvents(); // the layouts the pushed screen asked for
        return screen;
    }

    // Types the text key by key, also characters that have no key of their own ("ë", "Ñ").
    static void type(QWidget *input, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // The first text on the screen that reads text, or null.
    static Text *findText(QWidget *screen, const QString &text)
    {
        for (Text *candidate : screen->findChildren<Text *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    // Checks that the children stand top to bottom with the given gaps between them, each at
    // the given distance from the screen's leading edge.
    static void verifyColumn(QWidget *screen, const QList<QWidget *> &children,
                             const QList<int> &gaps, int leading)
    {
        const auto rect = [screen](QWidget *w) {
            return QRect(w->mapTo(screen, QPoint()), w->size());
        };
        for (qsizetype i = 0; i < children.size(); ++i) {
            QCOMPARE(rect(children[i]).left(), leading);
            if (i + 1 == children.size())
                break;
            const int gap = rect(children[i + 1]).top() - rect(children[i]).bottom() - 1;
            QVERIFY2(
                gap == gaps[i],
                qPrintable(
                    QStringLiteral("after child %1: %2, not %3").arg(i).arg(gap).arg(gaps[i])));
        }
    }

    // Pops the top screen while its request is out, waits until the screen is gone and then
    // until the reply has come and its completion has run, for a screen that no longer exists.
    void popBeforeTheReply()
    {
        QPointer<Screen> screen = m_stack->top();
        QVERIFY(m_server->waitForRequests(1));
        m_stack->pop();
        QTRY_VERIFY(!screen);
        QTRY_COMPARE(ApiClient::unfinishedCount(), 0);
        QCoreApplication::processEvents(); // what the completion posted
        QCOMPARE(m_stack->depth(), 1);
    }

    TestHttpServer &server() { return *m_server; }
    NavigationStack *stack() const { return m_stack; }

    QJsonObject body(qsizetype request) const
    {
        return QJsonDocument::fromJson(m_server->requests().at(request).body).object();
    }
    QJsonObject lastBody() const { return body(m_server->requestCount() - 1); }

private:
    std::unique_ptr<TestHttpServer> m_server;
    QPointer<NavigationStack> m_stack;
};
