// The splash, the dashboard and the two history lists.
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/KeptDashboard.h"
#include "core/SessionStore.h"
#include "shell/TarnovaApp.h"
#include "ui/AssetImage.h"
#include "ui/NavigationStack.h"
#include "ui/ScrollArea.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/MisCotizacionesView.h"
#include "views/dashboard/MisPaquetesView.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QByteArray fivePackages = R"({"status":"success","paquetes":[
    {"tracking":"1Z999AA10123456784","descripcion":"Zapatos deportivos","estado":"en tránsito","fecha_recibido":"2026-03-02"},
    {"tracking":"9400111899223397748392","descripcion":"Libros de cocina","estado":"recibido"},
    {"tracking":"TBA304958671000","estado":"en aduana"},
    {"tracking":"1Z999AA10123456785","descripcion":"Audífonos"},
    {"descripcion":"Repuestos","estado":"entregado"}]})";

const QByteArray withQuotes = R"({"status":"success","paquetes":[
    {"tracking":"1Z999AA10123456784","descripcion":"Zapatos deportivos","estado":"en tránsito"},
    {"tracking":"9400111899223397748392","descripcion":"Libros de cocina","estado":"recibido"}],
  "cotizaciones":[
    {"origen":"Miami, USA","descripcion":"Laptop de 15 pulgadas","estado":"pendiente"},
    {"origen":"Miami, USA","descripcion":"Repuestos de auto","estado":"aprobada"},
    {"origen":"Miami, USA"},
    {"origen":"Miami, USA","descripcion":"Televisor"}]})";

QByteArray twelvePackages()
{
    static const char *const descripciones[]
        = {"Zapatos deportivos", "Libros de cocina", "Audífonos",
           "Repuestos",          "Camisa de lino",   "Cargador USB-C"};
    static const char *const estados[] = {"en tránsito", "recibido", "en aduana", "entregado"};
    QByteArray json = R"({"status":"success","paquetes":[)";
    for (int i = 0; i < 12; ++i) {
        if (i)
            json += ',';
        json += "{";
        if (i != 4)
            json += R"("tracking":"1Z999AA1012345)" + QByteArray::number(6700 + i) + R"(",)";
        if (i != 7)
            json += R"("descripcion":")" + QByteArray(descripciones[i % 6]) + R"(",)";
        if (i != 9)
            json += R"("estado":")" + QByteArray(estados[i % 4]) + R"(",)";
        json += R"("fecha_recibido":"2026-03-02"})";
    }
    return json + "]}";
}

const QByteArray sevenQuotes = R"({"status":"success","cotizaciones":[
    {"origen":"Miami, USA","descripcion":"Laptop de 15 pulgadas","estado":"pendiente"},
    {"origen":"Miami, USA","descripcion":"Repuestos de auto","estado":"aprobada"},
    {"origen":"Miami, USA","estado":"en revisión"},
    {"descripcion":"Televisor de 55 pulgadas","estado":"rechazada"},
    {"origen":"Miami, USA","descripcion":"Bicicleta"},
    {"origen":"Miami, USA","descripcion":"Bicicleta"},
    {"origen":"Miami, USA","descripcion":"Consola de videojuegos","estado":"aprobada"}]})";

// A small portrait: a head and shoulders on a warm background.
QByteArray portrait()
{
    QImage image(200, 260, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 260);
    sky.setColorAt(0, QColor(0xF6, 0xB2, 0x6B));
    sky.setColorAt(1, QColor(0xE0, 0x6C, 0x5B));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3B, 0x4A, 0x6B));
    painter.drawEllipse(QRectF(30, 170, 140, 140));
    painter.setBrush(QColor(0xF1, 0xC2, 0x9A));
    painter.drawEllipse(QRectF(62, 70, 76, 90));
    painter.setBrush(QColor(0x4A, 0x2C, 0x1D));
    painter.drawChord(QRectF(58, 60, 84, 70), 0, 180 * 16);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

void logIn(const QByteArray &avatar = {}, const QString &nombre = u"Ana Pérez"_s)
{
    SessionStore &session = SessionStore::instance();
    session.setUserId(7);
    session.setUserNombre(nombre);
    session.setUserEmail(u"ana.perez@correo.com"_s);
    session.setUserAvatar(avatar);
}

DashboardView *showDashboard(TourContext &tour, const QByteArray &reply, int status = 200)
{
    tour.server().enqueue(u"/api_paquetes.php"_s, {status, reply});
    auto *dashboard = new DashboardView;
    bool applied = false;
    QObject::connect(dashboard, &DashboardView::dataApplied, dashboard,
                     [&applied] { applied = true; });
    tour.show(dashboard);
    tour.waitUntil([&applied] { return applied; });
    tour.settle();
    return dashboard;
}

template <typename List>
void showList(TourContext &tour, const QByteArray &reply,
              QAbstractButton *(DashboardView::*link)() const)
{
    logIn();
    DashboardView *dashboard = showDashboard(tour, withQuotes);
    tour.server().enqueue(u"/api_paquetes.php"_s, {200, reply});
    tour.click((dashboard->*link)());
    auto *list = qobject_cast<List *>(dashboard->navigation()->top());
    tour.waitUntil([&tour, list] {
        const QList<TestHttpServer::Request> requests = tour.server().requests();
        return list && std::count_if(requests.begin(), requests.end(), [](const auto &request) {
                           return request.path.startsWith("/api_paquetes.php");
                       }) >= 2;
    });
    tour.settle(200ms);
}

// The splash is shown in the tour's window; the app's own window is not.
const TourRegistry::Entry splashFirst(u"splash-1-first-instant"_s, [](TourContext &tour) {
    TarnovaApp app;
    tour.show(app.splash());
});

const TourRegistry::Entry splashSettled(u"splash-2-settled"_s, [](TourContext &tour) {
    TarnovaApp app(TarnovaApp::Timeline{200ms, 1h, 300ms});
    app.start();
    app.window()->hide();
    tour.waitUntil([&app] { return app.logoOpacity() == 1.0; });
    tour.show(app.splash());
});

const TourRegistry::Entry dashboardEmpty(u"dashboard-1-empty"_s, [](TourContext &tour) {
    logIn();
    showDashboard(tour, R"({"status":"success","paquetes":[],"cotizaciones":[]})");
});

const TourRegistry::Entry dashboardFive(u"dashboard-2-five-packages"_s, [](TourContext &tour) {
    logIn();
    showDashboard(tour, fivePackages);
});

const TourRegistry::Entry
    dashboardFiveBelow(u"dashboard-3-five-packages-scrolled"_s, [](TourContext &tour) {
        logIn();
        DashboardView *dashboard = showDashboard(tour, fivePackages);
        for (ScrollArea *scroll : dashboard->findChildren<ScrollArea *>()) {
            if (scroll->orientation() == Qt::Vertical)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
    });

const TourRegistry::Entry dashboardAvatar(u"dashboard-4-avatar"_s, [](TourContext &tour) {
    logIn(portrait());
    showDashboard(tour, withQuotes);
});

const TourRegistry::Entry
    dashboardAvatarBelow(u"dashboard-5-avatar-scrolled"_s, [](TourContext &tour) {
        logIn(portrait());
        DashboardView *dashboard = showDashboard(tour, withQuotes);
        tour.type(dashboard->trackingField(), u"1Z999AA10123456784"_s);
        for (ScrollArea *scroll : dashboard->findChildren<ScrollArea *>()) {
            if (scroll->orientation() == Qt::Vertical)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
    });

const TourRegistry::Entry dashboardPlaceholder(u"dashboard-6-placeholder"_s, [](TourContext &tour) {
    logIn("these bytes are not a picture");
    showDashboard(tour, withQuotes);
});

// Two given names and two surnames, as is common in Panama: the greeting takes two lines.
const QString longName = u"María de los Ángeles Fernández de la Guardia"_s;

const TourRegistry::Entry dashboardLongName(u"dashboard-7-long-name"_s, [](TourContext &tour) {
    logIn(portrait(), longName);
    showDashboard(tour, withQuotes);
});

// The narrowest phone width: the greeting wraps onto more lines and the header grows.
const TourRegistry::Entry dashboardLongNameNarrow(u"dashboard-8-long-name-320"_s,
                                                  [](TourContext &tour) {
                                                      tour.window().resize(320, 568);
                                                      logIn(portrait(), longName);
                                                      showDashboard(tour, withQuotes);
                                                  });

// Names in scripts the embedded font lacks are drawn with the system's fonts.
const TourRegistry::Entry dashboardOtherScripts(u"dashboard-9-other-scripts"_s,
                                                [](TourContext &tour) {
                                                    logIn({}, u"李小龍 · محمد · अनुराग"_s);
                                                    showDashboard(tour, withQuotes);
                                                });

// A count link under the keyboard's focus on the narrowest phone: the ring clears the digits.
const TourRegistry::Entry
    dashboardNarrowFocus(u"dashboard-10-320-count-focus"_s, [](TourContext &tour) {
        tour.window().resize(320, 568);
        logIn();
        DashboardView *dashboard = showDashboard(tour, withQuotes);
        dashboard->cotizacionesLink()->setFocus(Qt::TabFocusReason);
    });

// Relaunched while the service is busy: what was kept at 14:05, and the line that says so.
const TourRegistry::Entry dashboardOffline(u"dashboard-11-offline"_s, [](TourContext &tour) {
    logIn(portrait());
    KeptDashboard::instance().keep(SessionStore::instance().userId(),
                                   {*JsonRecord::decode<DashboardResponse>(withQuotes),
                                    QDateTime(QDate::currentDate(), QTime(14, 5))});
    showDashboard(tour, R"({"status":"error","message":"Servicio ocupado"})", 503);
});

const TourRegistry::Entry paquetesRows(u"paquetes-1-rows"_s, [](TourContext &tour) {
    showList<MisPaquetesView>(tour, twelvePackages(), &DashboardView::verTodos);
});

const TourRegistry::Entry paquetesEmpty(u"paquetes-2-empty"_s, [](TourContext &tour) {
    showList<MisPaquetesView>(tour, R"({"status":"success","paquetes":[]})",
                              &DashboardView::verTodos);
});

const TourRegistry::Entry cotizacionesRows(u"cotizaciones-1-rows"_s, [](TourContext &tour) {
    showList<MisCotizacionesView>(tour, sevenQuotes, &DashboardView::verTodas);
});

const TourRegistry::Entry cotizacionesEmpty(u"cotizaciones-2-empty"_s, [](TourContext &tour) {
    showList<MisCotizacionesView>(tour, R"({"status":"success"})", &DashboardView::verTodas);
});

} // namespace
