// The password rule by kind of character, and its agreement with the plain unanchored search
// that it stands for, which ICU runs here as the reference.
#include "text/PasswordRule.h"

#include <QRandomGenerator>
#include <QTest>

#include <unicode/regex.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class TestPasswordRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void byKindOfCharacter_data();
    void byKindOfCharacter();
    void agreesWithTheUnanchoredSearch();
    void judgesALongTextInOnePass();
};

void TestPasswordRule::byKindOfCharacter_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("empty") << u""_s << false;
    QTest::newRow("lower case and !") << u"abcdef!"_s << false;
    QTest::newRow("capital, letters, digit") << u"Abcdef1"_s << false;
    QTest::newRow("capital and underscore") << u"A_"_s << true;
    QTest::newRow("capital in the middle, hyphen") << u"abcDef-"_s << true;
    QTest::newRow("only capitals") << u"ABCDEF"_s << false;

    QTest::newRow("n with tilde") << u"Contraseña"_s << false;
    QTest::newRow("A with acute is no capital") << u"Ábcdef!"_s << false;
    QTest::newRow("E with acute, precomposed") << u"Aé"_s << false;
    QTest::newRow("Greek capital omega") << u"Ωabc!"_s << false;
    QTest::newRow("fullwidth capital A") << u"\uFF21bc!"_s << false;
    QTest::newRow("Cyrillic") << u"Aпароль"_s << false;
    QTest::newRow("Cyrillic and !") << u"Aпароль!"_s << true;
    QTest::newRow("Greek") << u"Aκωδικός"_s << false;
    QTest::newRow("Arabic") << u"Aكلمة"_s << false;
    QTest::newRow("Hebrew") << u"Aסיסמה"_s << false;
    QTest::newRow("Han") << u"A密码"_s << false;
    QTest::newRow("Hiragana") << u"Aひらがな"_s << false;
    QTest::newRow("Gothic letter, beyond the BMP") << u"A\U00010330"_s << false;

    QTest::newRow("ASCII digits") << u"A123"_s << false;
    QTest::newRow("Arabic-Indic digits") << u"A١٢٣"_s << false;
    QTest::newRow("Devanagari digits") << u"A०१२"_s << false;
    QTest::newRow("Thai digits") << u"A๑๒๓"_s << false;
    QTest::newRow("fullwidth digits") << u"A\uFF11\uFF12"_s << false;
    QTest::newRow("mathematical digit, beyond the BMP") << u"A\U0001D7D8"_s << false;

    QTest::newRow("Roman numeral, a letter number") << u"A\u216B"_s << false;
    QTest::newRow("superscript two") << u"A²"_s << true;
    QTest::newRow("vulgar fraction one half") << u"A½"_s << true;
    QTest::newRow("circled digit one") << u"A①"_s << true;

    QTest::newRow("combining acute") << u"Ae\u0301"_s << false;
    QTest::newRow("combining tilde alone") << u"A\u0303"_s << false;
    QTest::newRow("enclosing circle") << u"A\u20DD"_s << false;
    QTest::newRow("Devanagari vowel sign") << u"Aक\u093E"_s << false;

    QTest::newRow("undertie") << u"A\u203F"_s << false;
    QTest::newRow("character tie") << u"A\u2040"_s << false;
    QTest::newRow("fullwidth low line") << u"A\uFF3F"_s << false;

    QTest::newRow("dollar") << u"Abc$"_s << true;
    QTest::newRow("euro") << u"Abc€"_s << true;
    QTest::newRow("plus") << u"Abc+"_s << true;
    QTest::newRow("copyright") << u"Abc©"_s << true;
    QTest::newRow("inverted question mark") << u"¿Abc"_s << true;

    QTest::newRow("emoji, beyond the BMP") << u"Abc😀"_s << true;
    QTest::newRow("emoji with skin tone") << u"Abc👍🏽"_s << true;
    QTest::newRow("emoji joined by ZWJ") << u"Abc👨\u200D👩\u200D👧"_s << true;

    QTest::newRow("inner space") << u"Abc def"_s << true;
    QTest::newRow("no-break space") << u"Abc\u00A0def"_s << true;
    QTest::newRow("thin space") << u"Abc\u2009def"_s << true;
    QTest::newRow("ideographic space") << u"Abc\u3000def"_s << true;
    QTest::newRow("tab") << u"Abc\tdef"_s << true;

    QTest::newRow("line break after the capital's line") << u"Ab\ncd"_s << true;
    QTest::newRow("special on the capital's line") << u"Cd!\nab"_s << true;
    QTest::newRow("special only on an earlier line") << u"ab!\nCd"_s << false;
    QTest::newRow("capital on the last line, no special") << u"ab\nC"_s << false;
    QTest::newRow("CR LF, then capital and special") << u"ab\r\nC!"_s << true;
    QTest::newRow("line separator splits too") << u"ab!\u2028Cd"_s << false;
    QTest::newRow("next line splits too") << u"ab!\u0085Cd"_s << false;
}

void TestPasswordRule::byKindOfCharacter()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QCOMPARE(PasswordRule::accepts(password), accepted);
}

void TestPasswordRule::agreesWithTheUnanchoredSearch()
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexPattern> reference(
        icu::RegexPattern::compile(icu::UnicodeString(u"(?=.*[A-Z])(?=.*[\\W_])"), 0, status));
    QVERIFY(U_SUCCESS(status));

    const QStringList pieces = {
        u"A"_s,      u"z"_s,      u"!"_s,      u"_"_s,       u" "_s, u"\n"_s, u"\r"_s, u"\r\n"_s,
        u"\u2028"_s, u"\u0085"_s, u"\u000B"_s, u"e\u0301"_s, u"😀"_s, u"ñ"_s,  u"7"_s,  u"\u203F"_s};
    QRandomGenerator random(20261218);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QString password;
        const int length = random.bounded(9);
        for (int i = 0; i < length; ++i)
            password += pieces.at(random.bounded(int(pieces.size())));
        const icu::UnicodeString text(false, password.utf16(), int32_t(password.size()));
        const std::unique_ptr<icu::RegexMatcher> matcher(reference->matcher(text, status));
        const bool expected = matcher->find(status);
        QVERIFY(U_SUCCESS(status));
        QVERIFY2(PasswordRule::accepts(password) == expected,
                 password.toUtf8().toPercentEncoding().constData());
        accepted += expected;
    }
    // Both answers occur often enough for the comparison to mean something.
    QVERIFY(accepted > 1000);
    QVERIFY(accepted < 19000);
}

void TestPasswordRule::judgesALongTextInOnePass()
{
    // Megabytes, as a pasted field or a posted body may bring. Tried from every position, the
    // search would take hours on this; anchored to line starts it reads the text once.
    QString password(4 << 20, u'a');
    QVERIFY(!PasswordRule::accepts(password));
    password.append(u"A!"_s);
    QVERIFY(PasswordRule::accepts(password));
    password[password.size() / 2] = u'\n';
    QVERIFY(PasswordRule::accepts(password));
}

QTEST_APPLESS_MAIN(TestPasswordRule)
#include "tst_passwordrule.moc"
