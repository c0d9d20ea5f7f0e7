// The developer information: the layout from top to bottom, the contact card's rows for valid
// and broken settings, the links handed to the system, and the way in from the dashboard's tile
// and back with "Volver al Panel".
#include "ServedSession.h"
#include "UrlCatcher.h"
#include "ui/AssetImage.h"
#include "ui/Divider.h"
#include "ui/Link.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationStack.h"
#include "ui/RoundedBox.h"
#include "ui/Text.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/DashboardView.h"
#include "views/profile/DeveloperView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDesktopServices>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

const DeveloperContact validContact{u"https://quillforge.dev/"_s, u"quillforge.dev"_s,
                                    u"hola@quillforge.dev"_s};

QRect geometryIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

QStringList texts(const QWidget *widget)
{
    QStringList result;
    for (const Text *text : widget->findChildren<Text *>())
        result.append(text->text());
    return result;
}

} // namespace

class TestDeveloperView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_served.start());
        QDesktopServices::setUrlHandler(u"https"_s, &m_urls, "open");
        QDesktopServices::setUrlHandler(u"mailto"_s, &m_urls, "open");
    }
    void init()
    {
        m_served.newUser();
        m_urls.urls.clear();
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"mailto"_s);
    }

    void layoutFromTopToBottom();
    void cardRows_data();
    void cardRows();
    void linksGoToTheSystem();
    void devTilePushesAFreshScreenAndBackReturns();

private:
    ServedSession m_served;
    UrlCatcher m_urls;
};

void TestDeveloperView::layoutFromTopToBottom()
{
    auto *view = new DeveloperView(validContact);
    NavigationStack stack(new Screen);
    stack.resize(Theme::windowWidth, Theme::windowHeight);
    stack.push(view);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));

    QVERIFY(view->isNavigationBarHidden());
    QVERIFY(stack.bar()->isHidden());
    QVERIFY(view->findChildren<QAbstractScrollArea *>().isEmpty());

    QCOMPARE(view->logo()->name(), u"quillforge"_s);
    QCOMPARE(view->logo()->mode(), AssetImage::Fit);
    QCOMPARE(view->logo()->size(), QSize(140, 140));
    const QRect logo = geometryIn(view->logo(), view);
    QCOMPARE(logo.left(), (view->width() - 140) / 2);

    const QList<Text *> names = view->findChildren<Text *>();
    QVERIFY(names.size() >= 2);
    QCOMPARE(names.at(0)->text(), u"Quillforge"_s);
    QCOMPARE(names.at(0)->textStyle(), TextStyle::Title);
    QVERIFY(names.at(0)->isBold());
    QCOMPARE(names.at(1)->text(), u"Desarrollo de Software & IT Solutions"_s);
    QCOMPARE(names.at(1)->textStyle(), TextStyle::Subheadline);
    QCOMPARE(names.at(1)->textColor(), Theme::color(SystemColor::Gray));
    const QRect name = geometryIn(names.at(0), view);
    const QRect line = geometryIn(names.at(1), view);
    QCOMPARE(name.top(), logo.bottom() + 1 + 24);
    QCOMPARE(line.top(), name.bottom() + 1 + 6);

    const QRect card = geometryIn(view->card(), view);
    QCOMPARE(view->card()->style().radius, 20.0);
    QCOMPARE(view->card()->style().outline, Theme::outline());
    QCOMPARE(card.top(), line.bottom() + 1 + 24);
    QCOMPARE(card.left(), 24);
    QCOMPARE(card.width(), view->width() - 48);

    // The back button rests on the bottom padding, stretched across; the two flexible spaces
    // above and below the logo-to-card block are equal.
    const QRect back = geometryIn(view->backButton(), view);
    QCOMPARE(view->backButton()->text(), u"Volver al Panel"_s);
    QCOMPARE(view->backButton()->font().pixelSize(), Theme::pixelSize(TextStyle::Headline));
    QVERIFY(view->backButton()->font().bold());
    QCOMPARE(back.bottom() + 1, view->height() - 24);
    QCOMPARE(back.left(), 24);
    QCOMPARE(back.width(), view->width() - 48);
    const int above = logo.top() - 24 - 24;
    const int below = back.top() - (card.bottom() + 1) - 24 - 24;
    QVERIFY(above > 0);
    QVERIFY2(qAbs(above - below) <= 1, qPrintable(u"%1 vs %2"_s.arg(above).arg(below)));
}

void TestDeveloperView::cardRows_data()
{
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("websiteUrl"); // empty: no row
    QTest::addColumn<QString>("emailUrl");

    QTest::newRow("both valid") << validContact.website << validContact.email
                                << u"https://quillforge.dev/"_s << u"mailto:hola@quillforge.dev"_s;
    QTest::newRow("website with a space") << u"https://quill forge.dev/"_s << validContact.email
                                          << QString() << u"mailto:hola@quillforge.dev"_s;
    QTest::newRow("website without a scheme") << u"quillforge.dev"_s << validContact.email
                                              << QString() << u"mailto:hola@quillforge.dev"_s;
    QTest::newRow("empty website")
        << QString() << validContact.email << QString() << u"mailto:hola@quillforge.dev"_s;
    QTest::newRow("e-mail with a space") << validContact.website << u"hola @quillforge.dev"_s
                                         << u"https://quillforge.dev/"_s << QString();
}

void TestDeveloperView::cardRows()
{
    QFETCH(QString, website);
    QFETCH(QString, email);
    QFETCH(QString, websiteUrl);
    QFETCH(QString, emailUrl);

    DeveloperView view(DeveloperContact{website, u"quillforge.dev"_s, email});
    view.resize(Theme::windowWidth, Theme::windowHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QVERIFY(view.divider());
    QVERIFY(view.divider()->isVisibleTo(&view));
    QCOMPARE(view.divider()->parentWidget(), view.card());
    const QRect divider = geometryIn(view.divider(), view.card());
    QCOMPARE(divider.width(), view.card()->width() - 40);

    QCOMPARE(view.websiteLink() != nullptr, !websiteUrl.isEmpty());
    if (Link *link = view.websiteLink()) {
        QCOMPARE(link->url(), QUrl(websiteUrl));
        QCOMPARE(texts(link), QStringList({u"🌐 Sitio Web:"_s, u"quillforge.dev"_s}));
        QCOMPARE(QAccessible::queryAccessibleInterface(link)->text(QAccessible::Name),
                 u"🌐 Sitio Web: quillforge.dev"_s);
        const QList<Text *> parts = link->findChildren<Text *>();
        QVERIFY(parts.at(0)->isBold());
        QCOMPARE(parts.at(0)->textColor(), Theme::color(SystemColor::Primary));
        QVERIFY(parts.at(1)->isBold());
        QCOMPARE(parts.at(1)->textStyle(), TextStyle::Body);
        QCOMPARE(parts.at(1)->textColor(), Theme::color(SystemColor::Blue));
        // Label at the leading edge, the address at the trailing edge of the card's content.
        QCOMPARE(geometryIn(parts.at(0), view.card()).left(), 20);
        QCOMPARE(geometryIn(parts.at(1), view.card()).right() + 1, view.card()->width() - 20);
        QCOMPARE(geometryIn(link, view.card()).top(), 20);
        QVERIFY(geometryIn(link, view.card()).bottom() < divider.top());
    } else {
        QCOMPARE(divider.top(), 20);
    }

    QCOMPARE(view.emailLink() != nullptr, !emailUrl.isEmpty());
    if (Link *link = view.emailLink()) {
        QCOMPARE(link->url(), QUrl(emailUrl));
        QCOMPARE(texts(link), QStringList({u"✉️ Correo:"_s, email}));
        QCOMPARE(QAccessible::queryAccessibleInterface(link)->text(QAccessible::Name),
                 u"✉️ Correo: "_s + email);
        const QList<Text *> parts = link->findChildren<Text *>();
        QVERIFY(parts.at(0)->isBold());
        QCOMPARE(parts.at(1)->textStyle(), TextStyle::Footnote);
        QVERIFY(parts.at(1)->isBold());
        QCOMPARE(parts.at(1)->textColor(), Theme::color(SystemColor::Blue));
        QCOMPARE(geometryIn(link, view.card()).top(), divider.bottom() + 1 + 16);
    }
}

void TestDeveloperView::linksGoToTheSystem()
{
    DeveloperView view(validContact);
    view.resize(Theme::windowWidth, Theme::windowHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.websiteLink(), Qt::LeftButton);
    QTest::mouseClick(view.emailLink(), Qt::LeftButton);
    QCOMPARE(m_urls.urls, QList<QUrl>({QUrl(u"https://quillforge.dev/"_s),
                                       QUrl(u"mailto:hola@quillforge.dev"_s)}));
}

void TestDeveloperView::devTilePushesAFreshScreenAndBackReturns()
{
    DashboardView dashboard;
    dashboard.resize(Theme::windowWidth, Theme::windowHeight);
    dashboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
    DashboardBtn *dev = dashboard.tiles().at(5);
    QCOMPARE(dev->text(), u"Dev"_s);

    QPointer<DeveloperView> first;
    for (int visit = 0; visit < 2; ++visit) {
        dev->click();
        QCOMPARE(dashboard.navigation()->depth(), 2);
        auto *screen = qobject_cast<DeveloperView *>(dashboard.navigation()->top());
        QVERIFY(screen);
        QVERIFY(screen != first);
        QVERIFY(dashboard.navigation()->bar()->isHidden());
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        QCOMPARE(dashboard.navigation()->depth(), 1);
        QCOMPARE(dashboard.navigation()->top(), dashboard.content());
        first = screen;
        QTRY_VERIFY(first.isNull());
    }
}

QTEST_MAIN(TestDeveloperView)
#include "tst_developerview.moc"
