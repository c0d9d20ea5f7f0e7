// Registration trims its fields of Unicode white space and line breaks (White_Space: general
// category Z, tab, U+000A-U+000D and U+0085) with QString::trimmed. This holds that Qt's notion
// of a space is exactly that set, checked against ICU for every code point.
#include <QString>
#include <QTest>

#include <unicode/uchar.h>

using namespace Qt::Literals::StringLiterals;

class TestWhiteSpace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void qtSpacesAreUnicodeWhiteSpace();
    void trimmedRemovesExactlyWhiteSpace();
};

namespace {

bool isWhiteSpaceOrNewline(UChar32 c)
{
    const int category = U_GET_GC_MASK(c);
    return (category & U_GC_Z_MASK) || c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85;
}

} // namespace

void TestWhiteSpace::qtSpacesAreUnicodeWhiteSpace()
{
    int spaces = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const bool unicode = isWhiteSpaceOrNewline(UChar32(c));
        QVERIFY2(bool(u_isUWhiteSpace(UChar32(c))) == unicode, qPrintable(QString::number(c, 16)));
        QVERIFY2(QChar::isSpace(c) == unicode, qPrintable(QString::number(c, 16)));
        spaces += unicode;
    }
    QCOMPARE(spaces, 25);
}

void TestWhiteSpace::trimmedRemovesExactlyWhiteSpace()
{
    for (char16_t c = 1; c != 0; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QString middle = u"a"_s + QChar(c) + u"b"_s;
        const QString padded = QChar(c) + middle + QChar(c);
        const QString expected = u_isUWhiteSpace(c) ? middle : padded;
        QVERIFY2(padded.trimmed() == expected, qPrintable(QString::number(c, 16)));
    }
    // Invisible but not white space: kept.
    QCOMPARE(u"\u200Bx\uFEFF"_s.trimmed(), u"\u200Bx\uFEFF"_s);
    QCOMPARE(u"\u180Ex"_s.trimmed(), u"\u180Ex"_s);
}

QTEST_APPLESS_MAIN(TestWhiteSpace)
#include "tst_whitespace.moc"
