// The shared input boxes: binding to screen state and to a session key, masking, the decimal
// hint, the inert return key and the box they paint.
#include "core/SessionStore.h"
#include "ui/Theme.h"
#include "ui/forms/CustomSecureField.h"
#include "ui/forms/CustomTextField.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

class TestFormFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void screenStateIsBoundBothWays();
    void sessionKeyIsBoundBothWays();
    void boxMayOutliveNothingItIsBoundTo();
    void hintShowsOnlyWhileEmpty();
    void secureFieldMasksAndKeepsTheText();
    void decimalOnlyChangesTheHint_data();
    void decimalOnlyChangesTheHint();
    void returnKeyDoesNothing();
    void aClickAnywhereOnTheBoxFocusesTheInput_data();
    void aClickAnywhereOnTheBoxFocusesTheInput();
    void boxTakesTheFullWidthAndOneLine();
    void outlineIsDrawnOverTheFill();
};

void TestFormFields::initTestCase()
{
    Theme::install(*qApp);
}

void TestFormFields::screenStateIsBoundBothWays()
{
    QProperty<QString> email;
    CustomTextField field(u"Correo Electrónico"_s, &email, false);
    field.show();
    QTest::keyClicks(field.input(), u"ana"_s);
    QCOMPARE(email.value(), u"ana"_s);
    QTest::keyClick(field.input(), Qt::Key_Backspace);
    QCOMPARE(email.value(), u"an"_s);

    // A change of the state shows at once, with nothing else to call.
    email = u"otro@correo.com"_s;
    QCOMPARE(field.input()->text(), u"otro@correo.com"_s);
    email = QString();
    QCOMPARE(field.input()->text(), QString());

    // Typing in the middle keeps the cursor where the typing is.
    email = u"ac"_s;
    field.input()->setCursorPosition(1);
    QTest::keyClicks(field.input(), u"b"_s);
    QCOMPARE(email.value(), u"abc"_s);
    QCOMPARE(field.input()->cursorPosition(), 2);

    // Showing a state that follows a binding leaves the binding in place.
    QProperty<QString> source(u"uno"_s);
    QProperty<QString> derived;
    derived.setBinding([&source] { return source.value() + u"!"_s; });
    CustomTextField shown(u"Derivado"_s, &derived, false);
    source = u"dos"_s;
    QCOMPARE(shown.input()->text(), u"dos!"_s);
    QVERIFY(derived.hasBinding());

    // A text put into the box is the state's too.
    field.input()->setText(u"ac"_s);
    QCOMPARE(email.value(), u"ac"_s);
    field.input()->setText(u"abc"_s);

    // Two boxes on the same state follow each other.
    CustomTextField twin(u"Otra"_s, &email, false);
    QCOMPARE(twin.input()->text(), u"abc"_s);
    QTest::keyClicks(twin.input(), u"d"_s);
    QCOMPARE(field.input()->text(), u"abcd"_s);
}

void TestFormFields::sessionKeyIsBoundBothWays()
{
    QStandardPaths::setTestModeEnabled(true);
    SessionStore::resetInstance();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    SessionStore &session = SessionStore::instance();
    session.setUserNombre(u"Ana"_s);
    {
        CustomTextField nombre(u"Nombre"_s, session.bindableUserNombre(), false);
        nombre.show();
        QCOMPARE(nombre.input()->text(), u"Ana"_s);

        QSignalSpy written(&session, &SessionStore::userNombreChanged);
        nombre.input()->end(false);
        QTest::keyClicks(nombre.input(), u" Paz"_s);
        QCOMPARE(written.size(), 4); // each keystroke is a write
        QCOMPARE(session.userNombre(), u"Ana Paz"_s);
        QCOMPARE(written.constLast().at(0).toString(), u"Ana Paz"_s);
        // Persisted at once: a restart reads it.
        QCOMPARE(SessionStore(session.filePath()).userNombre(), u"Ana Paz"_s);

        session.setUserNombre(u"Luis"_s);
        QCOMPARE(nombre.input()->text(), u"Luis"_s);
        session.setUserEmail(u"luis@correo.pa"_s);
        QCOMPARE(nombre.input()->text(), u"Luis"_s);
    }
    // The box is gone; writing the key still works.
    session.setUserNombre(u"después"_s);
    QCOMPARE(session.userNombre(), u"después"_s);
    QFile::remove(session.filePath());
    SessionStore::resetInstance();
}

void TestFormFields::boxMayOutliveNothingItIsBoundTo()
{
    // State and the box that shows it go in either order.
    auto state = std::make_unique<QProperty<QString>>(u"uno"_s);
    auto box = std::make_unique<CustomSecureField>(u"Contraseña"_s, state.get());
    QCOMPARE(box->input()->text(), u"uno"_s);
    box.reset();
    *state = u"dos"_s;
    box = std::make_unique<CustomSecureField>(u"Contraseña"_s, state.get());
    state.reset();
    box.reset();
}

void TestFormFields::hintShowsOnlyWhileEmpty()
{
    QProperty<QString> text;
    CustomTextField field(u"Nombre Completo"_s, &text, false);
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
    QProperty<QString> pass;
    CustomSecureField field(u"Contraseña"_s, &pass);
    field.show();
    const QString typed = u"  Secreta #1  "_s;
    QTest::keyClicks(field.input(), typed);
    QCOMPARE(pass.value(), typed); // untrimmed
    QCOMPARE(field.input()->echoMode(), QLineEdit::Password);
    QVERIFY(!field.input()->displayText().contains(u"Secreta"_s));
    QCOMPARE(field.input()->displayText().size(), typed.size());

    // Assistive technology reads a protected text of mask characters, never the password.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field.input());
    QCOMPARE(read->role(), QAccessible::EditableText);
    QVERIFY(read->state().passwordEdit);
    QCOMPARE(read->text(QAccessible::Name), u"Contraseña"_s);
    const QString masked(typed.size(), QChar(0x2022));
    QCOMPARE(read->text(QAccessible::Value), masked);
    QAccessibleTextInterface *text = read->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), typed.size());
    QCOMPARE(text->text(0, text->characterCount()), masked);
    int start = 0;
    int end = 0;
    QCOMPARE(text->textAtOffset(3, QAccessible::WordBoundary, &start, &end).contains(u'S'), false);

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
    QProperty<QString> text;
    CustomTextField field(u"Peso"_s, &text, isDecimal);
    field.show();
    QCOMPARE(field.isDecimal(), isDecimal);
    QCOMPARE(bool(field.input()->inputMethodHints() & Qt::ImhFormattedNumbersOnly), isDecimal);
    QTest::keyClicks(field.input(), u"12,5 lbs"_s);
    QCOMPARE(text.value(), u"12,5 lbs"_s);
}

void TestFormFields::returnKeyDoesNothing()
{
    QProperty<QString> a;
    QProperty<QString> b;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *first = new CustomTextField(u"Uno"_s, &a, false);
    auto *second = new CustomSecureField(u"Dos"_s, &b);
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
    QCOMPARE(a.value(), u"abc"_s);
    QCOMPARE(b.value(), u"abc"_s);
}

void TestFormFields::aClickAnywhereOnTheBoxFocusesTheInput_data()
{
    // Where on the box the click lands, and where the cursor goes in "abcdef".
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("cursor");
    QTest::newRow("leading padding") << u"leading"_s << 0;
    QTest::newRow("trailing padding") << u"trailing"_s << 6;
    QTest::newRow("top padding, start") << u"top"_s << 0;
    QTest::newRow("bottom corner") << u"bottom"_s << 6;
}

void TestFormFields::aClickAnywhereOnTheBoxFocusesTheInput()
{
    QFETCH(QString, where);
    QProperty<QString> text(u"abcdef"_s);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *other = new QLineEdit;
    auto *field = new CustomTextField(u"Uno"_s, &text, false);
    layout->addWidget(other);
    layout->addWidget(field);
    form.resize(390, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    other->setFocus();

    const QRect box = field->rect();
    const QPoint at = where == u"leading"_s    ? QPoint(3, box.height() / 2)
                      : where == u"trailing"_s ? QPoint(box.width() - 4, box.height() / 2)
                      : where == u"top"_s      ? QPoint(Theme::defaultPadding, 3)
                                               : QPoint(box.width() - 12, box.height() - 4);
    QVERIFY(!field->input()->geometry().contains(at));
    QTest::mouseClick(field, Qt::LeftButton, {}, at);
    QVERIFY(field->input()->hasFocus());
    // The input is focused for assistive technology, not the box around it as well.
    QVERIFY(QAccessible::queryAccessibleInterface(field->input())->state().focused);
    QVERIFY(!QAccessible::queryAccessibleInterface(field)->state().focused);
    QTEST(field->input()->cursorPosition(), "cursor");
    QTest::keyClicks(QApplication::focusWidget(), u"!"_s);
    QVERIFY(text.value().contains(u'!'));
}

void TestFormFields::boxTakesTheFullWidthAndOneLine()
{
    QProperty<QString> text;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new CustomTextField(u"Ciudad"_s, &text, false);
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
    QProperty<QString> text;
    CustomTextField field(u"Ciudad"_s, &text, false);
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
