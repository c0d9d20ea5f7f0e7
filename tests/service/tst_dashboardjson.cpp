// The dashboard's direct JSON writer: every text comes back as it went in, and only the
// bytes JSON cannot hold as they are get an escape. The writer tests eight bytes at a time, so
// each kind of byte is tried at every place within and across such blocks.
#include "api/DashboardJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestDashboardJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stringsRoundTripAtEveryOffset_data();
    void stringsRoundTripAtEveryOffset();
};

void TestDashboardJson::stringsRoundTripAtEveryOffset_data()
{
    QTest::addColumn<QByteArray>("byte");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << "a"_ba
                           << "a"_ba;
    QTest::newRow("space") << " "_ba
                           << " "_ba;
    QTest::newRow("quote") << "\""_ba
                           << "\\\""_ba;
    QTest::newRow("backslash") << "\\"_ba
                               << "\\\\"_ba;
    QTest::newRow("line feed") << "\n"_ba
                               << "\\n"_ba;
    QTest::newRow("carriage return") << "\r"_ba
                                     << "\\r"_ba;
    QTest::newRow("tab") << "\t"_ba
                         << "\\t"_ba;
    QTest::newRow("NUL") << QByteArray(1, '\0') << "\\u0000"_ba;
    QTest::newRow("unit separator") << "\x1f"_ba
                                    << "\\u001f"_ba;
    QTest::newRow("DEL, as it is") << "\x7f"_ba
                                   << "\x7f"_ba;
    QTest::newRow("two-byte letter") << "\xc3\xad"_ba
                                     << "\xc3\xad"_ba;
    QTest::newRow("emoji") << "\xf0\x9f\x93\xa6"_ba
                           << "\xf0\x9f\x93\xa6"_ba;
}

void TestDashboardJson::stringsRoundTripAtEveryOffset()
{
    QFETCH(QByteArray, byte);
    QFETCH(QByteArray, written);
    for (int before = 0; before <= 17; ++before) {
        for (const int after : {0, 1, 7, 8, 9}) {
            const QByteArray text = QByteArray(before, 'x') + byte + QByteArray(after, 'y');
            QByteArray out = "["_ba;
            DashboardJson::appendString(out, QByteArrayView(text));
            out += ']';
            const QByteArray expected
                = "[\""_ba + QByteArray(before, 'x') + written + QByteArray(after, 'y') + "\"]";
            QCOMPARE(out, expected);
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(out, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(document.array().at(0).toString(), QString::fromUtf8(text));
        }
    }
}

QTEST_GUILESS_MAIN(TestDashboardJson)
#include "tst_dashboardjson.moc"
