// The vehicle-import form, pushed over a screen as from the dashboard: untouched, filled in,
// and after a successful and a failed request (the fields keep what was sent either way).
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/ImportarAutoView.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

ImportarAutoView *showAutos(TourContext &tour)
{
    SessionStore::instance().setUserId(7);
    auto *stack = tour.show(new NavigationStack(new Screen));
    auto *view = new ImportarAutoView;
    stack->push(view);
    tour.settle();
    return view;
}

ImportarAutoView *showFilled(TourContext &tour)
{
    ImportarAutoView *view = showAutos(tour);
    tour.type(view->marcaField()->input(), u"Toyota"_s);
    tour.type(view->modeloField()->input(), u"Corolla"_s);
    tour.type(view->anioField()->input(), u"2019"_s);
    tour.type(view->ubicacionField()->input(), u"Copart Miami"_s);
    return view;
}

void send(TourContext &tour, ImportarAutoView *view)
{
    tour.click(view->sendButton());
    tour.waitUntil([view] { return !view->msg().isEmpty(); });
    tour.settle();
}

const TourRegistry::Entry initial(u"autos-1-initial"_s, [](TourContext &tour) { showAutos(tour); });

const TourRegistry::Entry filled(u"autos-2-filled"_s, [](TourContext &tour) { showFilled(tour); });

const TourRegistry::Entry sent(u"autos-3-sent"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_auto.php"_s, {200, R"({"status":"success"})"});
    send(tour, showFilled(tour));
});

const TourRegistry::Entry failed(u"autos-4-failed"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_auto.php"_s, TestHttpServer::Reply::drop());
    send(tour, showFilled(tour));
});

} // namespace
