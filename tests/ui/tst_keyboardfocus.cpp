// The keyboard: the focus ring shows for focus from the keyboard and never after a click, it
// follows the control, Enter and Space press a focused button; and a tile strip that scrolls by
// wheel and by drag.
#include "ui/ContentButton.h"
#include "ui/FocusRing.h"
#include "ui/KeyboardFocus.h"
#include "ui/PrimaryButton.h"
#include "ui/ScrollArea.h"
#include "ui/Stack.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// A window with a field and two buttons, active, so that the focus moves as a user's would.
struct Form
{
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(32, 32, 32, 32);
        layout->addWidget(field);
        layout->addWidget(primary);
        layout->addWidget(text);
        window.resize(390, 400);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    FocusRing *ring() const { return KeyboardFocus::instance()->ring(); }
    bool ringed(QWidget *control) const
    {
        return ring() && ring()->isVisible() && ring()->control() == control;
    }

    QWidget window;
    QLineEdit *field = new QLineEdit;
    PrimaryButton *primary = new PrimaryButton(u"Iniciar Sesión"_s);
    TextButton *text = new TextButton(u"¿Olvidaste tu contraseña?"_s);
};

} // namespace

class TestKeyboardFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::install(*qApp); }

    void ringShowsForKeyboardFocusOnly()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QTest::mouseClick(form.field, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.field);
        QVERIFY(!form.ringed(form.field));

        QTest::keyClick(form.field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.primary);
        QVERIFY(form.ringed(form.primary));
        // Around the button, past its edges, in the host around it.
        const QRect ring = form.ring()->geometry();
        QVERIFY(ring.contains(form.primary->geometry()));
        QVERIFY(ring != form.primary->geometry());

        QTest::keyClick(form.primary, Qt::Key_Tab);
        QVERIFY(form.ringed(form.text));
        QTest::keyClick(form.text, Qt::Key_Backtab);
        QVERIFY(form.ringed(form.primary));

        // A click anywhere hides the ring; a click into the field gives no ring either.
        QTest::mouseClick(form.field, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form.field);
        QVERIFY(!form.ring()->isVisible());

        // A click that hides the focused control passes the focus on without a ring.
        QTest::keyClick(form.field, Qt::Key_Tab);
        QVERIFY(form.ringed(form.primary));
        QObject::connect(form.text, &QAbstractButton::clicked, form.primary, &QWidget::hide);
        QTest::mouseClick(form.text, Qt::LeftButton);
        QVERIFY(form.primary->isHidden());
        QVERIFY(QApplication::focusWidget() != form.primary);
        QVERIFY(!form.ring()->isVisible());
        form.primary->show();
        form.field->setFocus(Qt::MouseFocusReason);

        // Moved by the app while the keyboard was last used, the focus is ringed again.
        QTest::keyClick(form.field, Qt::Key_Tab);
        form.field->setFocus(Qt::OtherFocusReason);
        QVERIFY(form.ringed(form.field));
    }

    void ringFollowsItsControl()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.primary->setFocus(Qt::TabFocusReason);
        QVERIFY(form.ringed(form.primary));
        const QPoint before = form.primary->pos();
        form.window.layout()->setContentsMargins(60, 60, 60, 60);
        form.window.layout()->activate();
        QVERIFY(form.primary->pos() != before);
        QCOMPARE(form.ring()->geometry().center(), form.primary->geometry().center());
        // Hidden, the control passes the focus on, and the ring goes along.
        form.primary->hide();
        QVERIFY(QApplication::focusWidget() != form.primary);
        QVERIFY(form.ringed(QApplication::focusWidget()));
    }

    void keysPressAFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keysPressAFocusedButton()
    {
        QFETCH(int, key);
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        auto *content = new ContentButton;
        form.window.layout()->addWidget(content);
        content->show();
        for (QAbstractButton *button : QList<QAbstractButton *>{form.primary, form.text, content}) {
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key(key));
            QTRY_COMPARE(clicked.size(), 1);
        }
        // Not a button: Enter in a field presses nothing.
        QSignalSpy clicked(form.primary, &QAbstractButton::clicked);
        form.field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.field, Qt::Key_Return);
        QCoreApplication::processEvents(); // whatever the key posted
        QCOMPARE(clicked.size(), 0);
    }

    void stripScrollsByWheelAndDrag()
    {
        QWidget window;
        auto *row = Stack::horizontal(Qt::AlignTop, 16);
        QList<ContentButton *> tiles;
        for (int i = 0; i < 8; ++i) {
            auto *tile = new ContentButton;
            tile->setFixedSize(64, 80);
            tiles.append(row->add(tile));
        }
        auto *strip = new ScrollArea(row, Qt::Horizontal, ScrollArea::HidesIndicator, &window);
        strip->setGeometry(0, 0, 300, 80);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar *bar = strip->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);

        // The wheel's vertical turn moves the strip; at its end the wheel goes on.
        QWheelEvent down(QPointF(100, 40), strip->viewport()->mapToGlobal(QPointF(100, 40)),
                         QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QCoreApplication::sendEvent(strip->viewport(), &down);
        QVERIFY(down.isAccepted());
        QVERIFY(bar->value() > 0);
        bar->setValue(bar->maximum());
        QWheelEvent more(QPointF(100, 40), strip->viewport()->mapToGlobal(QPointF(100, 40)),
                         QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QCoreApplication::sendEvent(strip->viewport(), &more);
        QVERIFY(!more.isAccepted());

        // A drag moves the strip; a tap on a tile presses it at once.
        bar->setValue(0);
        QSignalSpy tapped(tiles.first(), &QAbstractButton::clicked);
        QTest::mouseClick(tiles.first(), Qt::LeftButton, {}, QPoint(30, 40));
        QTRY_COMPARE(tapped.size(), 1);
        QWidget *viewport = strip->viewport();
        const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
            QTest::qWait(16);
        };
        send(QEvent::MouseButtonPress, QPoint(250, 40), Qt::LeftButton);
        for (int x = 240; x >= 40; x -= 20)
            send(QEvent::MouseMove, QPoint(x, 40), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(40, 40), Qt::NoButton);
        QTRY_VERIFY(bar->value() > 100);
        QCoreApplication::processEvents(); // whatever the release posted
        QCOMPARE(tapped.size(), 1);
    }
};

QTEST_MAIN(TestKeyboardFocus)
#include "tst_keyboardfocus.moc"
