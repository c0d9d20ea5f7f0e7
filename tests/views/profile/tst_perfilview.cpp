// The profile editor against a loopback service: the request exactly as built, the reply paths
// and what they leave in the session, the photo picker (the real chooser and reader, failures,
// reads that finish out of order), the name box bound to the session, the avatar's looks, and
// the way in from the dashboard's tile.
#include "DashboardParts.h"
#include "ServedSession.h"
#include "ShortScreen.h"
#include "TestHttpServer.h"
#include "TestImages.h"
#include "core/SessionStore.h"
#include "ui/AvatarView.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationStack.h"
#include "ui/Text.h"
#include "ui/forms/CustomTextField.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/DashboardView.h"
#include "views/profile/PerfilView.h"
#include "views/profile/PhotoLibrary.h"
#include "views/profile/PhotoPicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

namespace {

const QByteArray redPng = TestImages::png(QSize(40, 30), Qt::red);
const QByteArray greenPng = TestImages::png(QSize(12, 12), Qt::green);
const QByteArray notAnImage = "these bytes are no picture";

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// Reads that the test finishes, in any order, with data or without.
class PendingReads
{
public:
    using Promise = QPromise<std::optional<QByteArray>>;

    PhotoLibrary::Loader loader()
    {
        return [this](const QUrl &item) {
            auto promise = std::make_shared<Promise>();
            promise->start();
            m_items.append(item);
            m_promises.append(promise);
            return promise->future();
        };
    }
    qsizetype count() const { return m_promises.size(); }
    QUrl item(qsizetype i) const { return m_items.at(i); }
    // Finishes read i; without data it ends as a failed read.
    void finish(qsizetype i, const std::optional<QByteArray> &data)
    {
        if (data)
            m_promises.at(i)->addResult(data);
        m_promises.at(i)->finish();
    }

private:
    QList<QUrl> m_items;
    QList<std::shared_ptr<Promise>> m_promises;
};

// Whether every read the screen started has been handled.
bool readsHandled(const QWidget *view)
{
    return view->findChildren<QFutureWatcherBase *>().isEmpty();
}

QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QRect geometryIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

} // namespace

class TestPerfilView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_served.start()); }
    void init();
    void cleanup();

    void layoutFromTopToBottom();
    void shortWindowScrollsInsteadOfSqueezing();
    void requestAsBuilt_data();
    void requestAsBuilt();
    void replyHandling_data();
    void replyHandling();
    void replyAfterTheScreenClosedStillStoresThePhoto();
    void realChooserOpensAnImageDialogAndReadsTheFile();
    void cameraPhotoIsShownAndSentAsASmallerCopy();
    void keysOnTheAvatarOpenTheChooser_data();
    void keysOnTheAvatarOpenTheChooser();
    void failedReadsChangeNothing_data();
    void failedReadsChangeNothing();
    void readsApplyAsTheirDataArrives();
    void nameBoxIsTheSessionName();
    void avatarFillsACircleWithABlueRing();
    void perfilTilePushesAFreshScreen();

private:
    // Shows a fresh profile screen (it appears at once) with the reads of picks pending.
    std::unique_ptr<PerfilView> showPerfil();
    // Picks a photo through the picker and lets its read finish with the bytes.
    void pick(PerfilView &view, const QByteArray &bytes);
    QList<TestHttpServer::Request> perfilRequests();

    ServedSession m_served;
    PendingReads *m_reads = nullptr;
    int m_chooserCalls = 0;
    std::optional<QUrl> m_nextPick;
    QTemporaryDir m_dir;
};

void TestPerfilView::init()
{
    m_served.newUser();
    m_served.server().clearRequests();
    SessionStore::instance().setUserNombre(u"Ana Pérez"_s);
    m_reads = new PendingReads;
    PhotoLibrary::setLoaderOverride(m_reads->loader());
    m_chooserCalls = 0;
    m_nextPick = QUrl::fromLocalFile(u"/fotos/retrato.png"_s);
    PhotoLibrary::setChooserOverride([this](QWidget *, PhotoLibrary::Picked picked) {
        ++m_chooserCalls;
        if (m_nextPick)
            picked(*m_nextPick);
    });
}

void TestPerfilView::cleanup()
{
    PhotoLibrary::setLoaderOverride({});
    PhotoLibrary::setChooserOverride({});
    // Unfinished promises would report themselves cancelled to nobody.
    for (qsizetype i = 0; i < m_reads->count(); ++i)
        m_reads->finish(i, std::nullopt);
    delete m_reads;
    m_reads = nullptr;
    ApiClient::setPostTimeoutOverride(std::nullopt);
}

std::unique_ptr<PerfilView> TestPerfilView::showPerfil()
{
    auto view = std::make_unique<PerfilView>();
    view->resize(Theme::windowWidth, Theme::windowHeight);
    view->show();
    return view;
}

void TestPerfilView::pick(PerfilView &view, const QByteArray &bytes)
{
    const qsizetype read = m_reads->count();
    QTest::mouseClick(view.photoPicker(), Qt::LeftButton);
    QCOMPARE(m_reads->count(), read + 1);
    m_reads->finish(read, bytes);
    QTRY_VERIFY(readsHandled(&view));
}

QList<TestHttpServer::Request> TestPerfilView::perfilRequests()
{
    QList<TestHttpServer::Request> result;
    for (const TestHttpServer::Request &request : m_served.server().requests()) {
        if (request.pathOnly() == "/api_perfil.php")
            result.append(request);
    }
    return result;
}

void TestPerfilView::layoutFromTopToBottom()
{
    auto *view = new PerfilView;
    NavigationStack stack(new Screen);
    stack.resize(Theme::windowWidth, Theme::windowHeight);
    stack.push(view);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QCOMPARE(view->navigationTitle(), u"Mi Perfil"_s);
    QVERIFY(!stack.bar()->isHidden());

    const QRect picker = geometryIn(view->photoPicker(), view);
    QCOMPARE(picker.size(), QSize(100, 100));
    QCOMPARE(picker.left(), (view->width() - 100) / 2);
    Text *caption = nullptr;
    for (Text *text : view->findChildren<Text *>()) {
        if (text->text() == u"Toca la imagen para cambiar foto"_s)
            caption = text;
    }
    QVERIFY(caption);
    QCOMPARE(caption->textStyle(), TextStyle::Caption);
    QCOMPARE(caption->textColor(), Theme::color(SystemColor::Gray));
    const QRect captionBox = geometryIn(caption, view);
    QCOMPARE(captionBox.top(), picker.bottom() + 1 + 16);

    QCOMPARE(view->nombreField()->hint(), u"Nombre Completo"_s);
    QCOMPARE(view->emailField()->hint(), u"Correo"_s);
    QVERIFY(!view->nombreField()->isDecimal());
    QVERIFY(!view->emailField()->isDecimal());
    const QRect nombre = geometryIn(view->nombreField(), view);
    const QRect email = geometryIn(view->emailField(), view);
    const QRect button = geometryIn(view->saveButton(), view);
    const QRect message = geometryIn(view->messageLine(), view);
    QCOMPARE(nombre.top(), captionBox.bottom() + 1 + 16 + 16);
    QCOMPARE(nombre.left(), 24);
    QCOMPARE(nombre.width(), view->width() - 48);
    QCOMPARE(email.top(), nombre.bottom() + 1 + 16);
    QCOMPARE(button.top(), email.bottom() + 1 + 12 + 16);
    QCOMPARE(button.width(), view->width() - 48);
    QCOMPARE(view->saveButton()->text(), u"Guardar Cambios"_s);
    QCOMPARE(message.top(), button.bottom() + 1 + 16);
    // The message line is there, empty, before any save; blue, body style.
    QVERIFY(view->messageLine()->isVisibleTo(view));
    QCOMPARE(view->messageLine()->text(), QString());
    QCOMPARE(view->messageLine()->textStyle(), TextStyle::Body);
    QCOMPARE(view->messageLine()->textColor(), Theme::color(SystemColor::Blue));
    // The content is centred in the height below the bar.
    const int above = picker.top() - 24 - NavigationStack::barHeight;
    const int below = view->height() - (message.bottom() + 1) - 24;
    QVERIFY2(qAbs(above - below) <= 1, qPrintable(u"%1 vs %2"_s.arg(above).arg(below)));
}

void TestPerfilView::requestAsBuilt_data()
{
    QTest::addColumn<QByteArray>("stored");   // the session's avatar
    QTest::addColumn<QByteArray>("picked");   // a photo picked on this visit; empty: none
    QTest::addColumn<QString>("typedNombre"); // appended to the stored name
    QTest::addColumn<QString>("typedEmail");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("avatarBase64");

    QTest::newRow("untouched form")
        << QByteArray() << QByteArray() << QString() << QString() << u"Ana Pérez"_s << QString();
    QTest::newRow("later visit with a stored photo")
        << redPng << QByteArray() << QString() << QString() << u"Ana Pérez"_s << QString();
    QTest::newRow("name and e-mail typed")
        << QByteArray() << QByteArray() << u" Gomez"_s << u"ana@correo.com"_s
        << u"Ana Pérez Gomez"_s << QString();
    QTest::newRow("a picked photo")
        << QByteArray() << greenPng << QString() << QString() << u"Ana Pérez"_s << base64(greenPng);
    QTest::newRow("a photo picked on a later visit")
        << redPng << greenPng << QString() << QString() << u"Ana Pérez"_s << base64(greenPng);
    QTest::newRow("a pick that is no image is sent as it is")
        << QByteArray() << notAnImage << QString() << QString() << u"Ana Pérez"_s
        << base64(notAnImage);
}

void TestPerfilView::requestAsBuilt()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, picked);
    QFETCH(QString, typedNombre);
    QFETCH(QString, typedEmail);
    QFETCH(QString, nombre);
    QFETCH(QString, avatarBase64);

    SessionStore::instance().setUserAvatar(stored);
    auto view = showPerfil();
    // On appear the stored photo shows; it is never what is sent.
    QCOMPARE(view->selectedImageData(),
             stored.isEmpty() ? std::nullopt : std::optional<QByteArray>(stored));
    QCOMPARE(view->avatarBase64(), QString());
    if (!picked.isEmpty()) {
        pick(*view, picked);
        QCOMPARE(view->selectedImageData(), std::optional<QByteArray>(picked));
        QCOMPARE(view->photoPicker()->avatar()->imageData(), picked);
    }
    QTest::keyClicks(view->nombreField()->input(), typedNombre);
    QTest::keyClicks(view->emailField()->input(), typedEmail);

    m_served.server().enqueue(u"/api_perfil.php"_s, {200, R"({"status":"success"})"});
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    QVERIFY(m_served.server().waitForRequests(1));
    QTRY_COMPARE(perfilRequests().size(), 1);
    const TestHttpServer::Request request = perfilRequests().constFirst();
    QCOMPARE(request.method, "POST");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.keys(), QStringList({u"avatar_base64"_s, u"email"_s, u"nombre"_s, u"password"_s,
                                       u"user_id"_s}));
    QVERIFY(body.value(u"user_id"_s).isDouble());
    QCOMPARE(body.value(u"user_id"_s).toInteger(), m_served.userId());
    QCOMPARE(body.value(u"nombre"_s).toString(), nombre);
    QCOMPARE(body.value(u"email"_s).toString(), typedEmail);
    QCOMPARE(body.value(u"password"_s).toString(), QString());
    QCOMPARE(body.value(u"avatar_base64"_s).toString(), avatarBase64);
    QTRY_VERIFY(!view->msg().isEmpty());
}

void TestPerfilView::replyHandling_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("picked");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QByteArray>("storedAfter");
    QTest::addColumn<int>("avatarWrites");

    const Reply success{200, R"({"status":"success","message":"Perfil actualizado"})"};
    const QString ok = u"Perfil actualizado con éxito"_s;
    const QString error = u"Error al actualizar"_s;
    QTest::newRow("success stores the picked photo")
        << success << redPng << greenPng << ok << greenPng << 1;
    QTest::newRow("success writes the stored photo back")
        << success << redPng << QByteArray() << ok << redPng << 1;
    QTest::newRow("success without any photo writes nothing")
        << success << QByteArray() << QByteArray() << ok << QByteArray() << 0;
    QTest::newRow("success stores bytes that are no image")
        << success << QByteArray() << notAnImage << ok << notAnImage << 1;
    QTest::newRow("status in other letter case")
        << Reply{200, R"({"status":"Success"})"} << redPng << greenPng << error << redPng << 0;
    QTest::newRow("error with a message that is not shown")
        << Reply{409, R"({"status":"error","message":"Ese correo ya está registrado"})"}
        << QByteArray() << greenPng << error << QByteArray() << 0;
    QTest::newRow("no status") << Reply{200, "{}"} << QByteArray() << greenPng << error
                               << QByteArray() << 0;
    QTest::newRow("not JSON") << Reply{200, "<html>oops</html>"} << QByteArray() << greenPng
                              << error << QByteArray() << 0;
    QTest::newRow("connection dropped")
        << Reply::drop() << QByteArray() << greenPng << error << QByteArray() << 0;
    QTest::newRow("no answer in time")
        << Reply::silence() << redPng << greenPng << error << redPng << 0;
}

void TestPerfilView::replyHandling()
{
    QFETCH(Reply, reply);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, picked);
    QFETCH(QString, msg);
    QFETCH(QByteArray, storedAfter);
    QFETCH(int, avatarWrites);

    ApiClient::setPostTimeoutOverride(300ms);
    SessionStore &session = SessionStore::instance();
    session.setUserAvatar(stored);
    auto view = showPerfil();
    if (!picked.isEmpty())
        pick(*view, picked);
    QTest::keyClicks(view->emailField()->input(), u"ana@correo.com"_s);

    QSignalSpy avatarChanged(&session, &SessionStore::userAvatarChanged);
    m_served.server().enqueue(u"/api_perfil.php"_s, reply);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(view->msg(), msg, 10000);
    QCOMPARE(view->messageLine()->text(), msg);
    QCOMPARE(session.userAvatar(), storedAfter);
    QCOMPARE(avatarChanged.size(), avatarWrites);
    // What was typed stays for another try; the name was in the session all along.
    QCOMPARE(view->email(), u"ana@correo.com"_s);
    QCOMPARE(session.userNombre(), u"Ana Pérez"_s);
}

void TestPerfilView::replyAfterTheScreenClosedStillStoresThePhoto()
{
    auto view = showPerfil();
    pick(*view, greenPng);
    m_served.server().enqueue(u"/api_perfil.php"_s,
                              Reply{200, R"({"status":"success"})"}.after(200ms));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    QVERIFY(m_served.server().waitForRequests(1));
    view.reset();
    QTRY_COMPARE(SessionStore::instance().userAvatar(), greenPng);
}

void TestPerfilView::realChooserOpensAnImageDialogAndReadsTheFile()
{
    PhotoLibrary::setChooserOverride({});
    PhotoLibrary::setLoaderOverride({});
    const QString path = m_dir.filePath(u"retrato.png"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(redPng);
    file.close();

    auto view = showPerfil();
    QTest::mouseClick(view->photoPicker(), Qt::LeftButton);
    QTRY_VERIFY(openDialog());
    QFileDialog *dialog = openDialog();
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(!dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->nameFilters().size(), 1);
    for (const QString &pattern : {u"*.png"_s, u"*.jpg"_s, u"*.JPG"_s, u"*.jpeg"_s})
        QVERIFY2(dialog->nameFilters().constFirst().contains(pattern), qPrintable(pattern));
    QVERIFY(!dialog->nameFilters().constFirst().contains(u"*.txt"_s));

    dialog->setDirectory(m_dir.path());
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
    QTRY_COMPARE(view->selectedImageData(), std::optional<QByteArray>(redPng));
    QCOMPARE(view->avatarBase64(), base64(redPng));
    QCOMPARE(view->selectedItem(), std::optional<QUrl>(QUrl::fromLocalFile(path)));
    QVERIFY(view->photoPicker()->avatar()->hasImage());
    QTRY_VERIFY(!openDialog());
}

void TestPerfilView::cameraPhotoIsShownAndSentAsASmallerCopy()
{
    PhotoLibrary::setLoaderOverride({});
    // 24 megapixels, far past what the service takes (4096 on a side) and what the image
    // decoder allocates when it decodes a picture whole.
    QImage photo(6000, 4000, QImage::Format_RGB888);
    photo.fill(QColor(0x20, 0x80, 0x40));
    const QString path = m_dir.filePath(u"IMG_0001.JPG"_s);
    QVERIFY(photo.save(path, "JPG", 90));
    PhotoLibrary::setChooserOverride(
        [path](QWidget *, PhotoLibrary::Picked picked) { picked(QUrl::fromLocalFile(path)); });

    auto view = showPerfil();
    QTest::mouseClick(view->photoPicker(), Qt::LeftButton);
    QTRY_VERIFY(view->selectedImageData().has_value());
    const QByteArray sent = *view->selectedImageData();
    QCOMPARE(view->avatarBase64(), base64(sent));
    QVERIFY(view->photoPicker()->avatar()->hasImage());
    const QImage copy = QImage::fromData(sent, "JPG");
    QCOMPARE(copy.size(), QSize(1024, 683));
}

void TestPerfilView::keysOnTheAvatarOpenTheChooser_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("opens");
    QTest::newRow("Enter") << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 1;
    QTest::newRow("Space") << int(Qt::Key_Space) << 1;
    QTest::newRow("a letter") << int(Qt::Key_A) << 0;
}

void TestPerfilView::keysOnTheAvatarOpenTheChooser()
{
    QFETCH(int, key);
    QFETCH(int, opens);
    m_nextPick.reset();
    auto view = showPerfil();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->photoPicker()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->photoPicker(), Qt::Key(key));
    QCOMPARE(m_chooserCalls, opens);
    // A chooser closed without a choice starts nothing.
    QCOMPARE(m_reads->count(), 0);
    QCOMPARE(view->selectedItem(), std::nullopt);
}

void TestPerfilView::failedReadsChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("missing file") << u"missing"_s << redPng;
    QTest::newRow("empty file") << u"empty"_s << QByteArray();
    QTest::newRow("a folder") << u"folder"_s << redPng;
    QTest::newRow("larger than the limit") << u"huge"_s << QByteArray();
    QTest::newRow("selection cleared") << u"cleared"_s << redPng;
}

void TestPerfilView::failedReadsChangeNothing()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, stored);
    PhotoLibrary::setLoaderOverride({});
    const QString path = m_dir.filePath(kind);
    if (kind == u"empty"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir(m_dir.path()).mkpath(kind));
    } else if (kind == u"huge"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(PhotoLibrary::maximumFileBytes + 1)); // sparse: costs no disk
    }

    SessionStore::instance().setUserAvatar(stored);
    auto view = showPerfil();
    const std::optional<QByteArray> shown = view->selectedImageData();
    if (kind == u"cleared"_s)
        view->setSelectedItem(std::nullopt);
    else
        view->setSelectedItem(QUrl::fromLocalFile(path));
    QTRY_VERIFY(readsHandled(view.get()));
    QCOMPARE(view->selectedImageData(), shown);
    QCOMPARE(view->photoPicker()->avatar()->imageData(), stored);
    QCOMPARE(view->avatarBase64(), QString());
    QCOMPARE(view->msg(), QString());
}

void TestPerfilView::readsApplyAsTheirDataArrives()
{
    auto view = showPerfil();
    const QUrl first = QUrl::fromLocalFile(u"/fotos/primera.png"_s);
    const QUrl second = QUrl::fromLocalFile(u"/fotos/segunda.png"_s);
    const QUrl third = QUrl::fromLocalFile(u"/fotos/tercera.png"_s);
    view->setSelectedItem(first);
    view->setSelectedItem(second);
    view->setSelectedItem(third);
    QCOMPARE(m_reads->count(), 3);
    QCOMPARE(m_reads->item(0), first);
    QCOMPARE(view->selectedItem(), std::optional<QUrl>(third));

    // The later pick's data comes first and shows; the earlier one still applies when it
    // comes; a failed one changes nothing.
    m_reads->finish(1, greenPng);
    QTRY_COMPARE(view->selectedImageData(), std::optional<QByteArray>(greenPng));
    QCOMPARE(view->avatarBase64(), base64(greenPng));
    m_reads->finish(2, std::nullopt);
    m_reads->finish(0, redPng);
    QTRY_VERIFY(readsHandled(view.get()));
    QCOMPARE(view->selectedImageData(), std::optional<QByteArray>(redPng));
    QCOMPARE(view->avatarBase64(), base64(redPng));
    QCOMPARE(view->photoPicker()->avatar()->imageData(), redPng);

    // A save while a read is pending sends the photo loaded last.
    const qsizetype pending = m_reads->count();
    view->setSelectedItem(second);
    m_served.server().enqueue(u"/api_perfil.php"_s, {200, R"({"status":"success"})"});
    view->save();
    QTRY_COMPARE(perfilRequests().size(), 1);
    QCOMPARE(QJsonDocument::fromJson(perfilRequests().constFirst().body)
                 .object()
                 .value(u"avatar_base64"_s)
                 .toString(),
             base64(redPng));
    // The read that ends after the screen closed is dropped with it.
    QTRY_VERIFY(!view->msg().isEmpty());
    view.reset();
    m_reads->finish(pending, greenPng);
    QCoreApplication::processEvents(); // the read's continuation, posted to this thread
    QCOMPARE(SessionStore::instance().userAvatar(), redPng);
}

void TestPerfilView::nameBoxIsTheSessionName()
{
    SessionStore &session = SessionStore::instance();
    DashboardView dashboard;
    dashboard.resize(Theme::windowWidth, Theme::windowHeight);
    dashboard.show();
    dashboard.pushPerfil();
    auto *view = qobject_cast<PerfilView *>(DashboardParts::navigation(&dashboard)->top());
    QVERIFY(view);
    QLineEdit *input = view->nombreField()->input();
    QCOMPARE(input->text(), u"Ana Pérez"_s);

    // Every keystroke is a session write, and the dashboard's greeting follows.
    QSignalSpy written(&session, &SessionStore::userNombreChanged);
    input->selectAll();
    QTest::keyClicks(input, u"Luz"_s);
    QCOMPARE(written.size(), 3);
    QCOMPARE(written.at(0).at(0).toString(), u"L"_s);
    QCOMPARE(session.userNombre(), u"Luz"_s);
    QCOMPARE(view->userNombre(), u"Luz"_s);
    QCOMPARE(DashboardParts::greeting(&dashboard), u"Hola, Luz"_s);
    QTest::keyClick(input, Qt::Key_Backspace);
    QCOMPARE(session.userNombre(), u"Lu"_s);

    // A write of the key from elsewhere shows in the box.
    session.setUserNombre(u"Luz Marina"_s);
    QCOMPARE(input->text(), u"Luz Marina"_s);

    // Leaving without saving keeps the name.
    DashboardParts::navigation(&dashboard)->pop();
    QCOMPARE(DashboardParts::greeting(&dashboard), u"Hola, Luz Marina"_s);
    QCOMPARE(perfilRequests().size(), 0);
}

void TestPerfilView::avatarFillsACircleWithABlueRing()
{
    const QColor blue = Theme::color(SystemColor::Blue);
    auto close = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40
               && qAbs(a.blue() - b.blue()) < 40;
    };
    SessionStore::instance().setUserAvatar(redPng);
    auto view = showPerfil();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    AvatarView *avatar = view->photoPicker()->avatar();
    QVERIFY(avatar->hasImage());
    QImage picture = avatar->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    auto at = [&picture, ratio](qreal x, qreal y) {
        return picture.pixelColor(int(x * ratio), int(y * ratio));
    };
    QVERIFY(close(at(50, 50), Qt::red)); // a 40 × 30 picture fills the whole circle
    QVERIFY(close(at(50, 0.9), blue));   // the ring, at the top
    QVERIFY(close(at(99.1, 50), blue));  // and at the right
    QVERIFY(close(at(50, 4), Qt::red));  // inside the ring
    QVERIFY(!close(at(1, 1), Qt::red) && !close(at(1, 1), blue)); // outside the circle

    // Bytes that do not decode: the placeholder symbol, in blue.
    pick(*view, notAnImage);
    QVERIFY(!avatar->hasImage());
    picture = avatar->grab().toImage();
    QVERIFY(close(at(50, 20), blue) || close(at(50, 80), blue));
    QVERIFY(!close(at(50, 50), Qt::red));
}

void TestPerfilView::perfilTilePushesAFreshScreen()
{
    DashboardView dashboard;
    dashboard.resize(Theme::windowWidth, Theme::windowHeight);
    dashboard.show();
    DashboardBtn *perfil = DashboardParts::tile(&dashboard, u"Perfil"_s);
    QVERIFY(perfil);
    perfil->click();
    auto *first = qobject_cast<PerfilView *>(DashboardParts::navigation(&dashboard)->top());
    QVERIFY(first);
    QTest::keyClicks(first->emailField()->input(), u"ana@correo.com"_s);
    QVERIFY(!DashboardParts::navigation(&dashboard)->bar()->isHidden());
    DashboardParts::navigation(&dashboard)->pop();
    QPointer<PerfilView> gone(first);
    QTRY_VERIFY(gone.isNull());
    perfil->click();
    auto *second = qobject_cast<PerfilView *>(DashboardParts::navigation(&dashboard)->top());
    QVERIFY(second);
    QCOMPARE(second->email(), QString());
    QCOMPARE(second->msg(), QString());
}

void TestPerfilView::shortWindowScrollsInsteadOfSqueezing()
{
    auto *view = new PerfilView;
    NavigationStack stack(new Screen);
    stack.resize(Theme::windowWidth, 472);
    stack.push(view);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QVERIFY(ShortScreen::scrollsTo(view, view->saveButton()));
}

QTEST_MAIN(TestPerfilView)
#include "tst_perfilview.moc"
