// Which ways of writing an address are one account and which stay apart.
#include "text/EmailKey.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestEmailKey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneAccount_data();
    void oneAccount();
    void distinctAccounts_data();
    void distinctAccounts();
};

void TestEmailKey::oneAccount_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");

    QTest::newRow("ASCII capitals") << u"Ana@Example.com"_s << u"ana@example.com"_s;
    QTest::newRow("accented capital") << u"ÁNA@example.com"_s << u"ána@example.com"_s;
    QTest::newRow("accent composed or combining")
        << u"\u00e1na@example.com"_s << u"a\u0301na@example.com"_s;
    QTest::newRow("sharp s and SS") << u"STRASSE@example.com"_s << u"straße@example.com"_s;
    QTest::newRow("capital sharp s") << u"STRA\u1E9EE@example.com"_s << u"strasse@example.com"_s;
    QTest::newRow("full-width letters and at")
        << u"\uFF41\uFF4E\uFF41\uFF20\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45.com"_s
        << u"ana@example.com"_s;
    QTest::newRow("white space around") << u"  ana@example.com\t\n"_s << u"ana@example.com"_s;
    QTest::newRow("Greek final sigma") << u"ΟΔΥΣΣΕΥΣ@example.com"_s << u"οδυσσευς@example.com"_s;
    QTest::newRow("domain in capitals with accents") << u"ana@BÜCHER.DE"_s << u"ana@bücher.de"_s;
    QTest::newRow("domain as punycode") << u"ana@xn--bcher-kva.de"_s << u"ana@bücher.de"_s;
    QTest::newRow("at sign in the local part")
        << u"\"A@B\"@Example.com"_s << u"\"a@b\"@example.com"_s;
    QTest::newRow("no at sign at all") << u"ANA"_s << u"ana"_s;
}

void TestEmailKey::oneAccount()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QCOMPARE(EmailKey::of(a), EmailKey::of(b));
    // A key is its own key: a stored key found again gives the same one.
    QCOMPARE(EmailKey::of(EmailKey::of(a)), EmailKey::of(a));
}

void TestEmailKey::distinctAccounts_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");

    QTest::newRow("accent against none") << u"ána@example.com"_s << u"ana@example.com"_s;
    QTest::newRow("tilde against none") << u"muñoz@example.com"_s << u"munoz@example.com"_s;
    QTest::newRow("another letter") << u"ana@example.com"_s << u"ane@example.com"_s;
    QTest::newRow("plus tag") << u"ana+casillero@example.com"_s << u"ana@example.com"_s;
    QTest::newRow("dots in the local part") << u"a.na@example.com"_s << u"ana@example.com"_s;
    QTest::newRow("another domain") << u"ana@example.com"_s << u"ana@example.org"_s;
    QTest::newRow("subdomain") << u"ana@mail.example.com"_s << u"ana@example.com"_s;
    QTest::newRow("sharp s in the domain") << u"ana@straße.de"_s << u"ana@strasse.de"_s;
    QTest::newRow("Cyrillic a against Latin a")
        << u"\u0430na@example.com"_s << u"ana@example.com"_s;
    QTest::newRow("the at sign moved") << u"an@aexample.com"_s << u"ana@example.com"_s;
}

void TestEmailKey::distinctAccounts()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QVERIFY2(EmailKey::of(a) != EmailKey::of(b), qPrintable(EmailKey::of(a)));
}

QTEST_APPLESS_MAIN(TestEmailKey)
#include "tst_emailkey.moc"
