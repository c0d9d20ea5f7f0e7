// The kept dashboard's file: what one run keeps the next one reads, a damaged, foreign or
// strange file is never shown and is removed, and only its own customer's file survives a
// change of customer.
#include "core/KeptDashboard.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 customer = 7;

ReceivedDashboard sample()
{
    DashboardResponse reply;
    reply.status = u"success"_s;
    DashboardResponse::Paquete paquete;
    paquete.tracking = u"1Z999AA10123456784"_s;
    paquete.descripcion = u"Zapatos deportivos"_s;
    paquete.estado = u"en tránsito"_s;
    DashboardResponse::Paquete bare; // every field absent
    reply.paquetes = QList{paquete, bare};
    DashboardResponse::Cotizacion cotizacion;
    cotizacion.origen = u"Miami, USA"_s;
    reply.cotizaciones = QList{cotizacion};
    return {reply, QDateTime(QDate(2026, 3, 2), QTime(14, 5, 30, 250), Qt::UTC)};
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

class TestKeptDashboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(u"dashboard.json"_s);
    }

    void whatOneRunKeepsTheNextReads()
    {
        {
            KeptDashboard first(m_path);
            first.keep(customer, sample());
        }
        KeptDashboard next(m_path);
        const std::optional<ReceivedDashboard> read = next.read(customer);
        QVERIFY(read);
        QCOMPARE(read->receivedAt, sample().receivedAt);
        QCOMPARE(read->reply.status, u"success"_s);
        QCOMPARE(read->reply.paquetes->size(), 2);
        const DashboardResponse::Paquete &paquete = read->reply.paquetes->at(0);
        QCOMPARE(paquete.tracking, u"1Z999AA10123456784"_s);
        QCOMPARE(paquete.estado, u"en tránsito"_s);
        QVERIFY(!paquete.fecha_recibido);
        QVERIFY(!read->reply.paquetes->at(1).tracking);
        QCOMPARE(read->reply.cotizaciones->at(0).origen, u"Miami, USA"_s);
        next.waitForWrites();
        QVERIFY(QFile::exists(m_path));
    }

    void aFileNotToShowIsRemoved_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("shown");
        const QByteArray dashboard = R"("dashboard":{"status":"success","paquetes":[]})";
        QTest::newRow("the customer's own")
            << R"({"user_id":7,"recibido":1,)" + dashboard + "}" << true;
        QTest::newRow("another customer's")
            << R"({"user_id":8,"recibido":1,)" + dashboard + "}" << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("not JSON") << QByteArray("\x89PNG\r\n") << false;
        QTest::newRow("cut short")
            << (R"({"user_id":7,"recibido":1,)" + dashboard + "}").chopped(8) << false;
        QTest::newRow("an array") << "[" + dashboard + "]" << false;
        QTest::newRow("no dashboard") << R"({"user_id":7,"recibido":1})"_ba << false;
        QTest::newRow("no time") << R"({"user_id":7,)" + dashboard + "}" << false;
        QTest::newRow("the id as text")
            << R"({"user_id":"7","recibido":1,)" + dashboard + "}" << false;
        QTest::newRow("a dashboard of another shape")
            << R"({"user_id":7,"recibido":1,"dashboard":{"paquetes":{}}})"_ba << false;
        QTest::newRow("more after the object")
            << R"({"user_id":7,"recibido":1,)" + dashboard + "}{}" << false;
    }
    void aFileNotToShowIsRemoved()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, shown);
        QVERIFY(writeFile(m_path, contents));
        KeptDashboard kept(m_path);
        QCOMPARE(kept.read(customer).has_value(), shown);
        kept.waitForWrites();
        QCOMPARE(QFile::exists(m_path), shown);
    }

    void onlyItsCustomerKeepsTheFile_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the same customer again") << customer << true;
        QTest::newRow("another customer") << customer + 1 << false;
        QTest::newRow("nobody") << qint64(0) << false;
    }
    void onlyItsCustomerKeepsTheFile()
    {
        QFETCH(qint64, userId);
        QFETCH(bool, kept);
        KeptDashboard store(m_path);
        store.keep(customer, sample());
        store.keepOnlyFor(userId);
        store.waitForWrites();
        QCOMPARE(QFile::exists(m_path), kept);
        QCOMPARE(KeptDashboard(m_path).read(customer).has_value(), kept);

        // Keeping again after a removal writes the file anew, in the order asked.
        store.keep(customer, sample());
        store.waitForWrites();
        QVERIFY(QFile::exists(m_path));
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestKeptDashboard)
#include "tst_keptdashboard.moc"
