// Customers' names in the scripts they are written in, drawn through Text with the app's own
// font configuration and the system's fonts behind it.
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QRawFont>
#include <QtTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The characters of the runs that came out as glyph 0, the font's "missing" glyph.
int missingGlyphs(const Text &text)
{
    int missing = 0;
    for (const QGlyphRun &run : text.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes())
            missing += glyph == 0 ? 1 : 0;
    }
    return missing;
}

// Whether every letter of the name is drawn by some font of the system.
bool systemCovers(const QString &name)
{
    QList<QRawFont> fonts;
    for (const QString &family : QFontDatabase::families()) {
        QFont font(family);
        font.setPixelSize(17);
        if (const QRawFont raw = QRawFont::fromFont(font); raw.isValid())
            fonts.append(raw);
    }
    const QList<uint> characters = name.toUcs4();
    return std::all_of(characters.begin(), characters.end(), [&](uint c) {
        return QChar::isSpace(char32_t(c))
               || std::any_of(fonts.begin(), fonts.end(),
                              [c](const QRawFont &raw) { return raw.supportsCharacter(c); });
    });
}

} // namespace

class TestScripts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::install(*qApp); }

    // Text shown before the system's fonts arrive is drawn again with them.
    void shownTextGainsSystemFonts()
    {
        Text name(u"李小龍"_s, TextStyle::Headline);
        name.resize(name.sizeHint());
        QVERIFY2(missingGlyphs(name) > 0, "the embedded fonts alone have no Chinese");

        Theme::addSystemFonts();
        if (!systemCovers(name.text()))
            QSKIP("no system font draws Chinese");
        name.resize(name.sizeHint());
        QCOMPARE(missingGlyphs(name), 0);
    }

    void everyScript_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Latin") << u"María de los Ángeles Fernández Núñez"_s;
        QTest::newRow("Cyrillic") << u"Анастасия Петрова"_s;
        QTest::newRow("Greek") << u"Γιώργος Παπαδόπουλος"_s;
        QTest::newRow("Chinese") << u"李小龍"_s;
        QTest::newRow("Japanese") << u"山田 はなこ カタカナ"_s;
        QTest::newRow("Arabic") << u"محمد عبد الله"_s;
        QTest::newRow("Hebrew") << u"דוד לוי"_s;
        QTest::newRow("Devanagari") << u"अनुराग शर्मा"_s;
        QTest::newRow("Thai") << u"สมชาย ใจดี"_s;
        QTest::newRow("emoji") << u"Ana 🇵🇦 😀"_s;
    }

    void everyScript()
    {
        QFETCH(QString, name);
        Theme::addSystemFonts();
        if (!systemCovers(name))
            QSKIP("no font of this system draws the script");
        for (Theme::Weight weight : {Theme::Regular, Theme::Bold}) {
            Text text(name, TextStyle::Headline);
            if (weight == Theme::Bold)
                text.bold();
            text.resize(text.sizeHint());
            QVERIFY(!text.glyphRuns().isEmpty());
            QCOMPARE(missingGlyphs(text), 0);
        }
    }
};

int main(int argc, char *argv[])
{
    // As the app starts: the embedded fonts only, then the system's after the first frame.
    Theme::prepareFonts();
    QApplication app(argc, argv);
    TestScripts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scripts.moc"
