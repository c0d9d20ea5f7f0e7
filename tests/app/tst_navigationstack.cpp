// The navigation stack: which screen shows, when a screen hears that it appears, what the bar
// shows, and that popped screens go away.
#include "NavigationBar.h"
#include "NavigationStack.h"
#include "PhoneWindow.h"
#include "Screen.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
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
    QVERIFY(!root->isVisible());
    QCOMPARE(stack->depth(), 2);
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

QTEST_MAIN(TestNavigationStack)
#include "tst_navigationstack.moc"
