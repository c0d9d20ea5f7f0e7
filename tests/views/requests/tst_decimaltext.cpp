// The quote form's reading of weight and value: strtod in the C locale over the whole text, the
// same in every process locale, 0 for anything that does not convert whole.
#include "ProcessLocale.h"
#include "views/requests/DecimalText.h"

#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

class TestDecimalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ProcessLocale::prepare({"de_DE.UTF-8"_ba, "es_PA.UTF-8"_ba}); }
    void cleanup() { ProcessLocale::restore(); }

    void readsAsTheCLocaleDoes_data();
    void readsAsTheCLocaleDoes();
};

void TestDecimalText::readsAsTheCLocaleDoes_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char *name;
        QString text;
        double expected;
    } cases[] = {
        {"decimal point", u"2.5"_s, 2.5},
        {"integer", u"100"_s, 100},
        {"signs and bare fractions", u"+.5"_s, 0.5},
        {"negative", u"-3.25"_s, -3.25},
        {"trailing point", u"5."_s, 5},
        {"exponent", u"1e3"_s, 1000},
        {"negative exponent", u"25E-1"_s, 2.5},
        {"hexadecimal float", u"0x1.8p1"_s, 3},
        {"hexadecimal integer", u"0X10"_s, 16},
        {"infinity", u"inf"_s, inf},
        {"long infinity, any case", u"-InFiNiTy"_s, -inf},
        {"not a number", u"nan"_s, nan},
        {"not a number with payload", u"NAN(123)"_s, nan},
        {"out of range", u"1e400"_s, inf},
        {"empty", u""_s, 0},
        {"decimal comma", u"2,5"_s, 0},
        {"digit grouping", u"1,000.5"_s, 0},
        {"leading blank", u" 2.5"_s, 0},
        {"leading tab", u"\t2.5"_s, 0},
        {"leading line feed", u"\n2.5"_s, 0},
        {"trailing blank", u"2.5 "_s, 0},
        {"trailing no-break space", u"2.5\u00A0"_s, 0},
        {"unit after the number", u"2.5lbs"_s, 0},
        {"only a sign", u"-"_s, 0},
        {"only a point", u"."_s, 0},
        {"hex prefix alone", u"0x"_s, 0},
        {"embedded NUL", u"2\0005"_s, 0},
        {"Arabic-Indic digits", u"٢٫٥"_s, 0},
        {"full-width digits", u"２.５"_s, 0},
        {"underscore grouping", u"1_000"_s, 0},
    };
    // es_PA writes a decimal point like C; de_DE a decimal comma.
    for (const QByteArray &locale : {"C"_ba, "de_DE.UTF-8"_ba, "es_PA.UTF-8"_ba}) {
        for (const auto &row : cases)
            QTest::addRow("%s: %s", locale.constData(), row.name)
                << locale << row.text << row.expected;
    }
}

void TestDecimalText::readsAsTheCLocaleDoes()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, text);
    QFETCH(double, expected);

    if (!ProcessLocale::use(locale))
        QSKIP(qPrintable(
            u"the locale %1 cannot be made on this machine"_s.arg(QString::fromLatin1(locale))));
    if (locale.startsWith("de_DE"))
        QCOMPARE(std::localeconv()->decimal_point, ",");

    const double value = DecimalText::toDouble(text);
    if (std::isnan(expected))
        QVERIFY2(std::isnan(value), qPrintable(QString::number(value)));
    else
        QCOMPARE(value, expected);
}

QTEST_GUILESS_MAIN(TestDecimalText)
#include "tst_decimaltext.moc"
