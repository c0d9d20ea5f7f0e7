#include "core/PersistentCookieJar.h"

#include "core/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QSaveFile>

namespace {

// The file is small; anything beyond this is not a file this jar wrote.
constexpr qint64 maxFileBytes = 1024 * 1024;

bool isPersistent(const QNetworkCookie &cookie)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() > QDateTime::currentDateTimeUtc();
}

} // namespace

PersistentCookieJar::PersistentCookieJar(QString filePath, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_filePath(std::move(filePath))
{
    load();
}

bool PersistentCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList,
                                            const QUrl &url)
{
    // An expired cookie in the list deletes a stored one without counting as a change, so any
    // reply that set cookies is written through.
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    if (!cookieList.isEmpty())
        save();
    return added;
}

void PersistentCookieJar::clear(const QList<QByteArray> &kept)
{
    QList<QNetworkCookie> remaining = allCookies();
    remaining.removeIf(
        [&kept](const QNetworkCookie &cookie) { return !kept.contains(cookie.name()); });
    setAllCookies(remaining);
    save();
}

void PersistentCookieJar::load()
{
    QFile file;
    if (!RegularFile::openForReading(file, m_filePath) || file.size() > maxFileBytes)
        return;
    QList<QNetworkCookie> cookies;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(line)) {
            // A stored cookie without a domain is damaged; it could never be matched safely.
            if (isPersistent(cookie) && !cookie.domain().isEmpty())
                cookies.append(cookie);
        }
    }
    setAllCookies(cookies);
}

void PersistentCookieJar::save() const
{
    QByteArray contents;
    for (const QNetworkCookie &cookie : allCookies()) {
        if (isPersistent(cookie))
            contents += cookie.toRawForm(QNetworkCookie::Full) + '\n';
    }
    if (contents.isEmpty()) {
        QFile::remove(m_filePath);
        return;
    }
    const QFileInfo info(m_filePath);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}
