// A package's page, pushed over the package list as from one of its rows: while it loads, with
// its history and invoice, without any movement yet, and when it could not be loaded.
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "views/dashboard/PaqueteDetalleView.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const DashboardResponse::Paquete listed{u"1Z999AA10123456784"_s, u"Zapatos deportivos"_s,
                                        u"en tránsito"_s, u"2026-03-02"_s};

const QByteArray withHistory = R"({"status":"success","tracking":"1Z999AA10123456784",
  "descripcion":"Zapatos deportivos","estado":"listo para retirar","fecha_recibido":"2026-03-02",
  "historial":[
    {"estado":"Recibido en Miami","fecha":"2026-03-02T10:15:00-05:00"},
    {"estado":"Listo para retirar","fecha":"2026-03-06T16:40:00-05:00"},
    {"estado":"Enviado a Panamá","fecha":"2026-03-03T22:05:00-05:00"},
    {"estado":"Llegó a Panamá","fecha":"2026-03-05T07:30:00-05:00"}],
  "prealerta":true,"factura":true,"factura_nombre":"factura-amazon-marzo.pdf"})";

PaqueteDetalleView *showPage(TourContext &tour, bool waitForReply = true)
{
    SessionStore::instance().setUserId(7);
    auto *stack = tour.show(new NavigationStack(new Screen));
    auto *view = new PaqueteDetalleView(listed);
    stack->push(view);
    if (waitForReply)
        tour.waitUntil([&tour] { return tour.server().requestCount() > 0; });
    tour.settle(std::chrono::milliseconds(200));
    return view;
}

const TourRegistry::Entry loading(u"paquete-1-loading"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_paquete.php"_s, TestHttpServer::Reply::silence());
    showPage(tour);
});

const TourRegistry::Entry history(u"paquete-2-history"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_paquete.php"_s, {200, withHistory});
    PaqueteDetalleView *view = showPage(tour);
    tour.waitUntil([view] { return view->detalle().has_value(); });
    tour.settle();
});

const TourRegistry::Entry empty(u"paquete-3-no-movements"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_paquete.php"_s,
                          {200, R"({"status":"success","historial":[],"prealerta":false,)"
                                R"("factura":false})"});
    PaqueteDetalleView *view = showPage(tour);
    tour.waitUntil([view] { return view->detalle().has_value(); });
    tour.settle();
});

const TourRegistry::Entry failed(u"paquete-4-failed"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_paquete.php"_s,
                          {404, R"({"status":"error","message":"Paquete no encontrado"})"});
    showPage(tour);
    tour.settle(std::chrono::milliseconds(200));
});

} // namespace
