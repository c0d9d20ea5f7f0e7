// A pre-alert's road through the real service: the app's ApiClient (and the pre-alert form
// itself) sends it with its invoice,
// the courier sees it pending, receives the package with that tracking number and moves it on,
// and the package's page shows its history and the invoice's name; the courier saves the
// invoice as it was sent. Invoices that are not what they claim, and one far too big (refused
// from the request's head, before its body is read), are refused with a message that says
// why, and nothing is kept of them.
#include "RawClient.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "TestDocuments.h"
#include "UserView.h"
#include "core/NetworkSession.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomTextField.h"
#include "views/dashboard/PaqueteDetalleView.h"
#include "views/requests/PrealertaView.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::post;

namespace {

constexpr int replyWaitMs = int(ServiceCalls::replyTimeout.count());

PrealertaRequest prealertOf(qint64 userId, const QString &tracking, const QByteArray &invoice,
                            const QString &tipo, const QString &nombre)
{
    PrealertaRequest request;
    request.user_id = userId;
    request.tracking = tracking;
    request.tienda = u"Amazon"_s;
    request.valor = 89.5;
    request.descripcion = u"Audífonos"_s;
    request.factura_nombre = nombre;
    request.factura_tipo = tipo;
    request.factura_base64 = QString::fromLatin1(invoice.toBase64());
    return request;
}

// Whether screen shows a text that reads exactly so.
bool shows(QWidget *screen, const QString &text)
{
    const QList<Text *> texts = screen->findChildren<Text *>();
    return std::any_of(texts.begin(), texts.end(), [&](Text *candidate) {
        return candidate->isVisibleTo(screen) && candidate->text() == text;
    });
}

} // namespace

class tst_PrealertaFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void prealertedPackageShowsItsHistoryAndInvoice();
    void prealertFromTheFormReachesTheCourier();
    void badInvoiceIsRefusedWithAReason_data();
    void badInvoiceIsRefusedWithAReason();
    void hugeInvoiceIsRefusedBeforeItIsRead();

private:
    qint64 logInNewCustomer(QString *email);

    ServiceProcess m_service;
    QTemporaryDir m_dir;
    QPointer<NavigationStack> m_stack;
    int m_customers = 0;
};

void tst_PrealertaFlow::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
    Theme::install(*qApp);
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());
}

void tst_PrealertaFlow::init()
{
    ServiceCalls::forgetSession();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    m_stack = new NavigationStack(new Screen);
    m_stack->resize(Theme::windowWidth, Theme::windowHeight);
    m_stack->show();
}

void tst_PrealertaFlow::cleanup()
{
    delete m_stack;
}

void tst_PrealertaFlow::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

qint64 tst_PrealertaFlow::logInNewCustomer(QString *email)
{
    *email = u"prealerta%1@example.com"_s.arg(++m_customers);
    const qint64 id
        = ServiceCalls::registerCustomer(u"Carla Ruiz"_s, *email, u"Clave-Segura-2026"_s);
    if (id == 0)
        return 0;
    SessionStore::instance().setUserId(id);
    return id;
}

void tst_PrealertaFlow::prealertedPackageShowsItsHistoryAndInvoice()
{
    QString email;
    const qint64 id = logInNewCustomer(&email);
    QVERIFY(id > 0);
    const QByteArray pdf = TestDocuments::onePage();
    const QString tracking = u"1Z999AA10123456784"_s;

    std::optional<StandardResponse> sent;
    QVERIFY(post(u"api_prealerta.php"_s,
                 prealertOf(id, tracking, pdf, u"application/pdf"_s, u"factura marzo.pdf"_s),
                 sent));
    QVERIFY2(isSuccess(sent), qPrintable(sent ? sent->message.value_or(QString()) : QString()));

    // The courier sees it waiting for its package.
    const ServiceProcess::Result pending = m_service.command({u"list-prealerts"_s});
    QCOMPARE(pending.exitCode, 0);
    const QList<QByteArray> fields = pending.out.trimmed().split('\t');
    QVERIFY2(fields.size() >= 8, pending.out.constData());
    const QByteArray prealertId = fields[0];
    QCOMPARE(fields[1], email.toUtf8());
    QCOMPARE(fields[2], tracking.toUtf8());
    QCOMPARE(fields[3], "pendiente");
    QVERIFY(fields[7].startsWith("factura marzo.pdf (application/pdf, "));

    // The warehouse scans it in and sends it on.
    const ServiceProcess::Result received
        = m_service.command({u"receive-package"_s, u"--email"_s, email, u"--tracking"_s, tracking,
                             u"--descripcion"_s, u"Audífonos"_s});
    QCOMPARE(received.exitCode, 0);
    QVERIFY2(received.out.contains("con la prealerta del cliente"), received.out.constData());
    QCOMPARE(m_service
                 .command({u"set-package-state"_s, u"--tracking"_s, tracking, u"--estado"_s,
                           u"en tránsito"_s})
                 .exitCode,
             0);
    QVERIFY(m_service.command({u"list-prealerts"_s}).out.contains("\trecibido\t"));

    // The package's page, opened from the list with what the list knew.
    DashboardResponse::Paquete paquete;
    paquete.tracking = tracking;
    auto *page = new PaqueteDetalleView(paquete);
    m_stack->push(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->detalle().has_value(), replyWaitMs);
    const PaqueteResponse &detalle = *page->detalle();
    QCOMPARE(detalle.descripcion, u"Audífonos"_s);
    QVERIFY(detalle.historial && detalle.historial->size() == 2);
    for (const QString &text :
         {u"en tránsito"_s, u"recibido"_s, u"factura marzo.pdf"_s, u"Sí"_s, tracking}) {
        // Rows added to a page on view are shown on the next turn of the event loop.
        QVERIFY2(QTest::qWaitFor([&] { return shows(page, text); }, replyWaitMs), qPrintable(text));
    }

    // The courier saves the invoice, byte for byte, and never over a file that is there.
    const QString saved = m_dir.filePath(u"factura-%1.pdf"_s.arg(QString::fromLatin1(prealertId)));
    const ServiceProcess::Result shown
        = m_service.command({u"show-invoice"_s, u"--prealert-id"_s, QString::fromLatin1(prealertId),
                             u"--out"_s, saved});
    QCOMPARE(shown.exitCode, 0);
    QVERIFY(shown.out.contains("Archivo: factura marzo.pdf"));
    QVERIFY(shown.out.contains(
        "SHA-256: " + QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), pdf);
    QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    const ServiceProcess::Result again
        = m_service.command({u"show-invoice"_s, u"--prealert-id"_s, QString::fromLatin1(prealertId),
                             u"--out"_s, saved});
    QCOMPARE(again.exitCode, 1);
}

void tst_PrealertaFlow::prealertFromTheFormReachesTheCourier()
{
    QString email;
    QVERIFY(logInNewCustomer(&email) > 0);
    auto *form = new PrealertaView;
    m_stack->push(form);
    const QString tracking = u"TBA%1/7"_s.arg(m_customers);
    for (const auto &[hint, text] :
         {std::pair{u"Número de tracking"_s, tracking}, std::pair{u"Tienda"_s, u"Amazon"_s},
          std::pair{u"Valor Declarado (USD)"_s, u"49.5"_s},
          std::pair{u"Descripción"_s, u"Zapatos"_s}}) {
        const QList<CustomTextField *> fields = form->findChildren<CustomTextField *>();
        const auto found = std::find_if(fields.begin(), fields.end(),
                                        [&](CustomTextField *f) { return f->hint() == hint; });
        QVERIFY2(found != fields.end(), qPrintable(hint));
        QTest::keyClicks((*found)->input(), text);
    }

    // A 50 MB scan is refused as it is chosen, with the reason, and not attached.
    const QString huge = m_dir.filePath(u"escaneo.pdf"_s);
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(50'000'000));
    }
    form->attach(huge);
    QTRY_COMPARE(form->aviso(), u"La factura pesa más de 10 MB: elige un archivo más pequeño"_s);
    QVERIFY(!form->factura());

    const QString invoice = m_dir.filePath(u"factura abril.pdf"_s);
    {
        QFile file(invoice);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::onePage());
    }
    form->attach(invoice);
    QTRY_VERIFY(form->factura().has_value());
    QTest::mouseClick(UserView::button(form, u"Enviar Prealerta"_s), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form->msg(), u"Prealerta enviada"_s, replyWaitMs);

    const ServiceProcess::Result listed = m_service.command({u"list-prealerts"_s});
    QByteArray line;
    for (const QByteArray &candidate : listed.out.split('\n')) {
        if (candidate.contains(tracking.toUtf8()))
            line = candidate;
    }
    QVERIFY2(line.contains("\tpendiente\t"), listed.out.constData());
    QVERIFY(line.contains("\tAmazon\t49.50\tfactura abril.pdf (application/pdf, "));
    QVERIFY(line.endsWith("\tZapatos"));
}

void tst_PrealertaFlow::badInvoiceIsRefusedWithAReason_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("malformed PDF")
        << u"factura.pdf"_s << u"application/pdf"_s
        << QByteArray("%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n")
        << u"La factura no es un PDF válido"_s;
    QTest::newRow("renamed executable")
        << u"factura.pdf"_s << u"application/pdf"_s << TestDocuments::linuxProgram()
        << u"La factura no es un PDF válido"_s;
}

void tst_PrealertaFlow::badInvoiceIsRefusedWithAReason()
{
    QFETCH(QString, nombre);
    QFETCH(QString, tipo);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString email;
    const qint64 id = logInNewCustomer(&email);
    QVERIFY(id > 0);
    const QString tracking = u"TBA%1"_s.arg(id);

    std::optional<StandardResponse> reply;
    QVERIFY(post(u"api_prealerta.php"_s, prealertOf(id, tracking, bytes, tipo, nombre), reply));
    QVERIFY(reply);
    QCOMPARE(reply->status, u"error"_s);
    QCOMPARE(reply->message, message);
    QVERIFY(!m_service.command({u"list-prealerts"_s}).out.contains(tracking.toUtf8()));
}

void tst_PrealertaFlow::hugeInvoiceIsRefusedBeforeItIsRead()
{
    QString email;
    const qint64 id = logInNewCustomer(&email);
    QVERIFY(id > 0);
    const QString tracking = u"TBA%1"_s.arg(id);
    const QByteArray body = *JsonRecord::encode(
        prealertOf(id, tracking, TestDocuments::onePage() + QByteArray(50'000'000, ' '),
                   u"application/pdf"_s, u"escaneo.pdf"_s));
    QByteArray cookies;
    for (const QNetworkCookie &cookie :
         NetworkSession::manager().cookieJar()->cookiesForUrl(QUrl(m_service.baseUrl())))
        cookies += cookie.name() + '=' + cookie.value() + "; ";

    // The head says how big the body is; the answer comes before it is read.
    RawClient client(m_service.port());
    QVERIFY(client.isOpen());
    QVERIFY(client.send("POST /api_prealerta.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Content-Type: application/json\r\nCookie: "
                        + cookies + "\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\n\r\n"));
    client.send(QByteArrayView(body).first(1024 * 1024));
    const QByteArray answer = client.readUntilClosed(replyWaitMs);
    QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.left(80).constData());
    const auto reply
        = JsonRecord::decode<StandardResponse>(answer.mid(answer.indexOf("\r\n\r\n") + 4));
    QVERIFY(reply);
    QCOMPARE(reply->status, u"error"_s);
    QCOMPARE(reply->message, u"La solicitud es demasiado grande"_s);
    QVERIFY(!m_service.command({u"list-prealerts"_s}).out.contains(tracking.toUtf8()));
}

QTEST_MAIN(tst_PrealertaFlow)
#include "tst_prealertaflow.moc"
