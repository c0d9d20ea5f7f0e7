// The session file and the cookie file replaced by something that is not a regular file: each
// counts as missing, at once, and a later write puts a regular file back.
#include "core/PersistentCookieJar.h"
#include "core/SessionStore.h"

#include <QFile>
#include <QNetworkCookie>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Puts a thing of the given kind at path; false when this system cannot make it.
bool plant(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"fifo"_s)
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == u"directory"_s)
        return ::mkdir(name.constData(), 0700) == 0;
    if (kind == u"symlink loop"_s)
        return ::symlink(name.constData(), name.constData()) == 0;
    if (kind == u"link to /dev/zero"_s)
        return ::symlink("/dev/zero", name.constData()) == 0;
    return false;
}

void kinds()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind :
         {u"fifo"_s, u"directory"_s, u"symlink loop"_s, u"link to /dev/zero"_s})
        QTest::newRow(qPrintable(kind)) << kind;
}

} // namespace

class TestStoreFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionFile_data() { kinds(); }
    void sessionFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"session.json"_s);
        QVERIFY(plant(kind, path));
        // A pipe with no writer would hold this read for ever.
        SessionStore store(path);
        QCOMPARE(store.userId(), qint64(0));
        QVERIFY(store.userNombre().isEmpty());
        if (kind != u"directory"_s) {
            QFile::remove(path);
            QVERIFY(store.setUserId(7));
            QCOMPARE(SessionStore(path).userId(), qint64(7));
        }
    }

    void cookieFile_data() { kinds(); }
    void cookieFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"cookies.txt"_s);
        QVERIFY(plant(kind, path));
        PersistentCookieJar jar(path);
        QVERIFY(jar.cookiesForUrl(QUrl(u"https://api.tarnovela.com/"_s)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStoreFiles)
#include "tst_storefiles.moc"
