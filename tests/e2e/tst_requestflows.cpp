// The three request screens against the real service, driven through their widgets as a customer
// would: the mailbox shows the customer's name, a quote sent from the form shows in "Mis
// Cotizaciones" and in the dashboard's count, and so does a vehicle import, in words the customer
// recognises; the states staff set show there too.
#include "DashboardParts.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/SegmentedPicker.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomTextField.h"
#include "views/dashboard/CotizacionListModel.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/MisCotizacionesView.h"
#include "views/requests/CasilleroView.h"
#include "views/requests/CotizarView.h"
#include "views/requests/ImportarAutoView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::post;

namespace {

constexpr int replyWaitMs = int(ServiceCalls::replyTimeout.count());

} // namespace

class tst_RequestFlows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void mailboxShowsTheCustomersName();
    void quoteFromTheFormShowsInTheLists();
    void vehicleImportShowsInTheLists();
    void refusedRequestsStoreNothing_data();
    void refusedRequestsStoreNothing();

private:
    // Registers and logs in a new customer: the session cookie stays in the app's network
    // layer and "user_id" in the session store, as after a registration in the app.
    qint64 logInNewCustomer(const QString &nombre, QString *email = nullptr);
    // The customer's quotes as "Mis Cotizaciones" lists them, after it appeared and loaded.
    QList<DashboardResponse::Cotizacion> listedQuotes();
    // The quote number staff see in "list-quotes" for the customer's newest quote.
    QString newestQuoteId(const QString &email) const;

    ServiceProcess m_service;
    QPointer<NavigationStack> m_stack;
    int m_customers = 0;
};

void tst_RequestFlows::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Theme::install(*qApp);
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());
}

void tst_RequestFlows::init()
{
    ServiceCalls::forgetSession();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    m_stack = new NavigationStack(new Screen);
    m_stack->resize(Theme::windowWidth, Theme::windowHeight);
    m_stack->show();
}

void tst_RequestFlows::cleanup()
{
    delete m_stack;
}

void tst_RequestFlows::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

qint64 tst_RequestFlows::logInNewCustomer(const QString &nombre, QString *email)
{
    const QString address = u"pedidos%1@example.com"_s.arg(++m_customers);
    if (email)
        *email = address;
    const qint64 id = ServiceCalls::registerCustomer(nombre, address, u"Clave-Segura-2026"_s);
    if (id == 0)
        return 0;
    SessionStore::instance().setUserId(id);
    return id;
}

QList<DashboardResponse::Cotizacion> tst_RequestFlows::listedQuotes()
{
    auto *list = new MisCotizacionesView;
    QSignalSpy loaded(list->model(), &QAbstractItemModel::modelReset);
    m_stack->push(list);
    if (!loaded.wait(replyWaitMs))
        return {};
    const QList<DashboardResponse::Cotizacion> quotes = list->cotizaciones();
    m_stack->pop();
    return quotes;
}

QString tst_RequestFlows::newestQuoteId(const QString &email) const
{
    const ServiceProcess::Result listed = m_service.command({u"list-quotes"_s});
    QString id;
    for (const QString &line : QString::fromUtf8(listed.out).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 1 && fields.at(1) == email)
            id = fields.at(0);
    }
    return id;
}

void tst_RequestFlows::mailboxShowsTheCustomersName()
{
    QVERIFY(logInNewCustomer(u"Héctor Núñez Ábrego"_s) > 0);
    auto *view = new CasilleroView;
    m_stack->push(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->info() != u"Cargando..."_s, replyWaitMs);
    QVERIFY2(view->info().contains(u"Héctor Núñez Ábrego"_s), qPrintable(view->info()));
    QCOMPARE(view->nameLine()->text(), view->info());
}

void tst_RequestFlows::quoteFromTheFormShowsInTheLists()
{
    QString email;
    QVERIFY(logInNewCustomer(u"Elena Soto"_s, &email) > 0);

    auto *form = new CotizarView;
    m_stack->push(form);
    QTest::mouseClick(form->tipoPicker(), Qt::LeftButton, {},
                      form->tipoPicker()->segmentRect(1).center());
    QTest::keyClicks(form->pesoField()->input(), u"2.5"_s);
    QTest::keyClicks(form->valorField()->input(), u"100"_s);
    QTest::keyClicks(form->descripcionField()->input(), u"Repuestos de bicicleta"_s);
    QTest::mouseClick(form->sendButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form->msg().isEmpty(), replyWaitMs);
    QCOMPARE(form->msg(), u"Enviado con éxito"_s);
    QVERIFY(form->peso().isEmpty() && form->valor().isEmpty() && form->descripcion().isEmpty());
    m_stack->pop();

    QList<DashboardResponse::Cotizacion> quotes = listedQuotes();
    QCOMPARE(quotes.size(), 1);
    QCOMPARE(quotes.at(0).origen, u"Miami, USA"_s);
    QCOMPARE(quotes.at(0).descripcion, u"Repuestos de bicicleta"_s);
    QCOMPARE(quotes.at(0).estado, u"pendiente"_s);

    // Staff price it; the customer sees the new state.
    const QString id = newestQuoteId(email);
    QVERIFY(!id.isEmpty());
    const ServiceProcess::Result set = m_service.command(
        {u"set-quote-state"_s, u"--quote-id"_s, id, u"--estado"_s, u"cotizada"_s});
    QVERIFY2(set.exitCode == 0, set.err.constData());
    quotes = listedQuotes();
    QCOMPARE(quotes.size(), 1);
    QCOMPARE(quotes.at(0).estado, u"cotizada"_s);

    DashboardView dashboard;
    QSignalSpy applied(&dashboard, &DashboardView::dataApplied);
    dashboard.show();
    QVERIFY(applied.wait(replyWaitMs));
    QCOMPARE(DashboardParts::count(&dashboard, u"Cotizaciones"_s), u"1"_s);
}

void tst_RequestFlows::vehicleImportShowsInTheLists()
{
    QString email;
    QVERIFY(logInNewCustomer(u"Gina Paz"_s, &email) > 0);

    auto *form = new ImportarAutoView;
    m_stack->push(form);
    QTest::keyClicks(form->marcaField()->input(), u"Toyota"_s);
    QTest::keyClicks(form->modeloField()->input(), u"Corolla"_s);
    QTest::keyClicks(form->anioField()->input(), u"2019"_s);
    QTest::keyClicks(form->ubicacionField()->input(), u"Copart Miami"_s);
    QTest::mouseClick(form->sendButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form->msg().isEmpty(), replyWaitMs);
    QCOMPARE(form->msg(), u"Solicitud enviada"_s);
    QCOMPARE(form->marca(), u"Toyota"_s);
    m_stack->pop();

    QList<DashboardResponse::Cotizacion> quotes = listedQuotes();
    QCOMPARE(quotes.size(), 1);
    QCOMPARE(quotes.at(0).origen, u"Copart Miami"_s);
    QCOMPARE(quotes.at(0).descripcion, u"Vehículo: Toyota Corolla 2019"_s);
    QCOMPARE(quotes.at(0).estado, u"pendiente"_s);

    const QString id = newestQuoteId(email);
    QVERIFY(!id.isEmpty());
    const ServiceProcess::Result set = m_service.command(
        {u"set-quote-state"_s, u"--quote-id"_s, id, u"--estado"_s, u"en subasta"_s});
    QVERIFY2(set.exitCode == 0, set.err.constData());
    quotes = listedQuotes();
    QCOMPARE(quotes.size(), 1);
    QCOMPARE(quotes.at(0).estado, u"en subasta"_s);
}

void tst_RequestFlows::refusedRequestsStoreNothing_data()
{
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<QString>("peso");
    QTest::addColumn<QString>("message");
    // A weight that reads as infinity cannot be written as JSON: the request goes without a
    // body, and the service refuses it.
    QTest::newRow("quote with an infinite weight") << false << u"inf"_s << u"Error al cotizar"_s;
    QTest::newRow("vehicle without make or model") << true << QString() << u"Error al enviar"_s;
}

void tst_RequestFlows::refusedRequestsStoreNothing()
{
    QFETCH(bool, vehicle);
    QFETCH(QString, peso);
    QFETCH(QString, message);
    QVERIFY(logInNewCustomer(u"Fabio Gil"_s) > 0);

    std::function<QString()> msg;
    if (vehicle) {
        auto *form = new ImportarAutoView;
        m_stack->push(form);
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        msg = [form] {
            return form->msg();
        };
    } else {
        auto *form = new CotizarView;
        m_stack->push(form);
        QTest::keyClicks(form->pesoField()->input(), peso);
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        msg = [form] {
            return form->msg();
        };
    }
    QTRY_VERIFY_WITH_TIMEOUT(!msg().isEmpty(), replyWaitMs);
    QCOMPARE(msg(), message);
    m_stack->pop();
    QVERIFY(listedQuotes().isEmpty());
}

QTEST_MAIN(tst_RequestFlows)
#include "tst_requestflows.moc"
