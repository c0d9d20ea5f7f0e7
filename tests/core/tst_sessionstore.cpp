// The session store: defaults, persistence across a restart and a killed process, one
// notification per write, the bindable keys, strict reads of damaged files, and the avatar kept
// in a file of its own.
#include "core/SessionStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

#include <signal.h>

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
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(u"session.json"_s);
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
        QCOMPARE(filesBesideTheRecord(), QStringList{u"session.json"_s});
        // The avatar has a file of its own, and replacing it leaves one.
        store.setUserAvatar(sampleAvatar);
        store.setUserAvatar(QByteArray(1000, 'x'));
        QCOMPARE(filesBesideTheRecord().size(), 2);
        store.setUserAvatar({});
        QCOMPARE(filesBesideTheRecord(), QStringList{u"session.json"_s});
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
        writeRecord(contents);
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

    void resetDeletesTheInstance()
    {
        SessionStore::instance().setUserNombre(u"vigente"_s);
        QPointer<SessionStore> before = &SessionStore::instance();
        SessionStore::resetInstance();
        QVERIFY(before.isNull());
        QCOMPARE(SessionStore::instance().userNombre(), u"vigente"_s);
        SessionStore::instance().setUserNombre({});
    }

    void readsAreStrict_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("email");
        const QString ana = u"Ana"_s;
        auto row = [&](const char *name, const QByteArray &idJson, qint64 id) {
            QTest::newRow(name) << (R"({"user_id":)" + idJson + R"(,"user_nombre":"Ana"})") << id
                                << ana << QString();
        };
        // What the store writes, and integral JSON numbers.
        row("decimal text", R"("42")", 42);
        row("negative text", R"("-7")", -7);
        row("zero text", R"("0")", 0);
        row("lowest", R"("-9223372036854775808")", std::numeric_limits<qint64>::min());
        row("highest", R"("9223372036854775807")", std::numeric_limits<qint64>::max());
        row("integral number", "42", 42);
        row("negative number", "-3", -3);
        row("number with zero fraction", "12.0", 12);
        // Anything else is nobody.
        row("true", "true", 0);
        row("false", "false", 0);
        row("null", "null", 0);
        row("leading space", R"(" 5")", 0);
        row("trailing space", R"("5 ")", 0);
        row("plus sign", R"("+5")", 0);
        row("leading zero", R"("05")", 0);
        row("minus zero", R"("-0")", 0);
        row("empty text", R"("")", 0);
        row("minus alone", R"("-")", 0);
        row("hex", R"("0x10")", 0);
        row("exponent text", R"("1e3")", 0);
        row("fraction text", R"("1.0")", 0);
        row("wide digits", R"("１２")", 0);
        row("arabic-indic digits", R"("٤٢")", 0);
        row("beyond 64 bits", R"("9223372036854775808")", 0);
        row("below 64 bits", R"("-9223372036854775809")", 0);
        row("fraction", "1.5", 0);
        row("huge number", "1e300", 0);
        row("integral number at 2^53", "9007199254740992", 9007199254740992);
        row("number beyond 2^53", "9007199254740993", 0);
        row("number beyond exact doubles", "18014398509481985.0", 0);
        row("array", "[5]", 0);
        row("object", R"({"id":5})", 0);

        QTest::newRow("texts of other types")
            << R"({"user_id":"9","user_nombre":5,"user_email":["a@b"]})"_ba << qint64(9)
            << QString() << QString();
        QTest::newRow("null texts") << R"({"user_nombre":null,"user_email":null})"_ba << qint64(0)
                                    << QString() << QString();
        QTest::newRow("unknown keys are ignored")
            << R"({"user_id":"3","user_email":"x@y","otro":1})"_ba << qint64(3) << QString()
            << u"x@y"_s;
    }
    void readsAreStrict()
    {
        QFETCH(QByteArray, contents);
        writeRecord(contents);
        SessionStore store(m_path);
        QTEST(store.userId(), "id");
        QTEST(store.userNombre(), "nombre");
        QTEST(store.userEmail(), "email");
        QCOMPARE(store.userAvatar(), QByteArray());
    }

    void avatarReadsAreStrict_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Only a file of its own holds the avatar, never the record itself.
        QTest::newRow("avatar inside the record")
            << "{\"user_avatar\":\"" + sampleAvatar.toBase64() + "\"}";
        QTest::newRow("file elsewhere") << R"({"user_avatar_file":"../secret"})"_ba;
        QTest::newRow("file of another name") << R"({"user_avatar_file":"other.png"})"_ba;
        QTest::newRow("file missing")
            << R"({"user_avatar_file":"session.json.avatar-0123456789abcdef"})"_ba;
        QTest::newRow("file name not text") << R"({"user_avatar_file":true})"_ba;
    }
    void avatarReadsAreStrict()
    {
        QFETCH(QByteArray, contents);
        QFile secret(m_dir->filePath(u"../secret"_s));
        QFile other(m_dir->filePath(u"other.png"_s));
        for (QFile *file : {&secret, &other}) {
            QVERIFY(file->open(QIODevice::WriteOnly));
            file->write(sampleAvatar);
            file->close();
        }
        writeRecord(contents);
        {
            SessionStore store(m_path);
            QCOMPARE(store.userAvatar(), QByteArray());
            QVERIFY(store.setUserNombre(u"Ana"_s));
        }
        // Nothing outside the store's own files is touched.
        QVERIFY(secret.exists());
        QVERIFY(other.exists());
        QVERIFY(secret.remove());
    }

    void textWritesLeaveTheAvatarAlone()
    {
        SessionStore store(m_path);
        const QByteArray large(5 * 1024 * 1024, 'p');
        QVERIFY(store.setUserAvatar(large));
        QStringList avatars = filesBesideTheRecord();
        avatars.removeAll(u"session.json"_s);
        QCOMPARE(avatars.size(), 1);
        const QFileInfo avatarFile(m_dir->filePath(avatars.constFirst()));
        const QDateTime written = avatarFile.lastModified();
        QVERIFY(QFileInfo(m_path).size() < 512);

        QVERIFY(store.setUserNombre(u"Ana"_s));
        QVERIFY(store.setUserId(8));
        QCOMPARE(QFileInfo(avatarFile.filePath()).lastModified(), written);
        QCOMPARE(QFileInfo(m_path).size() < 512, true);
        QCOMPARE(SessionStore(m_path).userAvatar(), large);
    }

    void writesSurviveAKilledProcess_data()
    {
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("avatarSize");
        QTest::newRow("id") << QByteArrayList{"id 17"} << 17 << QString() << 0;
        QTest::newRow("texts after an avatar")
            << QByteArrayList{"avatar 3000000 a", "nombre Ana", "id -4"} << -4 << u"Ana"_s
            << 3000000;
        QTest::newRow("a new avatar")
            << QByteArrayList{"avatar 100 a", "avatar 2000000 b"} << 0 << QString() << 2000000;
        QTest::newRow("logout") << QByteArrayList{"id 5", "nombre Luis", "id 0"} << 0 << u"Luis"_s
                                << 0;
    }
    void writesSurviveAKilledProcess()
    {
        QFETCH(QByteArrayList, commands);
        QProcess writer;
        writer.start(QStringLiteral(SESSION_WRITER), {m_path});
        QVERIFY(writer.waitForStarted());
        for (const QByteArray &command : std::as_const(commands)) {
            writer.write(command + '\n');
            QVERIFY(writer.waitForReadyRead(10000));
            QCOMPARE(writer.readLine(), "ok\n");
        }
        // Killed the moment the last write has returned: nothing gets to flush or exit.
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        SessionStore store(m_path);
        QTEST(int(store.userId()), "id");
        QTEST(store.userNombre(), "nombre");
        QFETCH(int, avatarSize);
        QCOMPARE(store.userAvatar().size(), avatarSize);
        if (avatarSize > 0) {
            const auto lastAvatar
                = std::find_if(commands.crbegin(), commands.crend(),
                               [](const QByteArray &c) { return c.startsWith("avatar"); });
            QCOMPARE(store.userAvatar(), QByteArray(avatarSize, lastAvatar->back()));
        }
    }

    void killedInTheMiddleOfAWriteLeavesAWholeStore()
    {
        QProcess writer;
        writer.start(QStringLiteral(SESSION_WRITER), {m_path});
        QVERIFY(writer.waitForStarted());
        writer.write("id 3\nnombre Ana\navatar 1000 a\n");
        for (int answers = 0; answers < 3;) {
            QVERIFY(writer.waitForReadyRead(10000));
            while (writer.canReadLine()) {
                QCOMPARE(writer.readLine(), "ok\n");
                ++answers;
            }
        }
        // Killed while a large picture is being written: the store holds the old or the new
        // one, whole, and the other keys as they were.
        writer.write("avatar 20000000 b\n");
        QTest::qWait(5);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));

        SessionStore store(m_path);
        QCOMPARE(store.userId(), 3);
        QCOMPARE(store.userNombre(), u"Ana"_s);
        const QByteArray avatar = store.userAvatar();
        QVERIFY2(avatar == QByteArray(1000, 'a') || avatar == QByteArray(20000000, 'b'),
                 QByteArray::number(avatar.size()).constData());
    }

private:
    QStringList filesBesideTheRecord() const
    {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    }
    void writeRecord(const QByteArray &contents) const
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }
    QJsonObject readRecord() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
