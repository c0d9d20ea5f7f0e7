// Who built the app and how to reach them: the developer's website, the text shown for it, and
// the developer's e-mail address. The app's own values are fixed settings.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

struct DeveloperContact
{
    QString website;     // an https URL
    QString websiteText; // the site's address without its scheme
    QString email;

    static DeveloperContact fromSettings();

    // The links the contact card offers; nothing when the setting forms no URL that the system
    // could open.
    std::optional<QUrl> websiteUrl() const;
    std::optional<QUrl> emailUrl() const; // "mailto:" followed by the address
};
