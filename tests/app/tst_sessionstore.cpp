// The session store: defaults, persistence across a restart, one notification per write,
// the bindable keys, and damaged store files.
#include "app/SessionStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The four keys as the store reads them, for comparing whole states.
struct Snapshot
{
    qint64 id;
    QString nombre;
    QString email;
    QByteArray avatar;

    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const SessionStore &store)
{
    return {store.userId(), store.userNombre(), store.userEmail(), store.userAvatar()};
}

char *toString(const Snapshot &s)
{
    return qstrdup(u"{%1, \"%2\", \"%3\", %4 bytes}"_s.arg(s.id)
                       .arg(s.nombre, s.email)
                       .arg(s.avatar.size())
                       .toUtf8()
                       .constData());
}

// A PNG signature and bytes that are not text: zero bytes, high bytes, a newline.
const QByteArray sampleAvatar = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);

} // namespace

class TestSessionStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        SessionStore::resetInstance();
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"session.json"_s);
        QFile::remove(m_path);
    }

    void cleanup() { SessionStore::resetInstance(); }

    void freshInstallHasDefaults()
    {
        SessionStore store(m_path);
        QCOMPARE(snapshot(store), (Snapshot{0, {}, {}, {}}));
        QVERIFY(!QFile::exists(m_path));
    }

    void sharedInstanceLivesInTheAppDataFolder()
    {
        SessionStore &store = SessionStore::instance();
        QVERIFY(store.filePath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        QCOMPARE(&SessionStore::instance(), &store);
    }

    void valuesSurviveARestart_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("avatar");
        QTest::newRow("ordinary") << qint64(42) << u"Ana Pérez"_s << u"ana@correo.pa"_s
                                  << sampleAvatar;
        QTest::newRow("negative id") << qint64(-3) << u"Ñandú"_s << u"x@y"_s << QByteArray();
        QTest::newRow("max id") << std::numeric_limits<qint64>::max() << u"a"_s << u"b"_s
                                << QByteArray(1, '\0');
        QTest::newRow("min id") << std::numeric_limits<qint64>::min() << u""_s << u""_s
                                << QByteArray(300'000, 'z');
        QTest::newRow("beyond 2^53")
            << qint64(9007199254740993) << u"\"{}\"\n\t"_s << u"🙂@emoji"_s << sampleAvatar;
    }
    void valuesSurviveARestart()
    {
        QFETCH(qint64, id);
        QFETCH(QString, nombre);
        QFETCH(QString, email);
        QFETCH(QByteArray, avatar);
        {
            SessionStore store(m_path);
            QVERIFY(store.setUserId(id));
            QVERIFY(store.setUserNombre(nombre));
            QVERIFY(store.setUserEmail(email));
            QVERIFY(store.setUserAvatar(avatar));
            QCOMPARE(snapshot(store), (Snapshot{id, nombre, email, avatar}));
        }
        SessionStore restarted(m_path);
        QCOMPARE(snapshot(restarted), (Snapshot{id, nombre, email, avatar}));
    }

    void sharedInstanceSurvivesAReset()
    {
        SessionStore::instance().setUserId(77);
        SessionStore::instance().setUserNombre(u"Luis"_s);
        SessionStore::resetInstance();
        QCOMPARE(SessionStore::instance().userId(), 77);
        QCOMPARE(SessionStore::instance().userNombre(), u"Luis"_s);
        SessionStore::instance().setUserId(0);
        SessionStore::instance().setUserNombre({});
    }

    void eachWriteIsOnFileAtOnce()
    {
        SessionStore store(m_path);
        store.setUserId(5);
        // Read the file itself, not through the store: the value is there without a save step.
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(object.contains(u"user_id"_s));
        // No temporary file left behind by the atomic replacement.
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : left)
            QVERIFY2(name == u"session.json" || name.endsWith(u".lock"), qPrintable(name));
    }

    void oneNotificationPerWrite()
    {
        SessionStore store(m_path);
        QSignalSpy ids(&store, &SessionStore::userIdChanged);
        QSignalSpy nombres(&store, &SessionStore::userNombreChanged);
        QSignalSpy emails(&store, &SessionStore::userEmailChanged);
        QSignalSpy avatars(&store, &SessionStore::userAvatarChanged);

        // An observer sees the new value when it is told.
        qint64 seen = -1;
        connect(&store, &SessionStore::userIdChanged, this, [&] { seen = store.userId(); });

        store.setUserId(9);
        QCOMPARE(seen, 9);
        store.setUserId(9); // the same value again is still a write
        store.setUserId(0); // writing the default is a write, not a removal
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids.at(2).at(0).toLongLong(), 0);
        QCOMPARE(seen, 0);
        QCOMPARE(nombres.size() + emails.size() + avatars.size(), 0);

        store.setUserNombre(u"Ana"_s);
        store.setUserEmail(u"a@b"_s);
        store.setUserAvatar(sampleAvatar);
        QCOMPARE(nombres.size(), 1);
        QCOMPARE(nombres.at(0).at(0).toString(), u"Ana"_s);
        QCOMPARE(emails.size(), 1);
        QCOMPARE(avatars.size(), 1);
        QCOMPARE(avatars.at(0).at(0).toByteArray(), sampleAvatar);
        QCOMPARE(ids.size(), 3);

        SessionStore restarted(m_path);
        QCOMPARE(restarted.userId(), 0);
    }

    void logoutKeepsTheOtherKeys()
    {
        {
            SessionStore store(m_path);
            store.setUserId(12);
            store.setUserNombre(u"Marta"_s);
            store.setUserEmail(u"marta@x.pa"_s);
            store.setUserAvatar(sampleAvatar);
            store.setUserId(0);
        }
        SessionStore restarted(m_path);
        QCOMPARE(snapshot(restarted), (Snapshot{0, u"Marta"_s, u"marta@x.pa"_s, sampleAvatar}));
    }

    void damagedFileYieldsDefaultsAndIsRepaired_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("garbage") << QByteArray("\x00\xff garbage {", 12);
        QTest::newRow("truncated json") << "{\"user_id\":\"42\",\"user_nom"_ba;
        QTest::newRow("json array") << R"(["user_id", 42])"_ba;
        QTest::newRow("wrong types")
            << R"({"user_id":{"a":1},"user_nombre":[1],"user_avatar":"@@not base64@@"})"_ba;
        QTest::newRow("fractional id") << R"({"user_id":1.5})"_ba;
        QTest::newRow("id text not a number") << R"({"user_id":"12abc"})"_ba;
        QTest::newRow("empty file") << QByteArray();
    }
    void damagedFileYieldsDefaultsAndIsRepaired()
    {
        QFETCH(QByteArray, contents);
        {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        {
            SessionStore store(m_path);
            QCOMPARE(snapshot(store), (Snapshot{0, {}, {}, {}}));
            QVERIFY(store.setUserId(31));
            QVERIFY(store.setUserNombre(u"Repaired"_s));
        }
        SessionStore restarted(m_path);
        QCOMPARE(snapshot(restarted), (Snapshot{31, u"Repaired"_s, {}, {}}));
    }

    void unusableFileIsNoCrash()
    {
        // A folder where the file should be: nothing can be read or written there.
        QVERIFY(QDir().mkpath(m_path));
        SessionStore store(m_path);
        QCOMPARE(snapshot(store), (Snapshot{0, {}, {}, {}}));
        QSignalSpy ids(&store, &SessionStore::userIdChanged);
        QVERIFY(!store.setUserId(8));
        QCOMPARE(ids.size(), 1);
        QCOMPARE(store.userId(), 8); // in effect for this run all the same

        // Once the way is free again, the next write reaches the file.
        QVERIFY(QDir(m_path).removeRecursively());
        QVERIFY(store.setUserNombre(u"otra vez"_s));
        SessionStore restarted(m_path);
        QCOMPARE(restarted.userNombre(), u"otra vez"_s);
        QCOMPARE(restarted.userId(), 8);
    }

    void writesThroughTheBindablesAreStoreWrites()
    {
        SessionStore store(m_path);
        QSignalSpy ids(&store, &SessionStore::userIdChanged);
        QSignalSpy nombres(&store, &SessionStore::userNombreChanged);
        QSignalSpy emails(&store, &SessionStore::userEmailChanged);
        QSignalSpy avatars(&store, &SessionStore::userAvatarChanged);

        store.bindableUserId().setValue(41);
        store.bindableUserNombre().setValue(u"Ana"_s);
        store.bindableUserEmail().setValue(u"ana@correo.pa"_s);
        store.bindableUserAvatar().setValue(sampleAvatar);
        QCOMPARE(snapshot(store), (Snapshot{41, u"Ana"_s, u"ana@correo.pa"_s, sampleAvatar}));
        QCOMPARE(ids.size(), 1);
        QCOMPARE(ids.at(0).at(0).toLongLong(), 41);
        QCOMPARE(nombres.size(), 1);
        QCOMPARE(emails.size(), 1);
        QCOMPARE(avatars.size(), 1);
        // On file at once, as a setter's write is.
        QCOMPARE(snapshot(SessionStore(m_path)),
                 (Snapshot{41, u"Ana"_s, u"ana@correo.pa"_s, sampleAvatar}));
    }

    void bindingsFollowTheKeys()
    {
        SessionStore store(m_path);
        store.setUserNombre(u"Ana"_s);
        QProperty<QString> greeting;
        greeting.setBinding([&store] { return u"Hola, "_s + store.userNombre(); });
        QProperty<bool> loggedIn;
        loggedIn.setBinding([&store] { return store.userId() != 0; });
        QCOMPARE(greeting.value(), u"Hola, Ana"_s);
        QVERIFY(!loggedIn.value());

        store.setUserNombre(u"Luis"_s);
        QCOMPARE(greeting.value(), u"Hola, Luis"_s);
        store.bindableUserNombre().setValue(u"Marta"_s);
        QCOMPARE(greeting.value(), u"Hola, Marta"_s);
        store.setUserId(-4);
        QVERIFY(loggedIn.value());
        store.setUserId(0);
        QVERIFY(!loggedIn.value());
    }

    void forgottenInstanceNoLongerWrites()
    {
        SessionStore::instance().setUserNombre(u"vigente"_s);
        QBindable<QString> stale = SessionStore::instance().bindableUserNombre();
        SessionStore::resetInstance();
        stale.setValue(u"de antes"_s); // still memory to write to, but not the file
        QCOMPARE(SessionStore::instance().userNombre(), u"vigente"_s);
        SessionStore::resetInstance();
        QCOMPARE(SessionStore::instance().userNombre(), u"vigente"_s);
        SessionStore::instance().setUserNombre({});
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
