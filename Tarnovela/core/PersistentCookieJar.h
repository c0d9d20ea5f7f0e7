// A cookie jar that keeps the cookies with an expiry date in a file, so that a session the
// service started survives a restart of the app. Cookies without an expiry date live only in
// memory, as in a browser. The file is replaced atomically and is readable by its owner only;
// while there is nothing to keep there is no file.
#pragma once

#include <QNetworkCookieJar>
#include <QString>

class PersistentCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit PersistentCookieJar(QString filePath, QObject *parent = nullptr);

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    // Forgets every cookie, in memory and in the file, but those named in kept.
    void clear(const QList<QByteArray> &kept = {});

private:
    void load();
    void save() const;

    const QString m_filePath;
};
