#include "views/dashboard/DisplayText.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestDisplayText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offlineNoteSaysHowOldTheDataIs_data();
    void offlineNoteSaysHowOldTheDataIs();
};

void TestDisplayText::offlineNoteSaysHowOldTheDataIs_data()
{
    QTest::addColumn<QDateTime>("receivedAt");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("note");
    const QDateTime now(QDate(2027, 1, 3), QTime(13, 30));
    QTest::newRow("earlier today") << QDateTime(QDate(2027, 1, 3), QTime(0, 5)) << now
                                   << u"Sin conexión · datos de las 00:05"_s;
    QTest::newRow("yesterday, later in the day than now")
        << QDateTime(QDate(2027, 1, 2), QTime(23, 59)) << now
        << u"Sin conexión · datos de ayer a las 23:59"_s;
    QTest::newRow("days ago, across the new year")
        << QDateTime(QDate(2026, 12, 30), QTime(14, 5)) << now
        << u"Sin conexión · datos del 30/12/2026 a las 14:05"_s;
    QTest::newRow("days ago, this year")
        << QDateTime(QDate(2027, 3, 14), QTime(8, 0)) << QDateTime(QDate(2027, 3, 20), QTime(8, 0))
        << u"Sin conexión · datos del 14/03 a las 08:00"_s;
    // A clock set back since: the day is given rather than "today".
    QTest::newRow("after now") << QDateTime(QDate(2027, 1, 4), QTime(10, 0)) << now
                               << u"Sin conexión · datos del 04/01 a las 10:00"_s;
    // Kept in UTC, shown in the device's zone.
    QTest::newRow("kept in UTC") << QDateTime(QDate(2027, 1, 3), QTime(12, 0), Qt::UTC).toUTC()
                                 << now.toUTC()
                                 << u"Sin conexión · datos de las %1"_s.arg(
                                        QDateTime(QDate(2027, 1, 3), QTime(12, 0), Qt::UTC)
                                            .toLocalTime()
                                            .toString(u"HH:mm"_s));
}

void TestDisplayText::offlineNoteSaysHowOldTheDataIs()
{
    QFETCH(QDateTime, receivedAt);
    QFETCH(QDateTime, now);
    QFETCH(QString, note);
    QCOMPARE(DisplayText::offlineNote(receivedAt, now), note);
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_displaytext.moc"
