// The app: its one window, the splash shown at every launch, and the root screen, which
// follows the session's "user_id" once the splash is over: the login screen while it is 0,
// the dashboard for any other value.
//
// Timeline, from the moment the splash is first shown: the logo fades in (opacity 0 to 1) and
// grows (scale 0.8 to 1) over 1 s, easing out; 2.5 s after that same moment the splash fades
// over to the root in 0.3 s, easing in. After that every write of "user_id" swaps the root at
// once, without the splash and without an animation. Nothing is requested while the splash
// shows.
//
// From the end of the splash on, while a customer is signed in, the app asks the service for
// news of the customer's packages and quotes (NovedadesPoller) and tells each change as a
// desktop notification (DesktopNotifier), unless the dashboard on screen shows that package in
// that state already; several changes at once are told in one. A click on a notification
// raises the window and opens "Mis Paquetes". A sign-out closes the notifications still open.
#pragma once

#include "models/Responses.h"
#include "ui/AssetImage.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class DesktopNotifier;
class NovedadesPoller;
class PhoneWindow;
class QApplication;
class QWidget;

class TarnovaApp : public QObject
{
    Q_OBJECT

public:
    // The durations of the splash; tests shorten them.
    struct Timeline
    {
        std::chrono::milliseconds logoAnimation{1000};
        std::chrono::milliseconds splashDuration{2500};
        std::chrono::milliseconds fadeToRoot{300};
    };

    explicit TarnovaApp(QObject *parent = nullptr);
    explicit TarnovaApp(Timeline timeline, QObject *parent = nullptr);
    ~TarnovaApp() override;

    // The application's names, which place the session store, and the theme; called once the
    // QApplication exists and before anything else.
    static void configureApplication(QApplication &app);
    // Qt's own Spanish texts; start() loads them once the first frame is shown.
    static void loadQtTranslations();

    // Opens the window with the splash and starts its timeline.
    void start();

    PhoneWindow *window() const { return m_window.get(); }
    // The screen the window shows: the splash, then a LoginView or a DashboardView.
    QWidget *root() const;
    // The splash while it is on screen; null once it has been replaced.
    QWidget *splash() const { return m_splash; }
    AssetImage *logo() const { return m_logo; }
    // Null until the splash is over.
    NovedadesPoller *poller() const { return m_poller; }
    DesktopNotifier *notifier() const { return m_notifier; }

    // Raises the window and opens "Mis Paquetes" on the signed-in customer's dashboard.
    void openMisPaquetes();

    bool showSplash() const { return m_showSplash; }
    double logoOpacity() const { return m_logoOpacity; }
    double logoScale() const { return m_logoScale; }

Q_SIGNALS:
    // The root screen was replaced: once when the splash ends, then on every swap.
    void rootChanged(QWidget *root);

private:
    QWidget *buildSplash();
    void setLogoProgress(double progress);
    void endSplash();
    void followUserId();
    QWidget *newRoot();
    static void focusFirstControl(QWidget *screen);
    void startNovedades();
    void tellNovedades(const QList<NovedadesResponse::Novedad> &changes);

    const Timeline m_timeline;
    std::unique_ptr<PhoneWindow> m_window;
    QPointer<QWidget> m_splash;
    QPointer<AssetImage> m_logo;
    bool m_rootIsDashboard = false;
    NovedadesPoller *m_poller = nullptr;
    DesktopNotifier *m_notifier = nullptr;

    bool m_showSplash = true;
    double m_logoOpacity = 0.0;
    double m_logoScale = 0.8;
};
