// The segmented picker from the keyboard and through the accessibility interface: the arrows
// move a ring, Space chooses, the ring shows only after keyboard focus, and assistive technology
// sees a named group of radio buttons that it can press.
#include "ui/SegmentedPicker.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QProperty>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// A form with a text box before the picker, so that Tab moves into it.
struct PickerForm
{
    QProperty<QString> selection{u"Aéreo"_s};
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    SegmentedPicker *picker;

    explicit PickerForm(const QStringList &segments)
        : picker(new SegmentedPicker(segments, &selection, &window))
    {
        picker->setAccessibleName(u"Tipo"_s);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(picker);
        window.resize(320, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    bool tabIntoPicker()
    {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        return picker->hasFocus();
    }
};

class TestSegmentedPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::install(*qApp); }

    void keyboardMovesTheRingAndSpaceChooses_data();
    void keyboardMovesTheRingAndSpaceChooses();
    void ringOnlyAfterKeyboardFocus();
    void accessibleGroupOfSegments();
    void pressingAnAccessibleSegmentChooses();
};

void TestSegmentedPicker::keyboardMovesTheRingAndSpaceChooses_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("ring");
    QTest::addColumn<QString>("selection");
    QTest::newRow("arrow alone only moves the ring")
        << QList<int>{Qt::Key_Right} << 1 << u"Aéreo"_s;
    QTest::newRow("arrow, then Space")
        << QList<int>{Qt::Key_Right, Qt::Key_Space} << 1 << u"Marítimo"_s;
    QTest::newRow("stops at the last")
        << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Space} << 2
        << u"Terrestre"_s;
    QTest::newRow("stops at the first")
        << QList<int>{Qt::Key_Left, Qt::Key_Space} << 0 << u"Aéreo"_s;
    QTest::newRow("down and up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up,
                                               Qt::Key_Space}
                                 << 1 << u"Marítimo"_s;
    QTest::newRow("End, then Home")
        << QList<int>{Qt::Key_End, Qt::Key_Space, Qt::Key_Home} << 0 << u"Terrestre"_s;
    QTest::newRow("other keys do nothing")
        << QList<int>{Qt::Key_A, Qt::Key_Return} << 0 << u"Aéreo"_s;
}

void TestSegmentedPicker::keyboardMovesTheRingAndSpaceChooses()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, ring);
    QFETCH(QString, selection);
    PickerForm form({u"Aéreo"_s, u"Marítimo"_s, u"Terrestre"_s});
    QVERIFY(form.tabIntoPicker());
    QCOMPARE(form.picker->keyboardIndex(), 0);
    for (int key : keys)
        QTest::keyClick(form.picker, Qt::Key(key));
    QCOMPARE(form.picker->keyboardIndex(), ring);
    QCOMPARE(form.selection.value(), selection);
    QCOMPARE(form.picker->currentText(), selection);
}

void TestSegmentedPicker::ringOnlyAfterKeyboardFocus()
{
    PickerForm form({u"Aéreo"_s, u"Marítimo"_s});
    form.selection = u"Marítimo"_s;
    const QImage plain = form.picker->grab().toImage();

    // Focus given by the program (or a tap) draws no ring.
    form.picker->setFocus(Qt::OtherFocusReason);
    QVERIFY(form.picker->hasFocus());
    QVERIFY(!form.picker->showsFocusRing());

    // Tab does, on the chosen segment; leaving takes it away.
    QVERIFY(form.tabIntoPicker());
    QVERIFY(form.picker->showsFocusRing());
    QCOMPARE(form.picker->keyboardIndex(), 1);
    QVERIFY(form.picker->grab().toImage() != plain);
    form.before->setFocus(Qt::TabFocusReason);
    QVERIFY(!form.picker->showsFocusRing());
    QCOMPARE(form.picker->grab().toImage(), plain);
}

void TestSegmentedPicker::accessibleGroupOfSegments()
{
    PickerForm form({u"Aéreo"_s, u"Marítimo"_s});
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(form.picker);
    QVERIFY(group);
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), u"Tipo"_s);
    QCOMPARE(group->text(QAccessible::Value), u"Aéreo"_s);
    QCOMPARE(group->childCount(), 2);

    QAccessibleInterface *aereo = group->child(0);
    QAccessibleInterface *maritimo = group->child(1);
    QVERIFY(aereo && maritimo);
    QVERIFY(!group->child(2));
    QCOMPARE(aereo->role(), QAccessible::RadioButton);
    QCOMPARE(aereo->text(QAccessible::Name), u"Aéreo"_s);
    QCOMPARE(maritimo->text(QAccessible::Name), u"Marítimo"_s);
    QCOMPARE(aereo->parent(), group);
    QCOMPARE(group->indexOfChild(maritimo), 1);
    QVERIFY(aereo->state().checkable);
    QVERIFY(aereo->state().checked);
    QVERIFY(!maritimo->state().checked);
    const QRect second = maritimo->rect();
    QCOMPARE(group->childAt(second.center().x(), second.center().y()), maritimo);

    // The state follows the selection, however it changes.
    form.selection = u"Marítimo"_s;
    QCOMPARE(group->text(QAccessible::Value), u"Marítimo"_s);
    QVERIFY(!aereo->state().checked);
    QVERIFY(maritimo->state().checked);

    // The segment under the keyboard's ring is the focused child.
    QVERIFY(form.tabIntoPicker());
    QTest::keyClick(form.picker, Qt::Key_Left);
    QCOMPARE(group->focusChild(), aereo);
    QVERIFY(aereo->state().focused);
}

void TestSegmentedPicker::pressingAnAccessibleSegmentChooses()
{
    PickerForm form({u"Aéreo"_s, u"Marítimo"_s});
    QAccessibleInterface *maritimo = QAccessible::queryAccessibleInterface(form.picker)->child(1);
    QAccessibleActionInterface *actions = maritimo->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(form.selection.value(), u"Marítimo"_s);
    QCOMPARE(form.picker->currentIndex(), 1);
}

QTEST_MAIN(TestSegmentedPicker)
#include "tst_segmentedpicker.moc"
