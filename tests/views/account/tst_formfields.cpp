// The shared input boxes: binding, masking, the decimal hint, the inert return key and the box
// they paint.
#include "CustomSecureField.h"
#include "CustomTextField.h"
#include "Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

class TestFormFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void editsWriteThroughAndRefreshShows();
    void hintShowsOnlyWhileEmpty();
    void secureFieldMasksAndKeepsTheText();
    void decimalOnlyChangesTheHint_data();
    void decimalOnlyChangesTheHint();
    void returnKeyDoesNothing();
    void boxTakesTheFullWidthAndOneLine();
    void outlineIsDrawnOverTheFill();
};

void TestFormFields::initTestCase()
{
    Theme::install(*qApp);
}

void TestFormFields::editsWriteThroughAndRefreshShows()
{
    QString email;
    CustomTextField field(u"Correo Electrónico"_s, email, false);
    field.show();
    QTest::keyClicks(field.input(), u"ana"_s);
    QCOMPARE(email, u"ana"_s);
    QTest::keyClick(field.input(), Qt::Key_Backspace);
    QCOMPARE(email, u"an"_s);

    email = u"otro@correo.com"_s;
    QCOMPARE(field.input()->text(), u"an"_s); // until the screen asks
    field.refresh();
    QCOMPARE(field.input()->text(), u"otro@correo.com"_s);
    QCOMPARE(email, u"otro@correo.com"_s);
}

void TestFormFields::hintShowsOnlyWhileEmpty()
{
    QString text;
    CustomTextField field(u"Nombre Completo"_s, text, false);
    QCOMPARE(field.hint(), u"Nombre Completo"_s);
    QCOMPARE(field.input()->placeholderText(), u"Nombre Completo"_s);
    field.show();
    const QImage empty = field.grab().toImage();
    QTest::keyClicks(field.input(), u"x"_s);
    QTest::keyClick(field.input(), Qt::Key_Backspace);
    QCOMPARE(field.grab().toImage(), empty);
    QTest::keyClicks(field.input(), u"x"_s);
    QVERIFY(field.grab().toImage() != empty);
}

void TestFormFields::secureFieldMasksAndKeepsTheText()
{
    QString pass;
    CustomSecureField field(u"Contraseña"_s, pass);
    field.show();
    const QString typed = u"  Secreta #1  "_s;
    QTest::keyClicks(field.input(), typed);
    QCOMPARE(pass, typed); // untrimmed
    QCOMPARE(field.input()->echoMode(), QLineEdit::Password);
    QVERIFY(!field.input()->displayText().contains(u"Secreta"_s));
    QCOMPARE(field.input()->displayText().size(), typed.size());

    // Copying out of a masked box gives nothing.
    QApplication::clipboard()->setText(u"antes"_s);
    field.input()->selectAll();
    field.input()->copy();
    QCOMPARE(QApplication::clipboard()->text(), u"antes"_s);
}

void TestFormFields::decimalOnlyChangesTheHint_data()
{
    QTest::addColumn<bool>("isDecimal");
    QTest::newRow("decimal") << true;
    QTest::newRow("default") << false;
}

void TestFormFields::decimalOnlyChangesTheHint()
{
    QFETCH(bool, isDecimal);
    QString text;
    CustomTextField field(u"Peso"_s, text, isDecimal);
    field.show();
    QCOMPARE(field.isDecimal(), isDecimal);
    QCOMPARE(bool(field.input()->inputMethodHints() & Qt::ImhFormattedNumbersOnly), isDecimal);
    QTest::keyClicks(field.input(), u"12,5 lbs"_s);
    QCOMPARE(text, u"12,5 lbs"_s);
}

void TestFormFields::returnKeyDoesNothing()
{
    QString a;
    QString b;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *first = new CustomTextField(u"Uno"_s, a, false);
    auto *second = new CustomSecureField(u"Dos"_s, b);
    layout->addWidget(first);
    layout->addWidget(second);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    for (FieldBox *field : {static_cast<FieldBox *>(first), static_cast<FieldBox *>(second)}) {
        field->input()->setFocus();
        QTest::keyClicks(field->input(), u"abc"_s);
        QSignalSpy returned(field->input(), &QLineEdit::returnPressed);
        QSignalSpy finished(field->input(), &QLineEdit::editingFinished);
        QTest::keyClick(field->input(), Qt::Key_Return);
        QTest::keyClick(field->input(), Qt::Key_Enter);
        QCOMPARE(returned.count(), 0);
        QCOMPARE(finished.count(), 0);
        QVERIFY(field->input()->hasFocus());
        QCOMPARE(field->input()->text(), u"abc"_s);
    }
}

void TestFormFields::boxTakesTheFullWidthAndOneLine()
{
    QString text;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new CustomTextField(u"Ciudad"_s, text, false);
    layout->addWidget(field);
    layout->addStretch();
    form.resize(390, 400);
    form.show();
    QCOMPARE(field->width(), 390);
    const int line = field->input()->sizeHint().height();
    QCOMPARE(field->height(), line + 2 * Theme::defaultPadding);
    QCOMPARE(field->input()->geometry().left(), Theme::defaultPadding);
    QCOMPARE(field->input()->font().pixelSize(), Theme::pixelSize(TextStyle::Body));
}

void TestFormFields::outlineIsDrawnOverTheFill()
{
    QString text;
    CustomTextField field(u"Ciudad"_s, text, false);
    field.resize(300, field.sizeHint().height());
    QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    field.render(&image, {}, {}, QWidget::DrawChildren);

    const int midY = image.height() / 2;
    // Inside: white fill. On the edge: the gray outline, also where the clip runs.
    QCOMPARE(QColor(image.pixel(150, midY)), QColor(Qt::white));
    const QColor edge = QColor::fromRgba(image.pixel(0, midY));
    QVERIFY2(edge.alpha() > 0 && edge.red() < 250, qPrintable(edge.name(QColor::HexArgb)));
    const QColor top = QColor::fromRgba(image.pixel(150, 0));
    QVERIFY2(top.alpha() > 0 && top.red() < 250, qPrintable(top.name(QColor::HexArgb)));
    // The very corner lies outside the rounded shape.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

QTEST_MAIN(TestFormFields)
#include "tst_formfields.moc"
