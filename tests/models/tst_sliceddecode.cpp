// The dashboard reply decoded in slices: the same record as the one-pass decoder on every body
// of the fuzzer's corpus and on long generated replies, cut at every few values; a body that
// fails part-way fails once, wherever the fault is; a decoding given up part-way frees what it
// had read.
#include "models/Responses.h"
#include "models/SlicedDecode.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// A deadline that has passed: every call reads only until the decoder first looks at the clock.
Clock::time_point passed()
{
    return Clock::now() - std::chrono::seconds(1);
}

struct Sliced
{
    std::optional<DashboardResponse> record;
    int slices = 0;
};

// Decodes the body in the shortest slices there are.
Sliced decodeInSlices(const QByteArray &body)
{
    JsonRecord::SlicedDecode<DashboardResponse> decoding(body);
    Sliced result;
    do
        ++result.slices;
    while (!decoding.readUntil(passed()));
    result.record = decoding.take();
    return result;
}

// A dashboard reply of n packages and quotes, with what the service may add: texts that repeat
// and texts that do not, escapes, nulls, absent fields and keys the app does not know.
QByteArray dashboard(int n, const QByteArray &tail = {})
{
    QByteArray json = R"({"status":"success","extra":{"a":[1,2,{"b":null}]},"paquetes":[)";
    for (int i = 0; i < n; ++i) {
        if (i)
            json += ',';
        // Escaped quotes and an escaped letter in the description.
        json += "{\"tracking\":\"TRK" + QByteArray::number(i) + "\",\"descripcion\":\"Caja \\\""
                + QByteArray::number(i * 7) + "\\\" \\u00e1\"";
        json += i % 5 ? R"(,"estado":"en tránsito")" : R"(,"estado":null)";
        if (i % 3)
            json += R"(,"fecha_recibido":"2026-03-14","peso":2.5)";
        json += '}';
    }
    json += R"(],"avatar":null,"cotizaciones":[)";
    for (int i = 0; i < n / 10; ++i) {
        if (i)
            json += ',';
        json += R"({"origen":"Miami, USA","descripcion":"Cotización )" + QByteArray::number(i)
                + R"(","estado":"pendiente"})";
    }
    return json + "]" + tail + "}";
}

// The record as text, so that two records compare field by field.
QByteArray text(const std::optional<DashboardResponse> &record)
{
    return record ? JsonRecord::encode(*record).value_or("unencodable") : "nothing";
}

} // namespace

class TestSlicedDecode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameRecordAsOnePass_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("sliced"); // whether it takes more than one slice

        for (const QString &folder : {u"corpus"_s, u"regressions"_s}) {
            const QDir dir(QLatin1StringView(TARNOVELA_FUZZ_DIR) + u'/' + folder);
            for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
                QFile file(info.absoluteFilePath());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QByteArray body = file.readAll();
                QTest::addRow("%s/%s", qPrintable(folder), qPrintable(info.fileName()))
                    << body << JsonRecord::decode<DashboardResponse>(body).has_value() << false;
            }
        }

        const QByteArray big = dashboard(20'000);
        QTest::newRow("20,000 packages") << big << true << true;
        QTest::newRow("one package") << dashboard(1) << true << false;
        QTest::newRow("lists given twice, the last counts")
            << dashboard(300, R"(,"paquetes":[{"tracking":"X"}],"cotizaciones":null)") << true
            << true;
        QTest::newRow("a list of the wrong type replaced by a later one")
            << "{\"paquetes\":7," + dashboard(300).mid(1) << true << true;
        QTest::newRow("a list replaced by a value of the wrong type")
            << dashboard(300, R"(,"paquetes":"none")") << false << true;
        QTest::newRow("many unlisted keys")
            << "{" + QByteArray(R"("k":[1],)").repeated(5000) + R"("paquetes":[]})" << true << true;

        // Faults part-way through a long reply.
        const qsizetype middle = big.indexOf("TRK10000");
        QByteArray wrongType = big;
        wrongType.replace(middle - 1, 10, "12345678");
        QTest::newRow("a number for a tracking part-way") << wrongType << false << true;
        QByteArray notJson = big;
        notJson.replace(middle - 2, 1, ";");
        QTest::newRow("not JSON part-way") << notJson << false << true;
        QByteArray nullElement = big;
        nullElement.replace(big.indexOf("{", middle - 20), 1, "null,{");
        QTest::newRow("a null package part-way") << nullElement << false << true;
        QTest::newRow("cut off part-way") << big.left(big.size() / 2) << false << false;
        QTest::newRow("something after the object") << big + "{}" << false << true;
        QByteArray badUtf8 = big;
        badUtf8[middle + 2] = char(0xff);
        QTest::newRow("invalid UTF-8 part-way") << badUtf8 << false << false;
    }
    void sameRecordAsOnePass()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(bool, sliced);
        const std::optional<DashboardResponse> whole = JsonRecord::decode<DashboardResponse>(body);
        QCOMPARE(whole.has_value(), decodes);
        const Sliced inSlices = decodeInSlices(body);
        QCOMPARE(text(inSlices.record), text(whole));
        if (sliced)
            QVERIFY2(inSlices.slices > 10, qPrintable(QString::number(inSlices.slices)));
    }

    // A finished decoding answers once; asking again gives nothing, and so does reading on.
    void finishesOnce()
    {
        JsonRecord::SlicedDecode<DashboardResponse> decoding(dashboard(50));
        while (!decoding.readUntil(passed())) {
        }
        QVERIFY(decoding.take());
        QVERIFY(decoding.readUntil(passed()));
        QVERIFY(!decoding.take());

        JsonRecord::SlicedDecode<DashboardResponse> failed("{\"paquetes\":[{]}"_ba);
        QVERIFY(decoding.readUntil(Clock::time_point::max()));
        QVERIFY(failed.readUntil(Clock::time_point::max()));
        QVERIFY(!failed.take());
        QVERIFY(!failed.take());
    }

    // Given up part-way, before it began, or after its record was taken: what it read is
    // freed a slice at a time (the sanitizers see what is left or freed twice).
    void discardsWhatItRead_data()
    {
        QTest::addColumn<int>("slicesRead");
        QTest::newRow("before the first slice") << 0;
        QTest::newRow("in the packages") << 200;
        QTest::newRow("in the quotes") << 1350;
        QTest::newRow("after the end") << 100'000;
    }
    void discardsWhatItRead()
    {
        QFETCH(int, slicesRead);
        JsonRecord::SlicedDecode<DashboardResponse> decoding(dashboard(20'000));
        for (int i = 0; i < slicesRead && !decoding.readUntil(passed()); ++i) {
        }
        int slices = 1;
        while (!decoding.discardUntil(passed()))
            ++slices;
        if (slicesRead == 200)
            QVERIFY(slices > 1);
        QVERIFY(decoding.discardUntil(passed()));
    }

    // Decodings in flight at once do not disturb one another: each has its own parser while
    // the thread's spare one is taken.
    void interleaved()
    {
        const QByteArray first = dashboard(3000);
        const QByteArray second = dashboard(2000, R"(,"status":"second")");
        JsonRecord::SlicedDecode<DashboardResponse> a(first);
        JsonRecord::SlicedDecode<DashboardResponse> b(second);
        bool aDone = false;
        bool bDone = false;
        while (!aDone || !bDone) {
            aDone = aDone || a.readUntil(passed());
            bDone = bDone || b.readUntil(passed());
            // A one-pass decode in between, as a form's reply would be.
            QVERIFY(JsonRecord::decode<StandardResponse>(R"({"status":"ok"})"));
        }
        QCOMPARE(text(a.take()), text(JsonRecord::decode<DashboardResponse>(first)));
        QCOMPARE(text(b.take()), text(JsonRecord::decode<DashboardResponse>(second)));
    }
};

QTEST_APPLESS_MAIN(TestSlicedDecode)
#include "tst_sliceddecode.moc"
