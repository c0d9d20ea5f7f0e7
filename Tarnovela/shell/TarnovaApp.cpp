#include "shell/TarnovaApp.h"

#include "core/DesktopNotifier.h"
#include "core/MainQueue.h"
#include "core/NovedadText.h"
#include "core/NovedadesPoller.h"
#include "core/SessionStore.h"
#include "shell/PhoneWindow.h"
#include "ui/ActivitySpinner.h"
#include "ui/Animation.h"
#include "ui/AssetImage.h"
#include "ui/Edge.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "views/account/LoginView.h"
#include "views/dashboard/DashboardView.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int logoSide = 160;
constexpr std::chrono::milliseconds translationsDelay{200};
// More changes than this at once are told in one notification.
constexpr qsizetype notificationsAtOnce = 3;

} // namespace

TarnovaApp::TarnovaApp(QObject *parent)
    : TarnovaApp(Timeline(), parent)
{}

TarnovaApp::TarnovaApp(Timeline timeline, QObject *parent)
    : QObject(parent)
    , m_timeline(timeline)
    , m_window(std::make_unique<PhoneWindow>())
{
    m_window->setWindowTitle(QString());
    m_splash = buildSplash();
    m_window->setRoot(m_splash);
    setLogoProgress(0.0);

    // Queued, so that a completion can write all its session keys before the screen that
    // runs it is replaced.
    connect(&SessionStore::instance(), &SessionStore::userIdChanged, this,
            &TarnovaApp::followUserId, Qt::QueuedConnection);
}

TarnovaApp::~TarnovaApp() = default;

void TarnovaApp::configureApplication(QApplication &app)
{
    QCoreApplication::setApplicationName(u"Tarnovela"_s);
    QCoreApplication::setOrganizationName(u"Tarnovela"_s);
    // The desktop entry and the icon that the install puts under this name.
    QGuiApplication::setDesktopFileName(u"com.tarnovela.Tarnovela"_s);
    QApplication::setWindowIcon(QIcon(u":/assets/tarnova_logo.svg"_s));
    Theme::install(app);
}

void TarnovaApp::loadQtTranslations()
{
    static bool loaded = false;
    if (loaded || !qApp)
        return;
    loaded = true;
    // Qt's own texts (the file chooser, a field's context menu) in Spanish like the rest; the
    // app's texts are Spanish already.
    auto *qtTexts = new QTranslator(qApp);
    if (qtTexts->load(QLocale(QLocale::Spanish, QLocale::Panama), u"qtbase"_s, u"_"_s,
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

QWidget *TarnovaApp::root() const
{
    return m_window->root();
}

QWidget *TarnovaApp::buildSplash()
{
    auto *splash = new QWidget;
    auto *layers = new QGridLayout(splash);
    layers->setContentsMargins(0, 0, 0, 0);

    // Back to front: the background, the logo over the spinner, the credit at the bottom.
    layers->addWidget(new AssetImage(u"background"_s, AssetImage::Fill), 0, 0);

    auto *centre = Stack::vertical(Qt::AlignHCenter, 20);
    m_logo = centre->add(new AssetImage(u"tarnova_logo"_s, AssetImage::Fit));
    m_logo->setFixedSize(logoSide, logoSide);
    centre->add(new ActivitySpinner, Edge::top(16));
    layers->addWidget(centre, 0, 0, Qt::AlignCenter);

    auto *credit = Stack::vertical(Qt::AlignHCenter);
    credit->addFlexibleSpace();
    credit->add((new Text(u"Desarrollado por Quillforge"_s, TextStyle::Caption))
                    ->bold()
                    ->color(SystemColor::Black),
                Edge::bottom(32));
    layers->addWidget(Stack::fullWidth(credit), 0, 0);
    return splash;
}

void TarnovaApp::start()
{
    m_window->fitToScreen();
    m_window->show();
    Theme::addSystemFontsAfterFirstPaint(m_window.get());
    // Not before the first frame, which shows none of Qt's texts: the catalogue costs a
    // quarter of the start-up. The splash lasts far longer than this.
    MainQueue::postAfter(this, translationsDelay, [] { loadQtTranslations(); });
    Animation::run(this, m_timeline.logoAnimation, Animation::EaseOut,
                   [this](qreal progress) { setLogoProgress(progress); });
    // Timed from the same moment as the logo, not from its end.
    MainQueue::postAfter(this, m_timeline.splashDuration, [this] { endSplash(); });
}

void TarnovaApp::setLogoProgress(double progress)
{
    m_logoOpacity = progress;
    m_logoScale = 0.8 + 0.2 * progress;
    if (m_logo) {
        m_logo->setOpacity(m_logoOpacity);
        m_logo->setScale(m_logoScale);
    }
}

void TarnovaApp::endSplash()
{
    m_showSplash = false;
    m_window->setRoot(newRoot(), Animation::EaseIn, m_timeline.fadeToRoot);
    Q_EMIT rootChanged(root());
    startNovedades();
}

void TarnovaApp::startNovedades()
{
    m_notifier = new DesktopNotifier(this);
    connect(m_notifier, &DesktopNotifier::activated, this, &TarnovaApp::openMisPaquetes);
    // Notifications about a customer who signed out are not left on the desktop.
    connect(&SessionStore::instance(), &SessionStore::userIdChanged, m_notifier,
            &DesktopNotifier::closeAll);
    m_poller = new NovedadesPoller(this);
    connect(m_poller, &NovedadesPoller::novedades, this, &TarnovaApp::tellNovedades);
}

void TarnovaApp::tellNovedades(const QList<NovedadesResponse::Novedad> &changes)
{
    auto *dashboard = m_rootIsDashboard ? qobject_cast<DashboardView *>(root()) : nullptr;
    QList<NovedadesResponse::Novedad> unseen;
    for (const NovedadesResponse::Novedad &novedad : changes) {
        if (!dashboard || !novedad.tracking || !novedad.estado
            || !dashboard->showsPackageState(*novedad.tracking, *novedad.estado))
            unseen.append(novedad);
    }
    if (dashboard)
        dashboard->load();
    if (unseen.size() > notificationsAtOnce) {
        m_notifier->notify(NovedadText::summary(), NovedadText::several(unseen.size()));
        return;
    }
    for (const NovedadesResponse::Novedad &novedad : std::as_const(unseen))
        m_notifier->notify(NovedadText::summary(), NovedadText::body(novedad));
}

void TarnovaApp::openMisPaquetes()
{
    auto *dashboard = m_rootIsDashboard ? qobject_cast<DashboardView *>(root()) : nullptr;
    if (!dashboard || SessionStore::instance().userId() == 0)
        return;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    dashboard->showMisPaquetes();
}

void TarnovaApp::followUserId()
{
    if (m_showSplash)
        return;
    const bool wantDashboard = SessionStore::instance().userId() != 0;
    if (wantDashboard == m_rootIsDashboard)
        return;
    m_window->setRoot(newRoot());
    focusFirstControl(root());
    Q_EMIT rootChanged(root());
}

void TarnovaApp::focusFirstControl(QWidget *screen)
{
    // After a login or a logout the old screen, and its focus, are gone: the keyboard starts
    // again at the new screen's first control. Not a keyboard focus, so no ring is drawn.
    for (QWidget *w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain()) {
        if (screen->isAncestorOf(w) && w->isVisibleTo(screen) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QWidget *TarnovaApp::newRoot()
{
    m_rootIsDashboard = SessionStore::instance().userId() != 0;
    if (m_rootIsDashboard)
        return new DashboardView;
    return new LoginView;
}
