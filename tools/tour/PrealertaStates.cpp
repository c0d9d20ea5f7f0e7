// The pre-alert form, pushed over a screen as from the dashboard: untouched, filled in with an
// invoice attached, after a successful send (form cleared), after a failed one (all kept), and
// with a file refused.
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/PrimaryButton.h"
#include "ui/Screen.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/PrealertaView.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

PrealertaView *showPrealerta(TourContext &tour)
{
    SessionStore::instance().setUserId(7);
    auto *stack = tour.show(new NavigationStack(new Screen));
    auto *view = new PrealertaView;
    stack->push(view);
    tour.settle();
    return view;
}

CustomTextField *field(PrealertaView *view, const QString &hint)
{
    for (CustomTextField *candidate : view->findChildren<CustomTextField *>()) {
        if (candidate->hint() == hint)
            return candidate;
    }
    return nullptr;
}

// Writes a file of the given bytes into a folder that lives as long as the tour runs, and
// attaches it as the chooser would.
void attach(TourContext &tour, PrealertaView *view, const QString &name, const QByteArray &bytes)
{
    static QTemporaryDir folder;
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return;
    file.close();
    view->attach(file.fileName());
    tour.waitUntil([view] { return view->factura() || !view->aviso().isEmpty(); });
    tour.settle();
}

QByteArray invoicePdf()
{
    QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
    pdf += QByteArray(240 * 1024, ' ');
    return pdf + "\n%%EOF\n";
}

PrealertaView *showFilled(TourContext &tour)
{
    PrealertaView *view = showPrealerta(tour);
    tour.type(field(view, u"Número de tracking"_s)->input(), u"1Z999AA10123456784"_s);
    tour.type(field(view, u"Tienda"_s)->input(), u"Amazon"_s);
    tour.type(field(view, u"Valor Declarado (USD)"_s)->input(), u"129.99"_s);
    tour.type(field(view, u"Descripción"_s)->input(), u"Zapatos deportivos"_s);
    attach(tour, view, u"factura-amazon-marzo.pdf"_s, invoicePdf());
    return view;
}

void send(TourContext &tour, PrealertaView *view)
{
    tour.click(view->findChild<PrimaryButton *>());
    tour.waitUntil([view] { return !view->msg().isEmpty(); });
    tour.settle();
}

const TourRegistry::Entry initial(u"prealerta-1-initial"_s,
                                  [](TourContext &tour) { showPrealerta(tour); });

const TourRegistry::Entry filled(u"prealerta-2-filled"_s,
                                 [](TourContext &tour) { showFilled(tour); });

const TourRegistry::Entry sent(u"prealerta-3-sent"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_prealerta.php"_s, {200, R"({"status":"success"})"});
    send(tour, showFilled(tour));
});

const TourRegistry::Entry failed(u"prealerta-4-failed"_s, [](TourContext &tour) {
    tour.server().enqueue(u"/api_prealerta.php"_s,
                          {400, R"({"status":"error","message":"Factura ilegible"})"});
    send(tour, showFilled(tour));
});

const TourRegistry::Entry refused(u"prealerta-5-file-refused"_s, [](TourContext &tour) {
    PrealertaView *view = showPrealerta(tour);
    tour.type(field(view, u"Número de tracking"_s)->input(), u"TBA304958671000"_s);
    attach(tour, view, u"factura.pdf"_s,
           "\x7F"
           "ELF\x02\x01\x01 not an invoice");
});

const TourRegistry::Entry noTracking(u"prealerta-6-no-tracking"_s, [](TourContext &tour) {
    PrealertaView *view = showPrealerta(tour);
    tour.click(view->findChild<PrimaryButton *>());
    tour.settle();
});

} // namespace
