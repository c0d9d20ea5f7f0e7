// Catches the URLs the app hands to the system, in the order they came:
//
//     UrlCatcher catcher;
//     QDesktopServices::setUrlHandler(u"mailto"_s, &catcher, "open");
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

    QStringList texts() const
    {
        QStringList result;
        for (const QUrl &url : urls)
            result.append(url.toString());
        return result;
    }

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};
