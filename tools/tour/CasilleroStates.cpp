// The mailbox screen, pushed over a screen as from the dashboard: waiting for the name line,
// each kind of reply, and a long name wrapping in the card.
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "views/requests/CasilleroView.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Shows the screen and waits until the reply is handled, unless the reply is silence.
CasilleroView *showCasillero(TourContext &tour, const TestHttpServer::Reply &reply)
{
    SessionStore::instance().setUserId(7);
    tour.server().enqueue(u"/api_casillero.php"_s, reply);
    auto *stack = tour.show(new NavigationStack(new Screen));
    auto *view = new CasilleroView;
    stack->push(view);
    if (reply.kind != TestHttpServer::Reply::Kind::Silence)
        tour.waitUntil([view] { return view->info() != u"Cargando..."_s; });
    tour.settle();
    return view;
}

const TourRegistry::Entry loading(u"casillero-1-loading"_s, [](TourContext &tour) {
    showCasillero(tour, TestHttpServer::Reply::silence());
});

const TourRegistry::Entry named(u"casillero-2-name"_s, [](TourContext &tour) {
    showCasillero(tour, {200, R"({"status":"success","nombreCompleto":"Ana Pérez TNV-00007"})"});
});

const TourRegistry::Entry emptyName(u"casillero-3-empty-name"_s, [](TourContext &tour) {
    showCasillero(tour, {200, R"({"status":"success","nombreCompleto":""})"});
});

const TourRegistry::Entry failed(u"casillero-4-error"_s, [](TourContext &tour) {
    showCasillero(tour, TestHttpServer::Reply::drop());
});

const TourRegistry::Entry longName(u"casillero-5-long-name"_s, [](TourContext &tour) {
    showCasillero(tour, {200, R"({"status":"success","nombreCompleto":)"
                              R"("María de los Ángeles Fernández-Castillo de la Guardia )"
                              R"(Montenegro TNV-00007"})"});
});

} // namespace
