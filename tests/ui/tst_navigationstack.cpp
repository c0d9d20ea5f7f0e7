// The navigation stack: which screen shows, when a screen hears that it appears, what the bar
// shows, and that popped screens go away.
#include "shell/PhoneWindow.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationStack.h"
#include "ui/Screen.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

class CountingScreen : public Screen
{
public:
    int appearances = 0;

protected:
    void onAppear() override { ++appearances; }
};

} // namespace

class TestNavigationStack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Theme::install(*qApp); }
    void appearsEachTimeItBecomesVisible();
    void dismissPopsOnlyTheTopScreen();
    void barFollowsTheTopScreen();
    void phoneWindowReplacesItsRoot();
    void phoneWindowResizesAndFits_data();
    void phoneWindowResizesAndFits();
    void slidesKeepTheStackWhole_data();
    void slidesKeepTheStackWhole();
    void keysGoBack_data();
    void keysGoBack();
    void focusMovesInAndBack();
};

void TestNavigationStack::appearsEachTimeItBecomesVisible()
{
    PhoneWindow window;
    auto *root = new CountingScreen;
    auto *stack = new NavigationStack(root);
    window.setRoot(stack);
    QCOMPARE(root->appearances, 0); // not visible yet
    window.show();
    QCOMPARE(root->appearances, 1);

    auto *pushed = new CountingScreen;
    stack->push(pushed);
    QCOMPARE(pushed->appearances, 1);
    QVERIFY(pushed->isVisible());
    QCOMPARE(stack->depth(), 2);
    // Once the slide is over, only the top screen shows, covering the stack.
    QTRY_VERIFY(!root->isVisible());
    QCOMPARE(pushed->geometry(), stack->rect());

    QPointer<CountingScreen> gone = pushed;
    QTest::mouseClick(stack->bar()->backButton(), Qt::LeftButton);
    QCOMPARE(root->appearances, 2);
    QVERIFY(root->isVisible());
    QCOMPARE(stack->top(), root);
    QTRY_VERIFY(gone.isNull());

    // A fresh screen on every push.
    auto *again = new CountingScreen;
    stack->push(again);
    QCOMPARE(again->appearances, 1);
    QCOMPARE(root->appearances, 2);
}

void TestNavigationStack::dismissPopsOnlyTheTopScreen()
{
    auto *root = new CountingScreen;
    NavigationStack stack(root);
    stack.show();
    auto *middle = new CountingScreen;
    auto *top = new CountingScreen;
    stack.push(middle);
    stack.push(top);

    middle->dismiss(); // not on top: nothing happens
    QCOMPARE(stack.depth(), 3);
    top->dismiss();
    QCOMPARE(stack.depth(), 2);
    QCOMPARE(stack.top(), middle);
    QCOMPARE(middle->appearances, 2);
    root->dismiss(); // not on top
    middle->dismiss();
    QCOMPARE(stack.top(), root);
    root->dismiss(); // the root stays
    QCOMPARE(stack.depth(), 1);
    QCOMPARE(root->appearances, 2);
}

void TestNavigationStack::barFollowsTheTopScreen()
{
    auto *root = new Screen;
    NavigationStack stack(root);
    stack.resize(Theme::windowWidth, Theme::windowHeight);
    stack.show();
    // A root without a title has nothing to show in its bar.
    QVERIFY(stack.bar()->isHidden());
    QCOMPARE(root->contentsMargins().top(), 0);

    auto *titled = new Screen;
    titled->setNavigationTitle(u"Mis Paquetes"_s);
    stack.push(titled);
    QVERIFY(stack.bar()->isVisible());
    QVERIFY(stack.bar()->isBackShown());
    QCOMPARE(stack.bar()->title(), u"Mis Paquetes"_s);
    QCOMPARE(titled->contentsMargins().top(), NavigationStack::barHeight);

    auto *hidden = new Screen;
    hidden->setNavigationBarHidden(true);
    stack.push(hidden);
    QVERIFY(stack.bar()->isHidden());
    QCOMPARE(hidden->contentsMargins().top(), 0);

    auto *untitled = new Screen; // back control only
    stack.push(untitled);
    QVERIFY(stack.bar()->isVisible());
    QCOMPARE(stack.bar()->title(), QString());

    stack.pop();
    stack.pop();
    QCOMPARE(stack.bar()->title(), u"Mis Paquetes"_s);
    QVERIFY(stack.bar()->isVisible());
}

void TestNavigationStack::phoneWindowReplacesItsRoot()
{
    PhoneWindow window;
    QCOMPARE(window.size(), QSize(Theme::windowWidth, Theme::windowHeight));
    QPointer<QWidget> first = new QWidget;
    window.setRoot(first);
    window.show();
    QCOMPARE(first->geometry(), window.rect());
    auto *second = new QWidget;
    window.setRoot(second, Animation::EaseIn, std::chrono::milliseconds(50));
    QCOMPARE(window.root(), second);
    QVERIFY(second->isVisible());
    QTRY_VERIFY(first.isNull());
    // The cross-fade's overlay goes away when it ends.
    QTRY_VERIFY(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() == 1);
}

void TestNavigationStack::phoneWindowResizesAndFits_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("fitted");
    const QMargins titleBar(1, 30, 1, 1);
    QTest::newRow("tall display: centred")
        << QRect(0, 0, 1920, 1050) << titleBar << QRect(765, 117, 390, 844);
    QTest::newRow("short display: under the title bar")
        << QRect(0, 0, 1366, 738) << titleBar << QRect(488, 30, 390, 707);
    QTest::newRow("panel on top") << QRect(0, 40, 1280, 760) << titleBar
                                  << QRect(445, 70, 390, 729);
    QTest::newRow("narrow and short")
        << QRect(0, 0, 300, 500) << QMargins() << QRect(0, 0, 300, 500);
}

void TestNavigationStack::phoneWindowResizesAndFits()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QFETCH(QRect, fitted);
    QCOMPARE(PhoneWindow::fittedGeometry(QSize(Theme::windowWidth, Theme::windowHeight), available,
                                         frame),
             fitted);
    QVERIFY(available.contains(fitted.marginsAdded(frame)));

    // The window itself can be made smaller, down to the smallest phone, and its root follows.
    PhoneWindow window;
    auto *root = new QWidget;
    window.setRoot(root);
    window.show();
    window.resize(200, 300);
    QCOMPARE(window.size(), PhoneWindow::minimumSize);
    window.resize(360, 640);
    QCOMPARE(window.size(), QSize(360, 640));
    QCOMPARE(root->geometry(), window.rect());
}

void TestNavigationStack::slidesKeepTheStackWhole_data()
{
    // What happens during the slide of a first push: the next step, and the depth after it.
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("depth");
    QTest::newRow("pop turns the push back") << u"pop"_s << 1;
    QTest::newRow("second push") << u"push"_s << 3;
    QTest::newRow("pop then push") << u"pop push"_s << 2;
    QTest::newRow("push then two pops") << u"push pop pop"_s << 1;
}

void TestNavigationStack::slidesKeepTheStackWhole()
{
    QFETCH(QString, next);
    QFETCH(int, depth);
    const auto previous = NavigationStack::slideDuration();
    NavigationStack::setSlideDuration(std::chrono::milliseconds(300));
    auto restore = qScopeGuard([previous] { NavigationStack::setSlideDuration(previous); });

    auto *root = new CountingScreen;
    NavigationStack stack(root);
    stack.resize(Theme::windowWidth, Theme::windowHeight);
    stack.show();
    QList<QPointer<CountingScreen>> screens{root};
    auto *first = new CountingScreen;
    screens.append(first);
    stack.push(first);
    QVERIFY(stack.isSliding());
    // Midway, the pushed screen is on its way in from the trailing edge.
    QTRY_VERIFY(first->x() > 0 && first->x() < stack.width() / 2);
    QVERIFY(root->isVisible());

    for (const QString &step : next.split(u' ')) {
        if (step == u"pop"_s) {
            stack.pop();
        } else {
            auto *pushed = new CountingScreen;
            screens.append(pushed);
            stack.push(pushed);
        }
    }
    QCOMPARE(stack.depth(), depth);
    QTRY_VERIFY(!stack.isSliding());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the top shows, in place; the popped screens are gone, the others are kept.
    for (const QPointer<CountingScreen> &screen : std::as_const(screens)) {
        if (!screen)
            continue;
        QCOMPARE(screen->isVisible(), screen == stack.top());
        QCOMPARE(screen->geometry(), stack.rect());
    }
    int alive = 0;
    for (const QPointer<CountingScreen> &screen : std::as_const(screens))
        alive += screen ? 1 : 0;
    QCOMPARE(alive, depth);
    // The root heard that it appeared again each time it came back on top.
    if (depth == 1)
        QCOMPARE(root->appearances, 2);
}

void TestNavigationStack::keysGoBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
}

void TestNavigationStack::keysGoBack()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto *root = new Screen;
    NavigationStack stack(root);
    stack.resize(Theme::windowWidth, Theme::windowHeight);
    stack.show();
    QApplication::setActiveWindow(&stack);
    QVERIFY(QTest::qWaitForWindowActive(&stack));
    auto *pushed = new Screen;
    pushed->setNavigationBarHidden(true); // closed by its own button, or by the keys
    stack.push(pushed);
    QTest::keyClick(&stack, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(stack.depth(), 1);
    QCOMPARE(stack.top(), root);
    // On the root the keys do nothing.
    QTest::keyClick(&stack, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(stack.depth(), 1);
}

void TestNavigationStack::focusMovesInAndBack()
{
    auto *root = new Screen;
    auto *opener = new QPushButton(u"Abrir"_s, root);
    auto *other = new QPushButton(u"Otro"_s, root);
    other->move(0, 100);
    NavigationStack stack(root);
    stack.resize(Theme::windowWidth, Theme::windowHeight);
    stack.show();
    QApplication::setActiveWindow(&stack);
    QVERIFY(QTest::qWaitForWindowActive(&stack));
    opener->setFocus(Qt::TabFocusReason);

    auto *pushed = new Screen;
    auto *inside = new QPushButton(u"Dentro"_s, pushed);
    stack.push(pushed);
    // The pushed screen's first control, which a screen reader announces with the screen.
    QCOMPARE(QApplication::focusWidget(), inside);
    QTRY_VERIFY(!stack.isSliding());

    QTest::keyClick(inside, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), opener);

    // A screen pushed over one whose focus has gone starts at its first control on the pop.
    auto *second = new Screen;
    stack.push(second);
    QCOMPARE(QApplication::focusWidget(), second);
    delete opener;
    QTest::keyClick(second, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), other);
}

QTEST_MAIN(TestNavigationStack)
#include "tst_navigationstack.moc"
