#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPalette>
#include <QPointer>
#include <QResource>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

#include <fontconfig/fontconfig.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString textFamily = u"Inter"_s;
const QString emojiFamily = u"Noto Color Emoji"_s;

void addEmbeddedFonts()
{
    for (const QString &file : {u":/fonts/Inter-Regular.otf"_s, u":/fonts/Inter-SemiBold.otf"_s,
                                u":/fonts/Inter-Bold.otf"_s, u":/fonts/NotoColorEmoji.ttf"_s}) {
        // An uncompressed resource is handed over in place: copying the 10 MB emoji font
        // out of the binary would cost more than the rest of the start-up.
        const QResource resource(file);
        if (resource.compressionAlgorithm() == QResource::NoCompression && resource.data()) {
            QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
        } else {
            QFontDatabase::addApplicationFont(file);
        }
    }
}

void loadFonts()
{
    static const bool loaded = [] {
        addEmbeddedFonts();
        return true;
    }();
    Q_UNUSED(loaded);
}

bool systemFontsAdded = false;

// Waits for a window's first paint, then adds the system's fonts.
class FirstPaintWatch : public QObject
{
public:
    static constexpr std::chrono::milliseconds settleTime{100};

    explicit FirstPaintWatch(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // A moment later, so that the first frame, children and all, is on screen first.
            QTimer::singleShot(settleTime, this, [this] {
                Theme::addSystemFonts();
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

namespace Theme {

void prepareFonts()
{
    // What Debian's stock configuration sets for every font (10-yes-antialias.conf,
    // 10-hinting-slight.conf, 11-lcdfilter-default.conf), and no font folder: the embedded
    // fonts are added by install().
    static const char configuration[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="pattern">
    <edit name="antialias" mode="append"><bool>true</bool></edit>
    <edit name="hintstyle" mode="append"><const>hintslight</const></edit>
    <edit name="lcdfilter" mode="append"><const>lcddefault</const></edit>
  </match>
</fontconfig>
)";
    FcConfig *config = FcConfigCreate();
    if (!config)
        return;
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(configuration),
                                       FcTrue))
        FcConfigSetCurrent(config);
    // The current configuration holds a reference of its own.
    FcConfigDestroy(config);
}

void addSystemFonts()
{
    if (systemFontsAdded || !qApp)
        return;
    systemFontsAdded = true;
    // The system's configuration with its font cache, as any other program on the desktop sees
    // it; the fonts themselves are only opened when a character needs one of them. The
    // system's own copies of the embedded families are left out, so that text keeps the
    // embedded files (already in memory) whatever version the system has.
    FcConfig *system = FcInitLoadConfig();
    if (!system)
        return;
    const QByteArray rejectEmbedded = uR"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont><rejectfont>
    <pattern><patelt name="family"><string>%1</string></patelt></pattern>
    <pattern><patelt name="family"><string>%2</string></patelt></pattern>
  </rejectfont></selectfont>
</fontconfig>
)"_s.arg(textFamily, emojiFamily)
                                          .toUtf8();
    if (!FcConfigParseAndLoadFromMemory(
            system, reinterpret_cast<const FcChar8 *>(rejectEmbedded.constData()), FcTrue)
        || !FcConfigBuildFonts(system)) {
        FcConfigDestroy(system);
        return;
    }
    const bool current = FcConfigSetCurrent(system);
    FcConfigDestroy(system);
    if (!current)
        return;
    // Qt lists the configuration's fonts once. Dropping the application fonts makes it list
    // them anew, from the system's configuration; the embedded fonts then come back first.
    QFontDatabase::removeAllApplicationFonts();
    addEmbeddedFonts();
    // Text already shaped with the embedded fonts alone is shaped again, missing glyphs and all.
    for (QWidget *widget : QApplication::allWidgets()) {
        QEvent change(QEvent::FontChange);
        QCoreApplication::sendEvent(widget, &change);
    }
}

void addSystemFontsAfterFirstPaint(QWidget *window)
{
    if (!systemFontsAdded && window)
        new FirstPaintWatch(window);
}

QStringList fontFamilies()
{
    return {textFamily, emojiFamily};
}

int pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::LargeTitle:
        return 34;
    case TextStyle::Title:
        return 28;
    case TextStyle::Title2:
        return 22;
    case TextStyle::Headline:
    case TextStyle::Body:
        return 17;
    case TextStyle::Subheadline:
        return 15;
    case TextStyle::Footnote:
        return 13;
    case TextStyle::Caption:
        return 12;
    }
    return 17;
}

QFont font(TextStyle style, Weight weight)
{
    QFont f;
    f.setFamilies(fontFamilies());
    f.setPixelSize(pixelSize(style));
    f.setStyleStrategy(QFont::PreferAntialias);
    if (weight == Bold)
        f.setWeight(QFont::Bold);
    else if (style == TextStyle::Headline)
        f.setWeight(QFont::DemiBold);
    else
        f.setWeight(QFont::Normal);
    return f;
}

QColor color(SystemColor c, qreal opacity)
{
    QColor result;
    switch (c) {
    case SystemColor::Blue:
        result = QColor(0x00, 0x7A, 0xFF);
        break;
    case SystemColor::Gray:
        result = QColor(0x8E, 0x8E, 0x93);
        break;
    case SystemColor::Green:
        result = QColor(0x34, 0xC7, 0x59);
        break;
    case SystemColor::Red:
        result = QColor(0xFF, 0x3B, 0x30);
        break;
    case SystemColor::White:
        result = QColor(0xFF, 0xFF, 0xFF);
        break;
    case SystemColor::Black:
    case SystemColor::Primary:
        result = QColor(0x00, 0x00, 0x00);
        break;
    case SystemColor::Placeholder:
        result = QColor(0x3C, 0x3C, 0x43, 0x4D);
        break;
    }
    result.setAlphaF(result.alphaF() * float(opacity));
    return result;
}

QColor backdrop()
{
    return color(SystemColor::Gray, backdropOpacity);
}

QColor outline()
{
    return color(SystemColor::Gray, outlineOpacity);
}

QColor separator()
{
    return QColor(0x3C, 0x3C, 0x43, 0x4A);
}

QColor focusRing()
{
    return color(SystemColor::Blue, 0.8);
}

void install(QApplication &app)
{
    loadFonts();
    if (QStyle *fusion = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(fusion);
    QApplication::setFont(font());

    QPalette palette = QApplication::palette();
    const QColor white = color(SystemColor::White);
    const QColor primary = color(SystemColor::Primary);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, white);
        palette.setColor(group, QPalette::Base, white);
        palette.setColor(group, QPalette::WindowText, primary);
        palette.setColor(group, QPalette::Text, primary);
        palette.setColor(group, QPalette::ButtonText, primary);
        palette.setColor(group, QPalette::PlaceholderText, color(SystemColor::Placeholder));
        palette.setColor(group, QPalette::Highlight, color(SystemColor::Blue, 0.25));
        palette.setColor(group, QPalette::HighlightedText, primary);
    }
    QApplication::setPalette(palette);
    Q_UNUSED(app);
}

} // namespace Theme
