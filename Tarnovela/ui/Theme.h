// The app's look in one place: text styles, system colors, paddings and spacings.
//
// Lengths are points; one point is one device-independent pixel, so fonts get pixel sizes and
// every screen stays sharp at any device pixel ratio. Screens never write a color, a font size
// or a corner radius of their own; they name one from here:
//
//     label->setFont(Theme::font(TextStyle::Caption, Theme::Bold));
//     Theme::color(SystemColor::Gray, 0.2)      // outlines
//     Theme::backdrop()                         // screen backdrops
//
// Theme::prepareFonts() runs once before the QApplication exists, Theme::install() once after:
// it loads the embedded fonts (Inter for text, Noto Color Emoji for every emoji, also for
// characters whose default presentation is text) and sets the application font and palette.
#pragma once

#include <QColor>
#include <QFont>

class QApplication;
class QWidget;

enum class TextStyle {
    LargeTitle,  // 34
    Title,       // 28
    Title2,      // 22
    Headline,    // 17 semibold
    Body,        // 17, the default
    Subheadline, // 15
    Footnote,    // 13
    Caption,     // 12
};

enum class SystemColor {
    Blue,  // actions, links, tiles
    Gray,  // secondary text; at low opacity backdrops and outlines
    Green, // package status
    Red,   // messages of the account screens
    White, // cards, text on blue
    Black,
    Primary,     // the primary text color
    Placeholder, // the placeholder of an empty input
};

namespace Theme {

enum Weight { Regular, Bold };

inline constexpr int defaultPadding = 16;
inline constexpr int defaultSpacing = 8;
inline constexpr qreal outlineWidth = 1.0;
inline constexpr qreal backdropOpacity = 0.1;
inline constexpr qreal outlineOpacity = 0.2;

// Corner radii the screens share.
inline constexpr qreal inputRadius = 16;  // input boxes, the dashboard's cards
inline constexpr qreal buttonRadius = 20; // the primary button

// The phone-sized window.
inline constexpr int windowWidth = 390;
inline constexpr int windowHeight = 844;

// Gives the font system a configuration of the app's own, which knows no font but the embedded
// ones, so that start-up neither reads the system's configuration nor scans its fonts. It keeps
// the rendering the system's defaults give: anti-aliased, slightly hinted, no sub-pixel colour.
void prepareFonts();

// Adds the system's fonts behind the embedded ones, so that a character they lack (Chinese,
// Arabic, Devanagari, Thai, ...) is drawn with a system font instead of an empty box. Once;
// text already on screen is laid out again. The app does it after the first frame, so that
// start-up stays free of the system's font configuration.
void addSystemFonts();
void addSystemFontsAfterFirstPaint(QWidget *window);

void install(QApplication &app);

// The font of a text style; Bold makes it bold (the headline is semibold already).
QFont font(TextStyle style = TextStyle::Body, Weight weight = Regular);
int pixelSize(TextStyle style);

QColor color(SystemColor color, qreal opacity = 1.0);
QColor backdrop();  // system gray at opacity 0.1
QColor outline();   // system gray at opacity 0.2
QColor separator(); // a divider line
QColor focusRing(); // the keyboard focus indicator: system blue at opacity 0.8

// Font families in fallback order: Inter, then Noto Color Emoji.
QStringList fontFamilies();

} // namespace Theme
