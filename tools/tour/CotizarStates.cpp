// The shipping-quote form, pushed over a screen as from the dashboard: untouched, filled in,
// after a successful send (fields cleared) and after a failed one (fields kept).
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/SegmentedPicker.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/CotizarView.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

CotizarView *showCotizar(TourContext &tour)
{
    SessionStore::instance().setUserId(7);
    auto *stack = tour.show(new NavigationStack(new Screen));
    auto *view = new CotizarView;
    stack->push(view);
    tour.settle();
    return view;
}

CotizarView *showFilled(TourContext &tour)
{
    CotizarView *view = showCotizar(tour);
    QTest::mouseClick(view->tipoPicker(), Qt::LeftButton, {},
                      view->tipoPicker()->segmentRect(1).center());
    tour.type(view->pesoField()->input(), u"12.5"_s);
    tour.type(view->valorField()->input(), u"349.99"_s);
    tour.type(view->descripcionField()->input(), u"Repuestos de bicicleta"_s);
    return view;
}

void send(TourContext &tour, CotizarView *view)
{
    tour.click(view->sendButton());
    tour.waitUntil([view] { return !view->msg().isEmpty(); });
    tour.settle();
}

const TourRegistry::Entry initial(u"cotizar-1-initial"_s,
                                  [](TourContext &tour) { showCotizar(tour); });

const TourRegistry::Entry filled(u"cotizar-2-filled"_s,
                                 [](TourContext &tour) { showFilled(tour); });

const TourRegistry::Entry sent(u"cotizar-3-sent"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_cotizar.php"_s, {200, R"({"status":"success"})"});
    send(tour, showFilled(tour));
});

const TourRegistry::Entry failed(u"cotizar-4-failed"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_cotizar.php"_s,
                          {200, R"({"status":"error","message":"No disponible"})"});
    send(tour, showFilled(tour));
});

// The kind picker reached with Tab, its ring moved onto "Marítimo" with the arrow key.
const TourRegistry::Entry keyboard(u"cotizar-5-picker-keyboard"_s, [](TourContext &tour) {
    CotizarView *view = showCotizar(tour);
    view->window()->activateWindow();
    view->tipoPicker()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->tipoPicker(), Qt::Key_Right);
    tour.settle();
});

} // namespace
