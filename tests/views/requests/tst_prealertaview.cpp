// The pre-alert form against a loopback peer, driven through its widgets: the layout, the request
// built from what was typed and attached, the invoice chosen with the real file chooser and
// refused when too large, of another kind or unreadable (with nothing sent), each reply's message
// and what it clears, a reply after the screen closed, and the way in from the dashboard's tile.
#include "PushedScreen.h"
#include "TestImages.h"
#include "UserView.h"
#include "ui/NavigationBar.h"
#include "ui/PrimaryButton.h"
#include "ui/forms/CustomTextField.h"
#include "views/dashboard/DashboardView.h"
#include "views/requests/PrealertaView.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;
using UserView::button;
using UserView::requestInFlight;

Q_DECLARE_METATYPE(TestHttpServer::Reply)

namespace {

const QByteArray pdf = "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n";
const QByteArray elf = QByteArray("\x7F"
                                  "ELF\x02\x01\x01\x00",
                                  8)
                       + QByteArray(64, '\0');

CustomTextField *field(QWidget *view, const QString &hint)
{
    for (CustomTextField *candidate : view->findChildren<CustomTextField *>()) {
        if (candidate->hint() == hint)
            return candidate;
    }
    return nullptr;
}

QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestPrealertaView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_pushed.start(); }
    void init() { m_pushed.reset(42); }
    void cleanup() { m_pushed.finish(); }

    void layoutFollowsTheFormPlan();
    void sendsWhatWasTyped_data();
    void sendsWhatWasTyped();
    void trackingNumberIsRequired_data();
    void trackingNumberIsRequired();
    void chosenInvoiceIsShownAndSent_data();
    void chosenInvoiceIsShownAndSent();
    void refusedFilesAreNotAttached_data();
    void refusedFilesAreNotAttached();
    void removingTheInvoiceSendsNone();
    void replyDecidesMessageAndClearing_data();
    void replyDecidesMessageAndClearing();
    void successKeepsWhatChangedMeanwhile();
    void replyAfterTheScreenClosedDoesNoHarm();
    void prealertarTilePushesTheForm();

private:
    PrealertaView *pushFilled(const QString &tracking);
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Chooses the file with the real chooser and waits until the form has read it.
    void choose(PrealertaView *view, const QString &path);
    void send(PrealertaView *view);

    PushedScreen m_pushed;
    QTemporaryDir m_dir;
};

PrealertaView *TestPrealertaView::pushFilled(const QString &tracking)
{
    auto *view = m_pushed.push(new PrealertaView);
    PushedScreen::type(field(view, u"Número de tracking"_s)->input(), tracking);
    PushedScreen::type(field(view, u"Tienda"_s)->input(), u"Amazon"_s);
    PushedScreen::type(field(view, u"Valor Declarado (USD)"_s)->input(), u"49.5"_s);
    PushedScreen::type(field(view, u"Descripción"_s)->input(), u"Zapatos"_s);
    return view;
}

QString TestPrealertaView::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

void TestPrealertaView::choose(PrealertaView *view, const QString &path)
{
    QAbstractButton *adjuntar = button(view, u"Adjuntar factura"_s);
    QVERIFY(adjuntar);
    const QString noteBefore = view->aviso();
    const std::optional<Factura> before = view->factura();
    QTest::mouseClick(adjuntar, Qt::LeftButton);
    QTRY_VERIFY(openDialog());
    QFileDialog *dialog = openDialog();
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
    QTRY_VERIFY(!openDialog());
    QTRY_VERIFY(view->factura() != before || view->aviso() != noteBefore);
}

void TestPrealertaView::send(PrealertaView *view)
{
    QTest::mouseClick(button(view, u"Enviar Prealerta"_s), Qt::LeftButton);
}

void TestPrealertaView::layoutFollowsTheFormPlan()
{
    auto *view = m_pushed.push(new PrealertaView);
    QVERIFY(!view->isNavigationBarHidden());
    QVERIFY(m_pushed.stack()->bar()->isVisible());

    Text *title = PushedScreen::findText(view, u"Prealertar Paquete"_s);
    QVERIFY(title);
    QCOMPARE(title->textStyle(), TextStyle::Title2);
    QVERIFY(title->isBold());
    const QList<std::pair<QString, bool>> hints{{u"Número de tracking"_s, false},
                                                {u"Tienda"_s, false},
                                                {u"Valor Declarado (USD)"_s, true},
                                                {u"Descripción"_s, false}};
    QList<QWidget *> order{title};
    for (const auto &[hint, isDecimal] : hints) {
        CustomTextField *box = field(view, hint);
        QVERIFY2(box, qPrintable(hint));
        QCOMPARE(box->isDecimal(), isDecimal);
        QVERIFY(box->input()->text().isEmpty());
        order.append(box);
    }
    QAbstractButton *adjuntar = button(view, u"Adjuntar factura"_s);
    QVERIFY(adjuntar);
    QVERIFY(PushedScreen::findText(adjuntar, u"PDF, JPEG o PNG, hasta 10 MB"_s));
    QVERIFY(!button(view, u"Quitar factura"_s));
    auto *sendButton = button(view, u"Enviar Prealerta"_s);
    QVERIFY(qobject_cast<PrimaryButton *>(sendButton));

    // The message line is there before any send: empty, blue, as wide as the form.
    QList<Text *> lines;
    for (Text *text : view->findChildren<Text *>()) {
        if (text->isVisibleTo(view) && text->text().isEmpty()
            && text->textColor() == Theme::color(SystemColor::Blue))
            lines.append(text);
    }
    QCOMPARE(lines.size(), 1);
    Text *line = lines.constFirst();
    QVERIFY(line->height() > 0);
    QCOMPARE(line->lineAlignment(), Qt::AlignHCenter);
    QCOMPARE(line->width(), sendButton->width());

    // The invoice box lines up with the input boxes; the refusal note is hidden while empty.
    order << adjuntar << sendButton << line;
    PushedScreen::verifyColumn(view, order, {12, 12, 12, 12, 12, 12 + 12, 12}, 24);
    QCOMPARE(adjuntar->width(), field(view, u"Tienda"_s)->width());
}

void TestPrealertaView::sendsWhatWasTyped_data()
{
    QTest::addColumn<QString>("tracking");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("sentTracking");
    QTest::addColumn<double>("sentValor");
    QTest::newRow("as typed") << u"1Z999AA10123456784"_s << u"129.99"_s << u"1Z999AA10123456784"_s
                              << 129.99;
    QTest::newRow("blanks around the number")
        << u"  TBA304958671000 "_s << u"20"_s << u"TBA304958671000"_s << 20.0;
    QTest::newRow("value with a comma") << u"T1"_s << u"1,5"_s << u"T1"_s << 0.0;
    QTest::newRow("no value") << u"T1"_s << QString() << u"T1"_s << 0.0;
}

void TestPrealertaView::sendsWhatWasTyped()
{
    QFETCH(QString, tracking);
    QFETCH(QString, valor);
    QFETCH(QString, sentTracking);
    QFETCH(double, sentValor);
    auto *view = m_pushed.push(new PrealertaView);
    PushedScreen::type(field(view, u"Número de tracking"_s)->input(), tracking);
    PushedScreen::type(field(view, u"Tienda"_s)->input(), u"Tienda Ñandú"_s);
    PushedScreen::type(field(view, u"Valor Declarado (USD)"_s)->input(), valor);
    PushedScreen::type(field(view, u"Descripción"_s)->input(), u" Zapatos "_s);
    send(view);
    QVERIFY(m_pushed.server().waitForRequests(1));

    const TestHttpServer::Request request = m_pushed.server().requests().at(0);
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/api_prealerta.php");
    QCOMPARE(request.header("Content-Type"), "application/json");
    const QJsonObject body = m_pushed.body(0);
    QCOMPARE(body.size(), 8);
    QVERIFY(body.value(u"user_id"_s).isDouble());
    QCOMPARE(body.value(u"user_id"_s).toInteger(), 42);
    QCOMPARE(body.value(u"tracking"_s).toString(), sentTracking);
    QCOMPARE(body.value(u"tienda"_s).toString(), u"Tienda Ñandú"_s);
    QVERIFY(body.value(u"valor"_s).isDouble());
    QCOMPARE(body.value(u"valor"_s).toDouble(), sentValor);
    QCOMPARE(body.value(u"descripcion"_s).toString(), u" Zapatos "_s);
    for (const QString &key : {u"factura_nombre"_s, u"factura_tipo"_s, u"factura_base64"_s}) {
        QVERIFY2(body.value(key).isString(), qPrintable(key));
        QVERIFY(body.value(key).toString().isEmpty());
    }
}

void TestPrealertaView::trackingNumberIsRequired_data()
{
    QTest::addColumn<QString>("tracking");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << u"   "_s;
}

void TestPrealertaView::trackingNumberIsRequired()
{
    QFETCH(QString, tracking);
    auto *view = pushFilled(tracking);
    send(view);
    QVERIFY(!requestInFlight());
    QVERIFY(PushedScreen::findText(view, u"Escribe el número de tracking del paquete"_s)
                ->isVisibleTo(view));
    QVERIFY(view->msg().isEmpty());
    QVERIFY(field(view, u"Número de tracking"_s)->input()->hasFocus());

    // With a number the form sends, and the note goes.
    PushedScreen::type(field(view, u"Número de tracking"_s)->input(), u"T1"_s);
    send(view);
    QVERIFY(m_pushed.server().waitForRequests(1));
    QCOMPARE(m_pushed.server().requestCount(), 1);
    QVERIFY(view->aviso().isEmpty());
}

void TestPrealertaView::chosenInvoiceIsShownAndSent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kind");
    QTest::newRow("PDF") << u"factura marzo.pdf"_s << pdf << u"application/pdf"_s << u"PDF"_s;
    QTest::newRow("JPEG, name in capitals")
        << u"RECIBO.JPG"_s << TestImages::jpeg(QSize(30, 20), false) << u"image/jpeg"_s
        << u"JPEG"_s;
    QTest::newRow("PNG") << u"captura.png"_s << TestImages::png() << u"image/png"_s << u"PNG"_s;
    QTest::newRow("a PDF of exactly 10 MB")
        << u"grande.pdf"_s << pdf + QByteArray(FacturaFile::maximumBytes - pdf.size(), ' ')
        << u"application/pdf"_s << u"PDF"_s;
}

void TestPrealertaView::chosenInvoiceIsShownAndSent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    QFETCH(QString, kind);
    auto *view = pushFilled(u"T1"_s);
    choose(view, writeFile(name, bytes));
    QVERIFY(view->aviso().isEmpty());

    // Shown by its name and kind, with a control to remove it in place of the chooser's.
    QVERIFY(!button(view, u"Adjuntar factura"_s));
    QVERIFY(button(view, u"Quitar factura"_s));
    QVERIFY(PushedScreen::findText(view, name)->isVisibleTo(view));
    bool kindShown = false;
    for (Text *text : view->findChildren<Text *>())
        kindShown |= text->isVisibleTo(view) && text->text().startsWith(kind + u" · "_s);
    QVERIFY(kindShown);

    send(view);
    QVERIFY(m_pushed.server().waitForRequests(1));
    const QJsonObject body = m_pushed.body(0);
    QCOMPARE(body.value(u"factura_nombre"_s).toString(), name);
    QCOMPARE(body.value(u"factura_tipo"_s).toString(), type);
    const QString base64 = body.value(u"factura_base64"_s).toString();
    QVERIFY(!base64.contains(u'\n'));
    QCOMPARE(QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors),
             bytes);
}

void TestPrealertaView::refusedFilesAreNotAttached_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("note");
    const QString tooLarge = u"La factura pesa más de 10 MB: elige un archivo más pequeño"_s;
    const QString wrongKind = u"La factura debe ser un archivo PDF, JPEG o PNG"_s;
    const QString unreadable = u"No se pudo leer el archivo de la factura"_s;
    QTest::newRow("one byte over 10 MB") << u"huge"_s << tooLarge;
    QTest::newRow("50 MB") << u"50mb"_s << tooLarge;
    QTest::newRow("a program renamed to .pdf") << u"program"_s << wrongKind;
    QTest::newRow("text renamed to .png") << u"text"_s << wrongKind;
    QTest::newRow("an empty file") << u"empty"_s << unreadable;
}

void TestPrealertaView::refusedFilesAreNotAttached()
{
    QFETCH(QString, kind);
    QFETCH(QString, note);
    QString path;
    if (kind == u"huge"_s || kind == u"50mb"_s) {
        path = m_dir.filePath(kind + u".pdf"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        // Sparse: costs no disk.
        QVERIFY(file.resize(kind == u"huge"_s ? FacturaFile::maximumBytes + 1 : 50 * 1024 * 1024));
    } else if (kind == u"program"_s) {
        path = writeFile(u"factura.pdf"_s, elf);
    } else if (kind == u"text"_s) {
        path = writeFile(u"factura.png"_s, "Total: 49.50 USD\n");
    } else {
        path = writeFile(u"vacia.pdf"_s, {});
    }

    auto *view = pushFilled(u"T1"_s);
    choose(view, path);
    QVERIFY(!requestInFlight());
    QCOMPARE(view->aviso(), note);
    QVERIFY(PushedScreen::findText(view, note)->isVisibleTo(view));
    QVERIFY(!view->factura());
    QVERIFY(button(view, u"Adjuntar factura"_s));

    // A good file then takes its place, and the note goes.
    choose(view, writeFile(u"buena.pdf"_s, pdf));
    QVERIFY(view->aviso().isEmpty());
    QVERIFY(PushedScreen::findText(view, u"buena.pdf"_s)->isVisibleTo(view));

    // Sent without an invoice, the pre-alert carries none of the refused file.
    QTest::mouseClick(button(view, u"Quitar factura"_s), Qt::LeftButton);
    send(view);
    QVERIFY(m_pushed.server().waitForRequests(1));
    QVERIFY(m_pushed.body(0).value(u"factura_base64"_s).toString().isEmpty());
    QVERIFY(m_pushed.body(0).value(u"factura_nombre"_s).toString().isEmpty());
}

void TestPrealertaView::removingTheInvoiceSendsNone()
{
    auto *view = pushFilled(u"T1"_s);
    choose(view, writeFile(u"factura.pdf"_s, pdf));
    QAbstractButton *quitar = button(view, u"Quitar factura"_s);
    view->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view->window()));
    quitar->setFocus(Qt::TabFocusReason);
    QTest::keyClick(quitar, Qt::Key_Space);
    QVERIFY(!view->factura());
    // The focus stays in the invoice's place, on the control that attaches one.
    QAbstractButton *adjuntar = button(view, u"Adjuntar factura"_s);
    QVERIFY(adjuntar);
    QVERIFY(adjuntar->hasFocus());
    send(view);
    QVERIFY(m_pushed.server().waitForRequests(1));
    QVERIFY(m_pushed.body(0).value(u"factura_base64"_s).toString().isEmpty());
}

void TestPrealertaView::replyDecidesMessageAndClearing_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("success");
    QTest::newRow("success") << Reply{200, R"({"status":"success"})"} << true;
    QTest::newRow("success with HTTP 500") << Reply{500, R"({"status":"success"})"} << true;
    QTest::newRow("another letter case") << Reply{200, R"({"status":"Success"})"} << false;
    QTest::newRow("invoice refused")
        << Reply{400, R"({"status":"error","message":"Factura ilegible"})"} << false;
    QTest::newRow("too large") << Reply{413, R"({"status":"error"})"} << false;
    QTest::newRow("no status") << Reply{200, "{}"} << false;
    QTest::newRow("not JSON") << Reply{200, "<html>"} << false;
    QTest::newRow("connection dropped") << Reply::drop() << false;
}

void TestPrealertaView::replyDecidesMessageAndClearing()
{
    QFETCH(Reply, reply);
    QFETCH(bool, success);
    m_pushed.server().enqueue(reply);
    auto *view = pushFilled(u"T1"_s);
    choose(view, writeFile(u"factura.pdf"_s, pdf));
    send(view);
    QTRY_VERIFY_WITH_TIMEOUT(!view->msg().isEmpty(), 20000);
    const QString message = success ? u"Prealerta enviada"_s : u"Error al enviar la prealerta"_s;
    QCOMPARE(view->msg(), message);
    Text *line = PushedScreen::findText(view, message);
    QVERIFY(line && line->isVisibleTo(view));
    QCOMPARE(line->textColor(), Theme::color(SystemColor::Blue));

    const QStringList typed{u"T1"_s, u"Amazon"_s, u"49.5"_s, u"Zapatos"_s};
    QStringList shown;
    for (const QString &hint :
         {u"Número de tracking"_s, u"Tienda"_s, u"Valor Declarado (USD)"_s, u"Descripción"_s})
        shown.append(field(view, hint)->input()->text());
    QCOMPARE(shown, success ? QStringList(4, QString()) : typed);
    QCOMPARE(button(view, u"Adjuntar factura"_s) != nullptr, success);
    QCOMPARE(view->factura().has_value(), !success);
}

void TestPrealertaView::successKeepsWhatChangedMeanwhile()
{
    m_pushed.server().enqueue(Reply{200, R"({"status":"success"})"}.after(300ms));
    auto *view = pushFilled(u"T1"_s);
    send(view);
    QVERIFY(m_pushed.server().waitForRequests(1));
    // The next pre-alert begins while the first is out.
    PushedScreen::type(field(view, u"Descripción"_s)->input(), u" y medias"_s);
    choose(view, writeFile(u"otra.pdf"_s, pdf));
    QTRY_COMPARE(view->msg(), u"Prealerta enviada"_s);
    QVERIFY(view->tracking().isEmpty());
    QVERIFY(view->tienda().isEmpty());
    QCOMPARE(view->descripcion(), u"Zapatos y medias"_s);
    QCOMPARE(view->factura()->nombre, u"otra.pdf"_s);
}

void TestPrealertaView::replyAfterTheScreenClosedDoesNoHarm()
{
    m_pushed.server().enqueue(Reply{200, R"({"status":"success"})"}.after(300ms));
    auto *view = pushFilled(u"T1"_s);
    send(view);
    m_pushed.popBeforeTheReply();
}

void TestPrealertaView::prealertarTilePushesTheForm()
{
    DashboardView dashboard;
    dashboard.resize(Theme::windowWidth, Theme::windowHeight);
    dashboard.show();
    auto *navigation = dashboard.findChild<NavigationStack *>();
    QAbstractButton *tile = button(&dashboard, u"Prealertar"_s);
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
    QPointer<Screen> first = navigation->top();
    QVERIFY(qobject_cast<PrealertaView *>(first));
    navigation->pop();
    QTRY_VERIFY(!first);
    // Every push is a fresh form.
    QTest::mouseClick(tile, Qt::LeftButton);
    auto *second = qobject_cast<PrealertaView *>(navigation->top());
    QVERIFY(second);
    QVERIFY(field(second, u"Número de tracking"_s)->input()->text().isEmpty());
}

QTEST_MAIN(TestPrealertaView)
#include "tst_prealertaview.moc"
