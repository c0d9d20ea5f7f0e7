// The home screen of a logged-in customer and the root of that customer's navigation stack:
// a greeting with the stored name and photo and a logout button, a summary of the packages and
// quotes on file, six shortcut tiles, the first three packages and quotes of the service's
// reply, and a tracking search that opens the public tracking page. A tap on a package card
// opens its tracking page; the card's own small control, or a long press, opens its page.
//
// It shows the last reply kept for the customer at once, and loads each time it becomes visible,
// on Ctrl+R or F5, and when the window comes back after a minute in the background. Until a
// reply arrives the previous one stays on screen; when none comes (no connection, a 5xx) it
// still stays, and a line under the greeting says since when. The header follows the session
// live.
#pragma once

#include "core/KeptDashboard.h"
#include "models/Responses.h"

#include <QAbstractButton>
#include <QBindable>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProperty>
#include <QWidget>

#include <optional>

class AvatarView;
class DashboardBtn;
class DashboardLoader;
class NavigationStack;
class QLineEdit;
class RecentCard;
class Screen;
class Text;

class DashboardView : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardView(QWidget *parent = nullptr);
    ~DashboardView() override;

    // The session keys the screen shows, read live.
    qint64 userId() const;
    QString userNombre() const;
    QByteArray userAvatarData() const;

    const std::optional<DashboardResponse> &data() const { return m_data; }
    QString trackingText() const { return m_trackingText; }
    QBindable<QString> bindableTrackingText() { return &m_trackingText; }

    // Reads "user_id" and asks the service for the dashboard, unless a load is in flight; the
    // reply, or its absence, is applied in a later turn of the main thread's event loop.
    void load();
    // Asks the service to end the session, without waiting, and writes 0 to "user_id"; the app
    // then shows the login screen, and the cookie jar is emptied.
    void logout();
    // Opens the tracking page of a tracking number in the system's browser. Absent, blank,
    // "N/A" or a number that makes no valid address: nothing happens.
    static void openTracking(const std::optional<QString> &tracking);
    // Shows a reply, or the empty state for an absent one.
    void setData(std::optional<DashboardResponse> data);

    void pushMisPaquetes();
    // Opens "Mis Paquetes" over whatever screen is on top, unless it is on top already.
    void showMisPaquetes();
    // Whether the data on screen has the package of that tracking number in that state.
    bool showsPackageState(const QString &tracking, const QString &estado) const;
    void pushMisCotizaciones();
    void pushPerfil();
    void pushDeveloper();
    void pushCasillero();
    void pushCotizar();
    void pushImportarAuto();
    void pushPrealerta();
    // The page of the recent package on card i.
    void pushPaqueteDetalle(int i);

Q_SIGNALS:
    // A reply (or the lack of one) was applied.
    void dataApplied();

private:
    QWidget *buildHeader();
    QWidget *buildSummaryCard();
    QWidget *buildTileStrip();
    QWidget *buildRecentSection(const QString &title, const QString &linkText,
                                QAbstractButton *&link, QList<RecentCard *> &cards,
                                const QString &emoji, const QColor &statusColor);
    QWidget *buildTrackingCard();
    void refresh();
    // A live reply replaces the data; without one the data stays and the offline note shows.
    void apply(std::optional<ReceivedDashboard> received);

    std::optional<DashboardResponse> m_data;
    // When m_data came from the service.
    QDateTime m_dataReceivedAt;
    DashboardLoader *m_loader = nullptr;
    Text *m_offlineNote = nullptr;
    QProperty<QString> m_trackingText;

    NavigationStack *m_navigation = nullptr;
    Screen *m_content = nullptr;
    AvatarView *m_avatar = nullptr;
    Text *m_greeting = nullptr;
    Text *m_paqueteCount = nullptr;
    Text *m_cotizacionCount = nullptr;
    QAbstractButton *m_paquetesLink = nullptr;
    QAbstractButton *m_cotizacionesLink = nullptr;
    QAbstractButton *m_verTodos = nullptr;
    QAbstractButton *m_verTodas = nullptr;
    QList<DashboardBtn *> m_tiles;
    QList<RecentCard *> m_paqueteCards;
    QList<RecentCard *> m_cotizacionCards;
    QLineEdit *m_trackingField = nullptr;
};
