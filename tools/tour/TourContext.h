// What a tour state works with: the phone window, a fresh session and a loopback peer whose
// canned replies the state sets before it acts. The state shows its screen, types and taps like
// a user and waits for the replies; the tour then takes the picture.
//
//     tour.server().enqueue(u"/api_login.php"_s, {200, R"({"status":"error"})"});
//     auto *login = tour.show(new LoginView);
//     tour.type(login->emailField()->input(), u"ana@correo.com"_s);
//     tour.click(login->loginButton());
//     tour.waitUntil([login] { return !login->msg().isEmpty(); });
#pragma once

#include "TestHttpServer.h"
#include "shell/PhoneWindow.h"

#include <QString>

#include <chrono>
#include <functional>

class QAbstractButton;

class TourContext
{
public:
    TourContext();
    ~TourContext();

    TestHttpServer &server() { return m_server; }
    PhoneWindow &window() { return m_window; }

    // Makes the screen the window's root and lets it lay out and appear.
    template <typename W>
    W *show(W *screen)
    {
        m_window.setRoot(screen);
        settle();
        return screen;
    }

    void type(QWidget *input, const QString &text);
    void click(QAbstractButton *button);
    // Runs the event loop until the condition holds; false after the time-out.
    bool waitUntil(const std::function<bool()> &condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs the event loop for a moment, for layouts and posted work, and until no screen slides.
    void settle(std::chrono::milliseconds period = std::chrono::milliseconds(50));
    // For a test that reads the screens' controls but takes no pictures: settle() then waits
    // for no moment of time, only for the posted work and the slides. The tour keeps the moments
    // for its pictures.
    static void setSettleMoments(bool wait);

    QPixmap picture();

private:
    TestHttpServer m_server;
    PhoneWindow m_window;
};
