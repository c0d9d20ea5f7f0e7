// Pre-alerts with their invoices and each package's page: what api_prealerta.php accepts and
// keeps, how receive-package links a pre-alert to its package, the history that the courier's
// commands write, and what api_paquete.php shows of it, to the package's own customer only.
#include "PreviousSchema.h"
#include "ServiceClient.h"
#include "ServiceHarness.h"
#include "TestDocuments.h"
#include "TestImages.h"
#include "security/InvoiceCheck.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QCryptographicHash>
#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>

#include <zlib.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString anaEmail = u"ana@example.com"_s;
const QString betoEmail = u"beto@example.com"_s;
const QString password = u"Clave-Segura1"_s;

QString messageOf(const ServiceClient::Reply &reply)
{
    const auto decoded = JsonRecord::decode<StandardResponse>(reply.body);
    return decoded && decoded->message ? *decoded->message : QString();
}

bool succeeded(const ServiceClient::Reply &reply)
{
    const auto decoded = JsonRecord::decode<StandardResponse>(reply.body);
    return reply.status == 200 && decoded && decoded->status == u"success"_s;
}

PrealertaRequest prealertOf(qint64 userId, const QString &tracking, const QByteArray &invoice = {},
                            const QString &tipo = u"application/pdf"_s,
                            const QString &nombre = u"factura.pdf"_s)
{
    PrealertaRequest request;
    request.user_id = userId;
    request.tracking = tracking;
    request.tienda = u"Tienda en línea"_s;
    request.valor = 49.99;
    request.descripcion = u"Audífonos"_s;
    if (!invoice.isEmpty()) {
        request.factura_nombre = nombre;
        request.factura_tipo = tipo;
        request.factura_base64 = QString::fromLatin1(invoice.toBase64());
    }
    return request;
}

// A one-page PDF whose cross-reference is a stream of size zero bytes, deflated: a few hundred
// kilobytes that a reader inflates in full before it can find any object.
QByteArray inflatingPdf(qint64 size)
{
    QByteArray deflated;
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        return {};
    const QByteArray zeros(1024 * 1024, '\0');
    char out[64 * 1024];
    for (qint64 left = size; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(std::min<qint64>(left, zeros.size()));
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    QByteArray pdf = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                     "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
    const qsizetype xref = pdf.size();
    pdf += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length "
           + QByteArray::number(deflated.size()) + " >>\nstream\n" + deflated
           + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

class TestPrealertas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void invoiceIsChecked_data();
    void invoiceIsChecked();
    void fieldsAreChecked_data();
    void fieldsAreChecked();
    void receivedPackageTakesItsPrealertAndHistory();
    void pendingPrealertIsReplacedUntilThePackageArrives();
    void prealertOfAPackageOnFileIsLinkedAtOnce();
    void quoteStateChangesAreRecorded();
    void otherCustomersPackageIsNotFound();
    void otherCustomersPrealertIsNeverLinked();
    void packageRequestNeedsSessionAndTracking_data();
    void packageRequestNeedsSessionAndTracking();
    void prealertsAreLimitedPerHour();
    void upgradeStartsTheHistoryOfPackagesOnFile();
    void inflatingPdfIsStoppedInItsOwnProcess();

private:
    ServiceClient::Reply send(ServiceClient &client, const PrealertaRequest &request);
    ServiceClient::Reply packageOf(ServiceClient &client, const QString &tracking);
    QList<QList<QVariant>> rows(const QString &sql);

    std::unique_ptr<ServiceHarness> m_service;
    std::unique_ptr<ServiceClient> m_ana;
    std::unique_ptr<ServiceClient> m_beto;
    qint64 m_anaId = 0;
    qint64 m_betoId = 0;
};

void TestPrealertas::initTestCase()
{
    TARNOVELA_REQUIRE_TEST_STORE();
    QStandardPaths::setTestModeEnabled(true);
}

void TestPrealertas::init()
{
    m_service = std::make_unique<ServiceHarness>();
    QVERIFY(m_service->isReady());
    m_ana = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_beto = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_anaId = m_ana->registerCustomer(u"Ana Pérez"_s, anaEmail, password);
    m_betoId = m_beto->registerCustomer(u"Beto Gómez"_s, betoEmail, password);
    QVERIFY(m_anaId > 0 && m_betoId > 0);
}

void TestPrealertas::cleanup()
{
    m_ana.reset();
    m_beto.reset();
    m_service.reset();
}

ServiceClient::Reply TestPrealertas::send(ServiceClient &client, const PrealertaRequest &request)
{
    return client.post(u"api_prealerta.php"_s, *JsonRecord::encode(request));
}

ServiceClient::Reply TestPrealertas::packageOf(ServiceClient &client, const QString &tracking)
{
    return client.get(u"api_paquete.php?tracking="_s
                      + QString::fromLatin1(QUrl::toPercentEncoding(tracking)));
}

QList<QList<QVariant>> TestPrealertas::rows(const QString &sql)
{
    QList<QList<QVariant>> result;
    QSqlQuery query(m_service->db().connection());
    if (!query.exec(sql))
        return result;
    while (query.next()) {
        QList<QVariant> row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        result.append(row);
    }
    return result;
}

void TestPrealertas::invoiceIsChecked_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status"); // 200 when accepted
    QTest::addColumn<QString>("message");

    const QByteArray pdf = TestDocuments::onePage();
    const QString notPdf = u"La factura no es un PDF válido"_s;
    const QString active
        = u"La factura PDF contiene código o archivos adjuntos, que no se admiten"_s;
    QTest::newRow("PDF") << u"application/pdf"_s << pdf << 200 << QString();
    QTest::newRow("PNG") << u"image/png"_s << TestImages::png(QSize(640, 480)) << 200 << QString();
    QTest::newRow("JPEG") << u"image/jpeg"_s << TestImages::jpeg(QSize(640, 480), false) << 200
                          << QString();
    QTest::newRow("PDF header over garbage")
        << u"application/pdf"_s << QByteArray("%PDF-1.7\n") + QByteArray(4096, 'x') << 400
        << notPdf;
    QTest::newRow("PDF cut short")
        << u"application/pdf"_s << pdf.left(pdf.size() / 2) << 400 << notPdf;
    QByteArray wrongOffsets = pdf;
    wrongOffsets.replace("startxref\n", "startxref\n9");
    QTest::newRow("PDF with a broken cross-reference")
        << u"application/pdf"_s << wrongOffsets << 400 << notPdf;
    QTest::newRow("PDF without pages")
        << u"application/pdf"_s
        << TestDocuments::pdf(
               {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})
        << 400 << u"La factura PDF no tiene páginas"_s;
    QTest::newRow("PDF that runs a script on opening")
        << u"application/pdf"_s
        << TestDocuments::onePage("/OpenAction << /S /JavaScript /JS (app.alert(1)) >> ") << 400
        << active;
    QTest::newRow("PDF that launches a program")
        << u"application/pdf"_s
        << TestDocuments::onePage("/OpenAction 6 0 R ", {"<< /S /Launch /F (calc.exe) >>"}) << 400
        << active;
    QTest::newRow("PDF with an embedded file")
        << u"application/pdf"_s
        << TestDocuments::onePage(
               "/Names << /EmbeddedFiles 6 0 R >> ",
               {"<< /Names [(a.exe) 7 0 R] >>", "<< /Type /Filespec /F (a.exe) >>"})
        << 400 << active;
    QTest::newRow("Linux program renamed .pdf")
        << u"application/pdf"_s << TestDocuments::linuxProgram() << 400 << notPdf;
    QTest::newRow("Windows program renamed .png")
        << u"image/png"_s << TestDocuments::windowsProgram() << 400
        << u"La factura no es una imagen PNG válida"_s;
    QTest::newRow("PNG said to be a PDF")
        << u"application/pdf"_s << TestImages::png() << 400 << notPdf;
    QTest::newRow("PDF said to be a JPEG")
        << u"image/jpeg"_s << pdf << 400 << u"La factura no es una imagen JPEG válida"_s;
    QTest::newRow("JPEG said to be a PNG") << u"image/png"_s << TestImages::jpeg(QSize(8, 8), false)
                                           << 400 << u"La factura no es una imagen PNG válida"_s;
    QTest::newRow("truncated PNG") << u"image/png"_s << TestImages::png(QSize(64, 64)).left(60)
                                   << 400 << u"La factura no es una imagen PNG válida"_s;
    QTest::newRow("ZIP archive") << u"application/zip"_s << QByteArray("PK\x03\x04", 4) << 400
                                 << u"La factura debe ser un PDF, JPEG o PNG"_s;
    QTest::newRow("PDF one byte over 10 MiB")
        << u"application/pdf"_s << pdf + QByteArray(10 * 1024 * 1024 + 1 - pdf.size(), ' ') << 413
        << u"La factura pesa más de 10 MB"_s;
    QTest::newRow("image over the photo limit")
        << u"image/png"_s << TestImages::png() + QByteArray(5 * 1024 * 1024, '\0') << 413
        << u"La imagen de la factura pesa más de 5 MB"_s;
}

void TestPrealertas::invoiceIsChecked()
{
    QFETCH(QString, tipo);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, message);

    const auto reply = send(*m_ana, prealertOf(m_anaId, u"1Z999AA10123456784"_s, bytes, tipo,
                                               u"C:\\Compras\\factura marzo.pdf"_s));
    QCOMPARE(reply.status, status);
    if (status != 200) {
        QCOMPARE(messageOf(reply), message);
        QCOMPARE(m_service->count(u"prealertas"_s), 0);
        QCOMPARE(m_service->count(u"facturas"_s), 0);
        return;
    }
    QVERIFY(succeeded(reply));
    // Kept as sent, under its name without the folder.
    const auto stored = rows(u"SELECT nombre, tipo, tamano, contenido FROM facturas"_s);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][0].toString(), u"factura marzo.pdf"_s);
    QCOMPARE(stored[0][1].toString(), tipo);
    QCOMPARE(stored[0][2].toLongLong(), bytes.size());
    QCOMPARE(stored[0][3].toByteArray(), bytes);
}

void TestPrealertas::fieldsAreChecked_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");

    QTest::newRow("empty tracking") << u"tracking"_s << u"   "_s << 422;
    QTest::newRow("tracking with a tab") << u"tracking"_s << u"1Z\t99"_s << 422;
    QTest::newRow("tracking beyond ASCII") << u"tracking"_s << u"1Z·99"_s << 422;
    QTest::newRow("tracking with a line break") << u"tracking"_s << u"1Z\n99"_s << 422;
    QTest::newRow("tracking too long") << u"tracking"_s << QString(65, u'A') << 422;
    QTest::newRow("negative value") << u"valor"_s << u"-1"_s << 422;
    QTest::newRow("description too long") << u"descripcion"_s << QString(1001, u'x') << 422;
    QTest::newRow("invoice without its bytes") << u"factura_base64"_s << QString() << 400;
    QTest::newRow("invoice without its type") << u"factura_tipo"_s << QString() << 400;
    QTest::newRow("invoice name that is only a folder")
        << u"factura_nombre"_s << u"C:\\Compras\\"_s << 400;
    QTest::newRow("invoice name that hides its extension")
        << u"factura_nombre"_s << u"factura\u202Efdp.exe"_s << 400;
    QTest::newRow("invoice not in Base64") << u"factura_base64"_s << u"%%%%"_s << 400;
    QTest::newRow("invoice in Base64 with a line break")
        << u"factura_base64"_s << u"JVBE\nRi0x"_s << 400;
}

void TestPrealertas::fieldsAreChecked()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, status);

    PrealertaRequest request = prealertOf(m_anaId, u"1Z999"_s, TestDocuments::onePage());
    if (field == u"tracking"_s)
        request.tracking = value;
    else if (field == u"valor"_s)
        request.valor = value.toDouble();
    else if (field == u"descripcion"_s)
        request.descripcion = value;
    else if (field == u"factura_nombre"_s)
        request.factura_nombre = value;
    else if (field == u"factura_tipo"_s)
        request.factura_tipo = value;
    else if (field == u"factura_base64"_s)
        request.factura_base64 = value;

    const auto reply = send(*m_ana, request);
    QCOMPARE(reply.status, status);
    QVERIFY(!messageOf(reply).isEmpty());
    QCOMPARE(m_service->count(u"prealertas"_s), 0);
}

void TestPrealertas::receivedPackageTakesItsPrealertAndHistory()
{
    // Typed as the customer reads it off the shop's page; scanned in the warehouse without the
    // spaces and in capitals.
    const QByteArray pdf = TestDocuments::onePage();
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"1z 999 aa1"_s, pdf))));
    QCOMPARE(packageOf(*m_ana, u"1Z999AA1"_s).status, 404); // not here yet

    bool ok = false;
    auto listed = m_service->db().allPrealerts(&ok);
    QVERIFY(ok);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].email, anaEmail);
    QCOMPARE(listed[0].tracking, u"1Z999AA1"_s);
    QVERIFY(!listed[0].recibido);
    QCOMPARE(listed[0].facturaNombre, u"factura.pdf"_s);
    QCOMPARE(listed[0].facturaBytes, pdf.size());

    bool prealerted = false;
    QCOMPARE(m_service->db().receivePackage(anaEmail, u"1Z999AA1"_s, u"Audífonos"_s, u"recibido"_s,
                                            QDate::currentDate().toString(Qt::ISODate),
                                            &prealerted),
             ServiceDatabase::Outcome::Ok);
    QVERIFY(prealerted);
    listed = m_service->db().allPrealerts(&ok);
    QVERIFY(listed[0].recibido);
    ServiceDatabase::StoredInvoice invoice;
    QCOMPARE(m_service->db().invoice(listed[0].id, &invoice), ServiceDatabase::Outcome::Ok);
    QCOMPARE(invoice.factura.contenido, pdf);
    QCOMPARE(invoice.sha256, QCryptographicHash::hash(pdf, QCryptographicHash::Sha256));

    QCOMPARE(m_service->db().setPackageState(u"1Z999AA1"_s, u"en tránsito"_s),
             ServiceDatabase::Outcome::Ok);
    // The same state again is no change: nothing more in the history.
    QCOMPARE(m_service->db().setPackageState(u"1Z999AA1"_s, u"en tránsito"_s),
             ServiceDatabase::Outcome::Ok);
    QCOMPARE(m_service->db().setPackageState(u"NADIE"_s, u"en tránsito"_s),
             ServiceDatabase::Outcome::NotFound);

    const auto reply = packageOf(*m_ana, u"1Z999AA1"_s);
    QCOMPARE(reply.status, 200);
    const auto page = JsonRecord::decode<PaqueteResponse>(reply.body);
    QVERIFY(page);
    QCOMPARE(page->status, u"success"_s);
    QCOMPARE(page->tracking, u"1Z999AA1"_s);
    QCOMPARE(page->descripcion, u"Audífonos"_s);
    QCOMPARE(page->estado, u"en tránsito"_s);
    QCOMPARE(page->prealerta, true);
    QCOMPARE(page->factura, true);
    QCOMPARE(page->factura_nombre, u"factura.pdf"_s);
    QVERIFY(page->historial);
    QCOMPARE(page->historial->size(), 2);
    QCOMPARE(page->historial->at(0).estado, u"en tránsito"_s);
    QCOMPARE(page->historial->at(1).estado, u"recibido"_s);
    const QRegularExpression utc(u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"_s);
    for (const auto &movimiento : *page->historial) {
        QVERIFY2(utc.match(*movimiento.fecha).hasMatch(), qPrintable(*movimiento.fecha));
        const QDateTime at = QDateTime::fromString(*movimiento.fecha, Qt::ISODate);
        QVERIFY(qAbs(at.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    }

    // Once the package is in, its pre-alert stays as it was.
    const auto late = send(*m_ana, prealertOf(m_anaId, u"1Z999AA1"_s));
    QCOMPARE(late.status, 409);
    QCOMPARE(m_service->count(u"facturas"_s), 1);
}

void TestPrealertas::pendingPrealertIsReplacedUntilThePackageArrives()
{
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"TBA123"_s, TestDocuments::onePage()))));
    PrealertaRequest second = prealertOf(m_anaId, u"tba123"_s);
    second.tienda = u"Otra tienda"_s;
    QVERIFY(succeeded(send(*m_ana, second)));
    QCOMPARE(m_service->count(u"prealertas"_s), 1);
    // The second came without invoice: the first one's is gone with it.
    QCOMPARE(m_service->count(u"facturas"_s), 0);
    QCOMPARE(rows(u"SELECT tienda FROM prealertas"_s).value(0).value(0).toString(),
             u"Otra tienda"_s);

    // A package received on an earlier day starts its history at noon UTC of that day.
    QCOMPARE(m_service->db().receivePackage(anaEmail, u"TBA123"_s, u"Libro"_s, u"recibido"_s,
                                            u"2026-03-14"_s),
             ServiceDatabase::Outcome::Ok);
    const auto page = JsonRecord::decode<PaqueteResponse>(packageOf(*m_ana, u"TBA123"_s).body);
    QVERIFY(page && page->historial && page->historial->size() == 1);
    QCOMPARE(page->historial->at(0).fecha, u"2026-03-14T12:00:00Z"_s);
    QCOMPARE(page->prealerta, true);
    QCOMPARE(page->factura, false);
    QVERIFY(!page->factura_nombre);
}

void TestPrealertas::prealertOfAPackageOnFileIsLinkedAtOnce()
{
    QCOMPARE(m_service->db().receivePackage(anaEmail, u"1Z 555"_s, u"Zapatos"_s, u"recibido"_s,
                                            u"2026-03-14"_s),
             ServiceDatabase::Outcome::Ok);
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"1z555"_s, TestImages::png(),
                                              u"image/png"_s, u"recibo.png"_s))));
    const auto page = JsonRecord::decode<PaqueteResponse>(packageOf(*m_ana, u"1Z 555"_s).body);
    QVERIFY(page);
    QCOMPARE(page->prealerta, true);
    QCOMPARE(page->factura_nombre, u"recibo.png"_s);
}

void TestPrealertas::quoteStateChangesAreRecorded()
{
    ServiceDatabase::Quote quote;
    quote.tipo = u"aereo"_s;
    quote.descripcion = u"Caja"_s;
    const auto id = m_service->db().addQuote(m_anaId, quote);
    QVERIFY(id);
    QCOMPARE(m_service->db().setQuoteState(*id, u"cotizada"_s), ServiceDatabase::Outcome::Ok);
    QCOMPARE(m_service->db().setQuoteState(*id, u"cotizada"_s), ServiceDatabase::Outcome::Ok);
    QCOMPARE(m_service->db().setQuoteState(*id + 100, u"cotizada"_s),
             ServiceDatabase::Outcome::NotFound);
    const auto history
        = rows(u"SELECT cliente_id, cotizacion_id, paquete_id IS NULL, estado FROM movimientos"_s);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0][0].toLongLong(), m_anaId);
    QCOMPARE(history[0][1].toLongLong(), *id);
    QVERIFY(history[0][2].toBool());
    QCOMPARE(history[0][3].toString(), u"cotizada"_s);
}

void TestPrealertas::otherCustomersPackageIsNotFound()
{
    QCOMPARE(m_service->db().receivePackage(betoEmail, u"BETO-1"_s, u"Guitarra"_s, u"recibido"_s,
                                            u"2026-01-02"_s),
             ServiceDatabase::Outcome::Ok);
    QCOMPARE(packageOf(*m_beto, u"BETO-1"_s).status, 200);

    const auto theirs = packageOf(*m_ana, u"BETO-1"_s);
    const auto nobodys = packageOf(*m_ana, u"NADIE-1"_s);
    QCOMPARE(theirs.status, 404);
    // Nothing tells another customer's package from none at all.
    QCOMPARE(theirs.body, nobodys.body);
    QVERIFY(!theirs.body.contains("Guitarra"));
    // Nor does a query that tries to widen the match.
    QCOMPARE(packageOf(*m_ana, u"BETO-1' OR '1'='1"_s).status, 404);
    QCOMPARE(packageOf(*m_ana, u"%"_s).status, 404);
}

void TestPrealertas::otherCustomersPrealertIsNeverLinked()
{
    // Ana pre-alerts a number that turns out to be Beto's package: her invoice is not attached
    // to it, and Beto's page says nothing of her.
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"BETO-2"_s, TestDocuments::onePage()))));
    bool prealerted = true;
    QCOMPARE(m_service->db().receivePackage(betoEmail, u"BETO-2"_s, u"Amplificador"_s,
                                            u"recibido"_s, u"2026-01-02"_s, &prealerted),
             ServiceDatabase::Outcome::Ok);
    QVERIFY(!prealerted);
    const auto page = JsonRecord::decode<PaqueteResponse>(packageOf(*m_beto, u"BETO-2"_s).body);
    QVERIFY(page);
    QCOMPARE(page->prealerta, false);
    QCOMPARE(page->factura, false);
    QCOMPARE(packageOf(*m_ana, u"BETO-2"_s).status, 404);

    // Nor does a pre-alert sent in another customer's name get in.
    const auto forged = send(*m_ana, prealertOf(m_betoId, u"BETO-3"_s, TestDocuments::onePage()));
    QCOMPARE(forged.status, 403);
    QCOMPARE(m_service->count(u"prealertas"_s), 1);
}

void TestPrealertas::packageRequestNeedsSessionAndTracking_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("no session") << false << u"?tracking=ANA-1"_s << 401;
    QTest::newRow("no tracking") << true << QString() << 400;
    QTest::newRow("empty tracking") << true << u"?tracking="_s << 400;
    QTest::newRow("blank tracking") << true << u"?tracking=%20%20"_s << 400;
    QTest::newRow("two tracking numbers") << true << u"?tracking=ANA-1&tracking=ANA-1"_s << 400;
    QTest::newRow("own package") << true << u"?tracking=ANA-1"_s << 200;
    QTest::newRow("own package, percent-encoded") << true << u"?tracking=%41NA-1"_s << 200;
}

void TestPrealertas::packageRequestNeedsSessionAndTracking()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, query);
    QFETCH(int, status);
    QCOMPARE(m_service->db().receivePackage(anaEmail, u"ANA-1"_s, u"Caja"_s, u"recibido"_s,
                                            u"2026-01-02"_s),
             ServiceDatabase::Outcome::Ok);
    ServiceClient anonymous(m_service->baseUrl());
    const auto reply = (signedIn ? *m_ana : anonymous).get(u"api_paquete.php"_s + query);
    QCOMPARE(reply.status, status);
    const auto decoded = JsonRecord::decode<PaqueteResponse>(reply.body);
    QVERIFY(decoded);
    QCOMPARE(decoded->status, status == 200 ? u"success"_s : u"error"_s);
    QCOMPARE(decoded->descripcion.has_value(), status == 200);
}

void TestPrealertas::prealertsAreLimitedPerHour()
{
    cleanup();
    m_service = std::make_unique<ServiceHarness>(
        crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, HttpServer::Limits{},
        [](ServiceConfig &config) { config.prealertsPerHour = 3; });
    QVERIFY(m_service->isReady());
    m_ana = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_beto = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_anaId = m_ana->registerCustomer(u"Ana Pérez"_s, anaEmail, password);
    m_betoId = m_beto->registerCustomer(u"Beto Gómez"_s, betoEmail, password);

    // Refused invoices count too: the checks are what the limit spares.
    QCOMPARE(send(*m_ana, prealertOf(m_anaId, u"A1"_s, TestDocuments::linuxProgram())).status, 400);
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"A2"_s))));
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"A3"_s))));
    const auto over = send(*m_ana, prealertOf(m_anaId, u"A4"_s, TestDocuments::onePage()));
    QCOMPARE(over.status, 429);
    QVERIFY(!messageOf(over).isEmpty());
    // Another customer has a count of their own.
    QVERIFY(succeeded(send(*m_beto, prealertOf(m_betoId, u"B1"_s))));

    m_service->advanceClock(61min);
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"A4"_s))));
    QCOMPARE(m_service->count(u"prealertas"_s), 4);
}

void TestPrealertas::upgradeStartsTheHistoryOfPackagesOnFile()
{
    cleanup();
    TestStore store;
    QVERIFY2(store.isValid(), store.failure());
    {
        // A store as the step before this one left it, with packages on file.
        ServiceDatabase db;
        QVERIFY2(db.open(store.location()), qPrintable(db.error()));
        qint64 id = 0;
        QCOMPARE(db.createCustomer({u"Ana"_s, anaEmail, "x", u"Calle 1"_s, u"Panamá"_s}, &id),
                 ServiceDatabase::Outcome::Ok);
        QString failed;
        QVERIFY2(PreviousSchema::undoEmailKeys(db.connection(), store.isPostgres(), &failed),
                 qPrintable(failed));
        QSqlQuery query(db.connection());
        for (const QString &sql :
             {u"DROP TABLE facturas"_s, u"DROP TABLE prealertas"_s, u"DROP TABLE movimientos"_s,
              store.isPostgres() ? u"DELETE FROM migraciones WHERE version = 8"_s
                                 : u"PRAGMA user_version = 7"_s}) {
            QVERIFY2(query.exec(sql), qPrintable(sql));
        }
        for (const auto &[tracking, fecha] : {std::pair{u"OLD-1"_s, u"2025-12-01"_s},
                                              std::pair{u"OLD-2"_s, u"no es una fecha"_s}}) {
            query.prepare(u"INSERT INTO paquetes (cliente_id, tracking, descripcion, estado, "
                          "fecha_recibido) VALUES (?, ?, 'Caja', 'en aduana', ?)"_s);
            query.addBindValue(id);
            query.addBindValue(tracking);
            query.addBindValue(fecha);
            QVERIFY(query.exec());
        }
        db.connection().close();
    }
    ServiceDatabase db;
    QVERIFY2(db.open(store.location()), qPrintable(db.error()));
    QCOMPARE(db.userVersion(), ServiceDatabase::schemaVersion);
    const auto id = db.customerByEmail(anaEmail)->id;
    ServiceDatabase::PackageDetail detail;
    QCOMPARE(db.packageDetail(id, u"OLD-1"_s, &detail), ServiceDatabase::Outcome::Ok);
    QCOMPARE(detail.historial.size(), 1);
    QCOMPARE(detail.historial[0].estado, u"en aduana"_s);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(detail.historial[0].at, Qt::UTC),
             QDateTime(QDate(2025, 12, 1), QTime(12, 0), Qt::UTC));
    // A date that does not read as one leaves the history empty rather than the upgrade undone.
    ServiceDatabase::PackageDetail odd;
    QCOMPARE(db.packageDetail(id, u"OLD-2"_s, &odd), ServiceDatabase::Outcome::Ok);
    QVERIFY(odd.historial.isEmpty());
}

void TestPrealertas::inflatingPdfIsStoppedInItsOwnProcess()
{
    if (!InvoiceCheck::memoryBounded())
        QSKIP("under an address sanitizer the parse has no memory cap");
    cleanup();
    m_service = std::make_unique<ServiceHarness>(
        crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, HttpServer::Limits{},
        [](ServiceConfig &config) { config.invoiceLimits.memoryBytes = 64 * 1024 * 1024; });
    QVERIFY(m_service->isReady());
    m_ana = std::make_unique<ServiceClient>(m_service->baseUrl());
    m_anaId = m_ana->registerCustomer(u"Ana Pérez"_s, anaEmail, password);

    // Four times what the parse may use: refused as too much to check, not as malformed, so
    // the parse did run out of room, and in its child: the service answers on.
    const QByteArray bomb = inflatingPdf(256 * 1024 * 1024);
    QVERIFY(bomb.size() < 1024 * 1024);
    const auto reply = send(*m_ana, prealertOf(m_anaId, u"1Z999"_s, bomb));
    QCOMPARE(reply.status, 400);
    QCOMPARE(messageOf(reply), u"La factura PDF es demasiado compleja para revisarla"_s);
    QCOMPARE(m_service->count(u"prealertas"_s), 0);
    QVERIFY(succeeded(send(*m_ana, prealertOf(m_anaId, u"1Z999"_s, TestDocuments::onePage()))));
}

QTEST_GUILESS_MAIN(TestPrealertas)
#include "tst_prealertas.moc"
