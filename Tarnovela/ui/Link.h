// A link: a button whose face is any layout of widgets and whose tap hands its URL (https or
// mailto:) to the system's default handler through UrlOpener.
//
//     auto *web = new Link(QUrl(AppSettings::developerWebsite.toString()));
//     web->contentLayout()->addWidget(row);   // "🌐 Sitio Web:", flexible space, the address
#pragma once

#include "ui/ContentButton.h"

#include <QUrl>

class Link : public ContentButton
{
    Q_OBJECT

public:
    explicit Link(const QUrl &url, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }

private:
    QUrl m_url;
};
