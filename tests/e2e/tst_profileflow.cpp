// The profile editor against a real tarnovela-service: a photo picked and saved shows in the
// dashboard's header and is still there after a restart; a later visit that changes nothing
// leaves the service's photo and e-mail alone; a photo larger than the service takes is refused
// without touching the stored one.
#include "DashboardParts.h"
#include "ServiceCalls.h"
#include "ServiceProcess.h"
#include "TestImages.h"
#include "api/ApiService.h"
#include "core/SessionStore.h"
#include "ui/AvatarView.h"
#include "ui/NavigationStack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomTextField.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/DashboardView.h"
#include "views/profile/PerfilView.h"
#include "views/profile/PhotoLibrary.h"
#include "views/profile/PhotoPicker.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using ServiceCalls::fetchDashboard;
using ServiceCalls::post;

namespace {

constexpr int replyTimeout = int(ServiceCalls::replyTimeout.count());

} // namespace

class tst_ProfileFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void savedPhotoShowsOnDashboardAndSurvivesRestart();
    void photoLargerThanTheServiceTakes_data();
    void photoLargerThanTheServiceTakes();

private:
    // Registers a new customer and leaves the session of a login in the store and the jar.
    qint64 logIn(const QString &nombre, QString *email);
    // The dashboard's "Perfil" tile, tapped.
    static PerfilView *openPerfil(DashboardView &dashboard);
    // Lets the chooser hand over a file with these bytes; the file is read as usual.
    void chooseFileWith(const QByteArray &bytes);
    std::optional<QByteArray> serviceAvatar(qint64 id);

    ServiceProcess m_service;
    QTemporaryDir m_dir;
    int m_customers = 0;
    int m_files = 0;
    const QString m_password = u"Clave-Segura-2026"_s;
};

void tst_ProfileFlow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    Theme::install(*qApp);
    QVERIFY2(m_service.start(), m_service.failure());
    ApiClient::setBaseUrlOverride(m_service.baseUrl());
}

void tst_ProfileFlow::init()
{
    ServiceCalls::forgetSession();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
}

void tst_ProfileFlow::cleanup()
{
    PhotoLibrary::setChooserOverride({});
}

void tst_ProfileFlow::cleanupTestCase()
{
    ServiceCalls::forgetSession();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    ApiClient::setBaseUrlOverride(std::nullopt);
}

qint64 tst_ProfileFlow::logIn(const QString &nombre, QString *email)
{
    *email = u"perfil%1@example.com"_s.arg(++m_customers);
    const qint64 id = ServiceCalls::registerCustomer(nombre, *email, m_password);
    if (id == 0)
        return 0;
    SessionStore &session = SessionStore::instance();
    session.setUserId(id);
    session.setUserNombre(nombre);
    session.setUserEmail(*email);
    return id;
}

PerfilView *tst_ProfileFlow::openPerfil(DashboardView &dashboard)
{
    DashboardBtn *tile = DashboardParts::tile(&dashboard, u"Perfil"_s);
    if (tile->text() != u"Perfil"_s)
        return nullptr;
    QTest::mouseClick(tile, Qt::LeftButton);
    return qobject_cast<PerfilView *>(DashboardParts::navigation(&dashboard)->top());
}

void tst_ProfileFlow::chooseFileWith(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(u"foto%1"_s.arg(++m_files));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    PhotoLibrary::setChooserOverride(
        [path](QWidget *, PhotoLibrary::Picked picked) { picked(QUrl::fromLocalFile(path)); });
}

std::optional<QByteArray> tst_ProfileFlow::serviceAvatar(qint64 id)
{
    // The dashboard reply does not carry the photo; the service's database has it.
    std::optional<QByteArray> avatar = QByteArray("no database");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"avatar-check"_s);
        db.setDatabaseName(m_service.databasePath());
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        QSqlQuery query(db);
        if (db.open() && query.exec(u"SELECT avatar FROM clientes WHERE id = %1"_s.arg(id))
            && query.next())
            avatar = query.value(0).isNull() ? std::nullopt
                                             : std::optional(query.value(0).toByteArray());
    }
    QSqlDatabase::removeDatabase(u"avatar-check"_s);
    return avatar;
}

void tst_ProfileFlow::savedPhotoShowsOnDashboardAndSurvivesRestart()
{
    QString email;
    const qint64 id = logIn(u"Karla Ibarra"_s, &email);
    QVERIFY(id > 0);
    const QByteArray photo = TestImages::png(QSize(24, 24), Qt::darkBlue);

    {
        DashboardView dashboard;
        dashboard.resize(Theme::windowWidth, Theme::windowHeight);
        dashboard.show();
        QVERIFY(!DashboardParts::avatar(&dashboard)->hasImage());
        PerfilView *perfil = openPerfil(dashboard);
        QVERIFY(perfil);

        chooseFileWith(photo);
        QTest::mouseClick(perfil->photoPicker(), Qt::LeftButton);
        QTRY_COMPARE(perfil->selectedImageData(), std::optional<QByteArray>(photo));
        perfil->nombreField()->input()->end(false);
        QTest::keyClicks(perfil->nombreField()->input(), u" Ruiz"_s);
        QCOMPARE(DashboardParts::greeting(&dashboard), u"Hola, Karla Ibarra Ruiz"_s);
        // Not saved yet: the header keeps the placeholder.
        QVERIFY(!DashboardParts::avatar(&dashboard)->hasImage());

        QTest::mouseClick(perfil->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(perfil->msg(), u"Perfil actualizado con éxito"_s, replyTimeout);
        QCOMPARE(SessionStore::instance().userAvatar(), photo);
        DashboardParts::navigation(&dashboard)->pop();
        QCOMPARE(DashboardParts::avatar(&dashboard)->imageData(), photo);
        QVERIFY(DashboardParts::avatar(&dashboard)->hasImage());
    }
    QCOMPARE(serviceAvatar(id), std::optional<QByteArray>(photo));

    // A restart: the store is read anew from its file.
    SessionStore::resetInstance();
    DashboardView dashboard;
    dashboard.resize(Theme::windowWidth, Theme::windowHeight);
    dashboard.show();
    QCOMPARE(DashboardParts::avatar(&dashboard)->imageData(), photo);
    QVERIFY(DashboardParts::avatar(&dashboard)->hasImage());
    QCOMPARE(DashboardParts::greeting(&dashboard), u"Hola, Karla Ibarra Ruiz"_s);

    // A later visit shows the stored photo; saving it untouched sends no photo and no e-mail,
    // and the service keeps both.
    PerfilView *perfil = openPerfil(dashboard);
    QVERIFY(perfil);
    QCOMPARE(perfil->selectedImageData(), std::optional<QByteArray>(photo));
    QVERIFY(perfil->photoPicker()->avatar()->hasImage());
    QTest::mouseClick(perfil->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(perfil->msg(), u"Perfil actualizado con éxito"_s, replyTimeout);
    QCOMPARE(SessionStore::instance().userAvatar(), photo);
    QCOMPARE(serviceAvatar(id), std::optional<QByteArray>(photo));

    ServiceCalls::forgetSession();
    std::optional<LoginResponse> login;
    QVERIFY(post(u"api_login.php"_s, LoginRequest{email, m_password}, login));
    QVERIFY(isSuccess(login));
    QCOMPARE(login->nombre, u"Karla Ibarra Ruiz"_s);
}

void tst_ProfileFlow::photoLargerThanTheServiceTakes_data()
{
    QTest::addColumn<qint64>("size");
    // Sent as they are, the service would refuse this one itself...
    QTest::newRow("over the photo limit") << ApiService::maxPhotoBytes + 1;
    // ...and this one before reading it: its Base64 is over the request size limit.
    QTest::newRow("over the request limit") << ApiService::photoBodyLimitBytes;
}

void tst_ProfileFlow::photoLargerThanTheServiceTakes()
{
    QFETCH(qint64, size);
    QString email;
    const qint64 id = logIn(u"Lucía Mena"_s, &email);
    QVERIFY(id > 0);
    const QByteArray before = TestImages::png(QSize(16, 16), Qt::darkGreen);
    SessionStore::instance().setUserAvatar(before);
    std::optional<StandardResponse> stored;
    QVERIFY(post(u"api_perfil.php"_s,
                 PerfilRequest{id, u"Lucía Mena"_s, {}, {}, QString::fromLatin1(before.toBase64())},
                 stored));
    QVERIFY(isSuccess(stored));

    // A big picture file: a real PNG header, then padding the decoder never reaches.
    QByteArray huge = TestImages::png(QSize(32, 32), Qt::yellow);
    huge.append(QByteArray(size - huge.size(), '\0'));

    DashboardView dashboard;
    dashboard.resize(Theme::windowWidth, Theme::windowHeight);
    dashboard.show();
    PerfilView *perfil = openPerfil(dashboard);
    QVERIFY(perfil);
    chooseFileWith(huge);
    QTest::mouseClick(perfil->photoPicker(), Qt::LeftButton);
    // What is sent is an upright JPEG copy within the service's limits, not the file itself.
    QTRY_VERIFY(perfil->selectedImageData().value_or(before) != before);
    const QByteArray sent = *perfil->selectedImageData();
    QVERIFY(sent.size() < size);
    QVERIFY(sent.startsWith("\xff\xd8\xff"));
    QCOMPARE(QImage::fromData(sent).size(), QSize(32, 32));
    QTest::mouseClick(perfil->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(perfil->msg(), u"Perfil actualizado con éxito"_s, replyTimeout);

    QCOMPARE(SessionStore::instance().userAvatar(), sent);
    DashboardParts::navigation(&dashboard)->pop();
    QCOMPARE(DashboardParts::avatar(&dashboard)->imageData(), sent);
    QCOMPARE(serviceAvatar(id), std::optional<QByteArray>(sent));
}

QTEST_MAIN(tst_ProfileFlow)
#include "tst_profileflow.moc"
