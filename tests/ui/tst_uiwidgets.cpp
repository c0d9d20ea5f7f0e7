// The UI layer's building blocks: shapes, text, icons, images, the alert, the picker, state
// bindings, URLs and curves.
#include "TestImages.h"
#include "UrlCatcher.h"
#include "ui/Alert.h"
#include "ui/Animation.h"
#include "ui/AssetImage.h"
#include "ui/AvatarView.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/Icon.h"
#include "ui/ImageDecoder.h"
#include "ui/Link.h"
#include "ui/RoundedBox.h"
#include "ui/Screen.h"
#include "ui/ScrollArea.h"
#include "ui/SegmentedPicker.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/UrlOpener.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QGlyphRun>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProperty>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <QtEndian>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A valid PNG whose header claims the given size; the pixel data is cut off.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = TestImages::png(QSize(1, 1), Qt::red);
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    return bytes;
}

// What a widget paints onto a transparent image of its size, without a window's background.
QImage picture(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// What RoundedBox::paint draws of a box of the style onto a transparent image of that size.
QImage paintedBox(const QSize &size, const BoxStyle &style)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RoundedBox::paint(painter, QRectF(QPointF(0, 0), size), style);
    return image;
}

// The ways of changing a text once it has been drawn.
enum class TextChange { Text, Font, Alignment, Spacing, Width };

void applyChange(Text &text, TextChange change)
{
    switch (change) {
    case TextChange::Text:
        text.setText(u"Otra línea, más corta"_s);
        break;
    case TextChange::Font:
        text.bold();
        break;
    case TextChange::Alignment:
        text.centredLines();
        break;
    case TextChange::Spacing:
        text.lineSpacing(6);
        break;
    case TextChange::Width:
        text.resize(90, text.heightForWidth(90));
        break;
    }
}

} // namespace

class TestUiWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::install(*qApp); }

    void continuousCornersStayInsideTheRect_data();
    void continuousCornersStayInsideTheRect();
    void textIsPlainAndWraps();
    void textIsDrawnAnewAfterEachChange_data();
    void textIsDrawnAnewAfterEachChange();
    void boxIsDrawnAsItsStyleAndSize_data();
    void boxIsDrawnAsItsStyleAndSize();
    void backdropCoversTheWholeScreen();
    void themeStyles();
    void emojiAreDrawnFromTheColorFont();
    void scrollContentKeepsItsNaturalLength();
    void everyNamedSymbolRendersSharp_data();
    void everyNamedSymbolRendersSharp();
    void assetsExist();
    void decoderRejectsWhatIsNoImage_data();
    void decoderRejectsWhatIsNoImage();
    void avatarShowsTheImageOrThePlaceholder();
    void alertClosesWithAnyButton();
    void alertLeavesWithItsHost();
    void alertIsModalForTheKeyboard();
    void alertFollowsItsBoundState();
    void textFollowsItsSource();
    void pickerIsBoundBothWays();
    void urlsGoToTheSystemHandler();
    void anUnopenedUrlIsShownToCopy();
    void curves();
};

void TestUiWidgets::continuousCornersStayInsideTheRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("radius");
    QTest::newRow("input box") << QRectF(0.5, 0.5, 326, 53) << qreal(16);
    QTest::newRow("button") << QRectF(0, 0, 326, 54) << qreal(20);
    QTest::newRow("radius beyond half") << QRectF(10, 10, 40, 30) << qreal(24);
    QTest::newRow("square icon box") << QRectF(0, 0, 48, 48) << qreal(12);
    QTest::newRow("no radius") << QRectF(0, 0, 20, 10) << qreal(0);
}

void TestUiWidgets::continuousCornersStayInsideTheRect()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, radius);
    const QPainterPath path = ContinuousRoundedRect::path(rect, radius);
    const QRectF bounds = path.boundingRect();
    QVERIFY(bounds.left() >= rect.left() - 1e-9 && bounds.right() <= rect.right() + 1e-9);
    QVERIFY(bounds.top() >= rect.top() - 1e-9 && bounds.bottom() <= rect.bottom() + 1e-9);
    // The edges are reached: the shape spans the whole rect.
    QVERIFY(qAbs(bounds.width() - rect.width()) < 1e-6);
    QVERIFY(qAbs(bounds.height() - rect.height()) < 1e-6);
    QVERIFY(path.contains(rect.center()));
    if (radius > 0)
        QVERIFY(!path.contains(rect.topLeft() + QPointF(0.5, 0.5)));
    // Mirror-symmetric.
    const QPointF probe = rect.topLeft() + QPointF(rect.width() * 0.1, rect.height() * 0.1);
    const QPointF mirrored(rect.right() - (probe.x() - rect.left()), probe.y());
    QCOMPARE(path.contains(probe), path.contains(mirrored));
}

void TestUiWidgets::textIsPlainAndWraps()
{
    Text markup(u"<b>No</b>"_s);
    Text plain(u"No"_s);
    QCOMPARE(markup.text(), u"<b>No</b>"_s);
    QVERIFY(markup.sizeHint().width() > plain.sizeHint().width() * 2);

    Text line(u"Una línea bastante larga que no cabe en poco espacio"_s, TextStyle::Caption);
    const int oneLine = line.heightForWidth(line.sizeHint().width());
    QVERIFY(line.heightForWidth(80) > 2 * oneLine);
    Text lines(u"uno\ndos"_s);
    QVERIFY(lines.heightForWidth(1000) >= 2 * plain.heightForWidth(1000));
    const int tight = lines.heightForWidth(1000);
    lines.lineSpacing(8);
    QCOMPARE(lines.heightForWidth(1000), tight + 8);
}

void TestUiWidgets::textIsDrawnAnewAfterEachChange_data()
{
    QTest::addColumn<TextChange>("change");
    QTest::newRow("text") << TextChange::Text;
    QTest::newRow("font") << TextChange::Font;
    QTest::newRow("alignment") << TextChange::Alignment;
    QTest::newRow("line spacing") << TextChange::Spacing;
    QTest::newRow("width") << TextChange::Width;
}

void TestUiWidgets::textIsDrawnAnewAfterEachChange()
{
    // A text keeps its laid-out lines between paints: after a change it must look like a text
    // made that way from the start.
    QFETCH(TextChange, change);
    const QString words = u"Una línea bastante larga\nque no cabe en poco espacio"_s;
    const auto made = [&](bool changeFirst) {
        auto text = std::make_unique<Text>(words, TextStyle::Caption);
        text->resize(150, text->heightForWidth(150));
        if (changeFirst)
            applyChange(*text, change);
        return text;
    };
    const auto changed = made(false);
    const QImage before = picture(*changed);
    applyChange(*changed, change);
    changed->resize(changed->width(), changed->heightForWidth(changed->width()));
    const auto fresh = made(true);
    fresh->resize(fresh->width(), fresh->heightForWidth(fresh->width()));

    QCOMPARE(changed->size(), fresh->size());
    const QImage after = picture(*changed);
    QVERIFY(after != before);
    QCOMPARE(after, picture(*fresh));
}

void TestUiWidgets::boxIsDrawnAsItsStyleAndSize_data()
{
    QTest::addColumn<BoxStyle>("style");
    QTest::addColumn<BoxStyle>("restyled");
    QTest::newRow("card") << BoxStyle::card(16) << BoxStyle::card(8);
    QTest::newRow("filled") << BoxStyle::filled(Theme::backdrop(), 12)
                            << BoxStyle::filled(Theme::color(SystemColor::Blue), 12);
}

void TestUiWidgets::boxIsDrawnAsItsStyleAndSize()
{
    // Boxes are drawn from pixmaps shared by size and style; each must still show its own.
    QFETCH(BoxStyle, style);
    QFETCH(BoxStyle, restyled);
    RoundedBox box(style);
    RoundedBox twin(style);
    box.resize(120, 60);
    twin.resize(120, 60);
    QCOMPARE(picture(box), paintedBox(box.size(), style));
    QCOMPARE(picture(twin), picture(box));

    box.setStyle(restyled);
    QCOMPARE(picture(box), paintedBox(box.size(), restyled));
    QCOMPARE(picture(twin), paintedBox(twin.size(), style));
    box.resize(80, 90);
    QCOMPARE(picture(box), paintedBox(box.size(), restyled));
}

void TestUiWidgets::backdropCoversTheWholeScreen()
{
    // The backdrop is filled in bands; a height that is no whole number of bands still gets
    // every row.
    Screen screen;
    screen.setBackdrop(Theme::backdrop());
    screen.resize(30, 211);
    const QImage image = picture(screen);
    const QRgb colour = image.pixel(0, 0);
    QVERIFY(qAlpha(colour) > 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), colour);
    }
}

void TestUiWidgets::themeStyles()
{
    const QList<std::pair<TextStyle, int>> sizes{
        {TextStyle::LargeTitle, 34}, {TextStyle::Title, 28},  {TextStyle::Title2, 22},
        {TextStyle::Headline, 17},   {TextStyle::Body, 17},   {TextStyle::Subheadline, 15},
        {TextStyle::Footnote, 13},   {TextStyle::Caption, 12}};
    for (const auto &[style, size] : sizes) {
        QCOMPARE(Theme::font(style).pixelSize(), size);
        QCOMPARE(Theme::font(style, Theme::Bold).weight(), QFont::Bold);
    }
    QCOMPARE(Theme::font(TextStyle::Headline).weight(), QFont::DemiBold);
    QCOMPARE(Theme::font(TextStyle::Body).weight(), QFont::Normal);
    QCOMPARE(QFontInfo(Theme::font()).family(), u"Inter"_s);
    QVERIFY(qAbs(Theme::backdrop().alphaF() - 0.1f) < 0.005f);
    QVERIFY(qAbs(Theme::outline().alphaF() - 0.2f) < 0.005f);
    QCOMPARE(Theme::outline().rgb(), Theme::color(SystemColor::Gray).rgb());
}

void TestUiWidgets::emojiAreDrawnFromTheColorFont()
{
    // Also characters whose default presentation is text, like the envelope.
    for (const QString &text : {u"✉️ Correo:"_s, u"🌐 Sitio Web:"_s, u"📦"_s}) {
        QTextLayout layout(text, Theme::font(TextStyle::Body, Theme::Bold));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        for (const QGlyphRun &run : layout.glyphRuns())
            families.append(run.rawFont().familyName());
        QVERIFY2(families.contains(u"Noto Color Emoji"_s), qPrintable(families.join(u", "_s)));
        if (text.size() > 2)
            QVERIFY(families.contains(u"Inter"_s));
    }
}

void TestUiWidgets::scrollContentKeepsItsNaturalLength()
{
    auto *content = new Text(u"Poco contenido"_s);
    ScrollArea scroll(content, Qt::Vertical, ScrollArea::ShowsIndicator);
    scroll.resize(390, 600);
    scroll.show();
    QCOMPARE(content->mapTo(&scroll, QPoint(0, 0)).y(), 0);
    QCOMPARE(content->height(), content->heightForWidth(content->width()));
    QCOMPARE(content->width(), 390); // the full breadth
    QCOMPARE(scroll.verticalScrollBar()->maximum(), 0);

    // A horizontal strip in a column is as tall as its row and scrolls when narrower.
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = Stack::horizontal(Qt::AlignVCenter, 16);
    for (int i = 0; i < 5; ++i)
        row->add(new QWidget)->setFixedSize(64, 80);
    auto *strip = new ScrollArea(row, Qt::Horizontal, ScrollArea::HidesIndicator);
    layout->addWidget(strip);
    layout->addStretch();
    column.resize(300, 600);
    column.show();
    QCOMPARE(strip->height(), 80);
    QCOMPARE(strip->horizontalScrollBar()->maximum(), 5 * 64 + 4 * 16 - 300);
}

void TestUiWidgets::everyNamedSymbolRendersSharp_data()
{
    QTest::addColumn<QString>("symbol");
    for (const char *name : {"person.circle.fill", "shippingbox", "doc.text", "car", "person",
                             "info.circle", "rectangle.portrait.and.arrow.right", "chevron.left",
                             "bell", "paperclip", "doc", "xmark.circle.fill"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestUiWidgets::everyNamedSymbolRendersSharp()
{
    QFETCH(QString, symbol);
    QVERIFY(Icon::exists(symbol));
    const QColor blue = Theme::color(SystemColor::Blue);
    for (qreal ratio : {1.0, 2.0, 3.0}) {
        const QPixmap pixmap = Icon::pixmap(symbol, QSize(24, 24), blue, ratio);
        QCOMPARE(pixmap.size(), QSize(int(24 * ratio), int(24 * ratio)));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage();
        bool tinted = false;
        for (int y = 0; y < image.height() && !tinted; ++y)
            for (int x = 0; x < image.width() && !tinted; ++x)
                tinted = qAlpha(image.pixel(x, y)) >= 160
                         && qAbs(qRed(image.pixel(x, y)) - blue.red()) < 8
                         && qAbs(qGreen(image.pixel(x, y)) - blue.green()) < 8
                         && qAbs(qBlue(image.pixel(x, y)) - blue.blue()) < 8;
        QVERIFY(tinted);
    }
    QVERIFY(Icon::pixmap(u"no.such.symbol"_s, QSize(24, 24), blue, 2).isNull());
}

void TestUiWidgets::assetsExist()
{
    for (const QString &name : {u"background"_s, u"tarnova_logo"_s, u"quillforge"_s}) {
        AssetImage image(name, AssetImage::Fit);
        QVERIFY2(image.isValid(), qPrintable(name));
        QVERIFY(!image.naturalSize().isEmpty());
    }
    QVERIFY(!AssetImage(u"missing"_s, AssetImage::Fit).isValid());
}

void TestUiWidgets::decoderRejectsWhatIsNoImage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("png") << TestImages::png(QSize(40, 20), Qt::green) << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("not an image at all") << false;
    QTest::newRow("truncated png") << TestImages::png(QSize(40, 20), Qt::green).left(40) << false;
    QTest::newRow("huge claimed size") << pngClaiming(60000, 60000) << false;
    QTest::newRow("beyond allocation limit") << pngClaiming(8000, 8000) << false;
}

void TestUiWidgets::decoderRejectsWhatIsNoImage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    const std::optional<QImage> image = ImageDecoder::decode(bytes);
    QCOMPARE(image.has_value(), decodes);
    if (decodes)
        QCOMPARE(image->size(), QSize(40, 20));
}

void TestUiWidgets::avatarShowsTheImageOrThePlaceholder()
{
    AvatarView avatar(50, SystemColor::Gray);
    avatar.show();
    QVERIFY(!avatar.hasImage());
    avatar.setImageData(TestImages::png(QSize(100, 60), Qt::red));
    QVERIFY(avatar.hasImage());
    QImage shown(avatar.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    avatar.render(&shown, {}, {}, QWidget::DrawChildren);
    QCOMPARE(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).rgb(),
             QColor(Qt::red).rgb());
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0); // clipped to a circle
    avatar.setImageData("garbage");
    QVERIFY(!avatar.hasImage());
}

void TestUiWidgets::alertClosesWithAnyButton()
{
    QWidget host;
    host.resize(390, 844);
    host.show();
    QProperty<QString> bound(u"antes"_s);
    int sent = 0;
    Alert alert(u"Título"_s, &host);
    alert.setMessage(u"Mensaje"_s);
    alert.addTextField(u"Escribe"_s, &bound);
    alert.addButton(u"Enviar"_s, Alert::Default, [&] { ++sent; });
    QAbstractButton *cancel = alert.addButton(u"Cancelar"_s, Alert::Cancel);
    QSignalSpy presented(&alert, &Alert::presentedChanged);

    QVERIFY(!alert.isVisible());
    alert.setPresented(true);
    QVERIFY(alert.isVisible());
    QCOMPARE(alert.textField()->text(), u"antes"_s);
    // Two buttons side by side, the cancel one leading.
    QVERIFY(cancel->geometry().left() < alert.button(u"Enviar"_s)->geometry().left());
    QCOMPARE(cancel->geometry().top(), alert.button(u"Enviar"_s)->geometry().top());

    QTest::keyClicks(alert.textField(), u"!"_s);
    QCOMPARE(bound.value(), u"antes!"_s);
    bound = u"desde fuera"_s;
    QCOMPARE(alert.textField()->text(), u"desde fuera"_s);
    QTest::mouseClick(alert.button(u"Enviar"_s), Qt::LeftButton);
    QCOMPARE(sent, 1);
    QVERIFY(!alert.isPresented());
    QVERIFY(!alert.isVisible());
    QCOMPARE(presented.count(), 2);
    QCOMPARE(presented.last().first().toBool(), false);

    alert.setPresented(true);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(sent, 1);
    QVERIFY(!alert.isVisible());
}

void TestUiWidgets::alertIsModalForTheKeyboard()
{
    QWidget window;
    window.resize(390, 844);
    auto *layout = new QVBoxLayout(&window);
    auto *password = new QLineEdit(u"secreto"_s);
    auto *opener = new QPushButton(u"¿Olvidaste tu contraseña?"_s);
    layout->addWidget(password);
    layout->addWidget(opener);
    int shortcuts = 0;
    auto *save = new QShortcut(QKeySequence(Qt::Key_F5), &window);
    connect(save, &QShortcut::activated, &window, [&] { ++shortcuts; });
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QProperty<QString> email;
    int cancelled = 0;
    Alert alert(u"Recuperar Contraseña"_s, &window);
    QLineEdit *field = alert.addTextField(u"Ingresa tu correo registrado"_s, &email);
    QAbstractButton *enviar = alert.addButton(u"Enviar"_s, Alert::Default);
    QAbstractButton *cancelar = alert.addButton(u"Cancelar"_s, Alert::Cancel, [&] { ++cancelled; });

    password->setFocus(Qt::TabFocusReason);
    password->selectAll();
    QVERIFY(!QAccessible::queryAccessibleInterface(&alert)->state().modal);
    alert.setPresented(true);
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(QAccessible::queryAccessibleInterface(&alert)->state().modal);

    // Tab and Backtab cycle inside, in the order shown: the input, then the buttons.
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cancelar);
    QTest::keyClick(cancelar, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), enviar);
    QTest::keyClick(enviar, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field);
    // Backtab comes with Shift held, as a keyboard sends it.
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), enviar);
    QTest::keyClick(enviar, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), cancelar);
    QTest::keyClick(cancelar, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), enviar);

    // Nothing behind takes the focus, a key or a shortcut.
    password->setFocus(Qt::MouseFocusReason);
    QVERIFY(alert.isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(password, u"abc"_s);
    QCOMPARE(password->text(), u"secreto"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(shortcuts, 0);
    QTest::keyClicks(field, u"ana@correo.com"_s);
    QCOMPARE(email.value(), u"ana@correo.com"_s);

    // Escape presses the cancel button; the focus goes back, with nothing selected.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(cancelled, 1);
    QVERIFY(!alert.isVisible());
    QCOMPARE(QApplication::focusWidget(), password);
    QVERIFY(!password->hasSelectedText());
    QTest::keyClicks(password, u"!"_s);
    QCOMPARE(password->text(), u"secreto!"_s);
    // Closed, the alert no longer keeps anything.
    QTest::keyClick(password, Qt::Key_F5);
    QCOMPARE(shortcuts, 1);
}

void TestUiWidgets::alertLeavesWithItsHost()
{
    QWidget window;
    window.resize(390, 844);
    auto *host = new QWidget(&window);
    window.show();
    QPointer<Alert> alert = new Alert(u"Título"_s, host);
    alert->addButton(u"Cancelar"_s, Alert::Cancel);
    alert->setPresented(true);
    QCOMPARE(alert->parentWidget(), &window); // over the whole window
    QCOMPARE(alert->geometry(), window.rect());
    host->hide(); // the screen is replaced
    QVERIFY(!alert->isVisible());
    host->show();
    QVERIFY(alert->isVisible());
    delete host;
    QTRY_VERIFY(alert.isNull());
}

void TestUiWidgets::alertFollowsItsBoundState()
{
    QWidget host;
    host.resize(390, 844);
    host.show();
    QProperty<bool> shown(false);
    Alert alert(u"Título"_s, &host);
    alert.addButton(u"Enviar"_s, Alert::Default);
    alert.addButton(u"Cancelar"_s, Alert::Cancel);
    alert.bindPresented(&shown);
    QVERIFY(!alert.isVisible());

    shown = true;
    QVERIFY(alert.isPresented());
    QVERIFY(alert.isVisible());
    QTest::mouseClick(alert.button(u"Cancelar"_s), Qt::LeftButton);
    QVERIFY(!alert.isVisible());
    QCOMPARE(shown.value(), false); // the button wrote it back

    shown = true;
    QTest::mouseClick(alert.button(u"Enviar"_s), Qt::LeftButton);
    QCOMPARE(shown.value(), false);
    shown = true;
    shown = false;
    QVERIFY(!alert.isVisible());

    // Bound while already true: shown at once.
    QProperty<bool> open(true);
    Alert other(u"Otro"_s, &host);
    other.addButton(u"OK"_s, Alert::Default);
    other.bindPresented(&open);
    QVERIFY(other.isVisible());
}

void TestUiWidgets::textFollowsItsSource()
{
    QProperty<QString> msg;
    QWidget parent;
    auto *layout = new QVBoxLayout(&parent);
    auto *line = (new Text)->bind(&msg)->hideWhileEmpty();
    layout->addWidget(line);
    parent.resize(120, 400);
    parent.show();
    QVERIFY(line->isHidden());
    msg = u"Hola"_s;
    QCOMPARE(line->text(), u"Hola"_s);
    QVERIFY(line->isVisible());
    QTRY_VERIFY(line->height() > 0);
    const int oneLine = line->heightForWidth(line->width());
    msg = u"Una línea mucho más larga que cabe en varias líneas de la pantalla"_s;
    QVERIFY(line->heightForWidth(line->width()) > oneLine); // laid out again for the new text
    msg = QString();
    QVERIFY(line->isHidden());

    line->setText(u"fijo"_s); // ends the binding
    msg = u"otro"_s;
    QCOMPARE(line->text(), u"fijo"_s);
}

void TestUiWidgets::pickerIsBoundBothWays()
{
    QProperty<QString> tipo(u"Aéreo"_s);
    SegmentedPicker picker({u"Aéreo"_s, u"Marítimo"_s}, &tipo);
    picker.resize(300, picker.sizeHint().height());
    picker.show();
    QCOMPARE(picker.currentIndex(), 0);
    QSignalSpy changed(&picker, &SegmentedPicker::currentIndexChanged);

    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center());
    QCOMPARE(tipo.value(), u"Marítimo"_s);
    QCOMPARE(picker.currentIndex(), 1);
    QCOMPARE(picker.currentText(), u"Marítimo"_s);
    QCOMPARE(changed.count(), 1);

    tipo = u"Aéreo"_s;
    QCOMPARE(picker.currentIndex(), 0);
    tipo = u"Terrestre"_s; // names no segment: none chosen
    QCOMPARE(picker.currentIndex(), -1);
    QCOMPARE(picker.currentText(), QString());
    QCOMPARE(changed.count(), 3);
}

void TestUiWidgets::urlsGoToTheSystemHandler()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "open");
    QDesktopServices::setUrlHandler(u"mailto"_s, &catcher, "open");
    QVERIFY(UrlOpener::open(QUrl(u"https://rastreo.example.com/ABC123"_s)));
    QVERIFY(UrlOpener::open(QUrl(u"mailto:hola@example.com"_s)));
    QVERIFY(!UrlOpener::open(QUrl(u"relativo/nada"_s)));
    QVERIFY(!UrlOpener::open(QUrl()));
    Link link(QUrl(u"mailto:hola@example.com"_s));
    link.contentLayout()->addWidget(new Text(u"✉️ Correo:"_s));
    link.show();
    QTest::mouseClick(&link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(u"https"_s);
    QDesktopServices::unsetUrlHandler(u"mailto"_s);
    QCOMPARE(catcher.urls,
             QList<QUrl>({QUrl(u"https://rastreo.example.com/ABC123"_s),
                          QUrl(u"mailto:hola@example.com"_s), QUrl(u"mailto:hola@example.com"_s)}));
}

void TestUiWidgets::anUnopenedUrlIsShownToCopy()
{
    // With no handler, the offscreen platform opens nothing.
    QWidget window;
    window.resize(390, 844);
    auto *link = new Link(QUrl(u"https://quillforge.example/contacto?a=1"_s), &window);
    link->contentLayout()->addWidget(new Text(u"🌐 Sitio Web:"_s));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(link, Qt::LeftButton);

    auto *alert = window.findChild<Alert *>();
    QVERIFY(alert);
    QVERIFY(alert->isVisible());
    QCOMPARE(alert->title(), u"No se pudo abrir el enlace"_s);
    QLineEdit *field = alert->textField();
    QCOMPARE(field->text(), u"https://quillforge.example/contacto?a=1"_s);
    QVERIFY(field->isReadOnly());
    // The address cannot be changed, and "Copiar" puts it on the clipboard.
    QTest::keyClicks(field, u"xyz"_s);
    QCOMPARE(field->text(), u"https://quillforge.example/contacto?a=1"_s);
    QApplication::clipboard()->clear();
    QTest::mouseClick(alert->button(u"Copiar"_s), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), u"https://quillforge.example/contacto?a=1"_s);
    QTRY_VERIFY(!window.findChild<Alert *>());

    // Closed without copying, it goes as well; an invalid address shows nothing.
    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(window.findChild<Alert *>()->button(u"Cerrar"_s), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<Alert *>());
    QVERIFY(!UrlOpener::open(QUrl(u"relative/path"_s), &window));
    QVERIFY(!window.findChild<Alert *>());
}

void TestUiWidgets::curves()
{
    const QEasingCurve in = Animation::easing(Animation::EaseIn);
    const QEasingCurve out = Animation::easing(Animation::EaseOut);
    QVERIFY(in.valueForProgress(0.5) < 0.4);
    QVERIFY(out.valueForProgress(0.5) > 0.6);
    QCOMPARE(in.valueForProgress(1.0), 1.0);
    QCOMPARE(out.valueForProgress(0.0), 0.0);

    QObject context;
    QList<qreal> steps;
    bool done = false;
    Animation::run(
        &context, std::chrono::milliseconds(60), Animation::EaseOut,
        [&](qreal t) { steps.append(t); }, [&] { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(steps.last(), 1.0);
    QVERIFY(std::is_sorted(steps.begin(), steps.end()));
}

QTEST_MAIN(TestUiWidgets)
#include "tst_uiwidgets.moc"
