#include "views/profile/DeveloperContact.h"

#include "core/AppSettings.h"

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QUrl> openableUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

} // namespace

DeveloperContact DeveloperContact::fromSettings()
{
    return {AppSettings::developerWebsite.toString(), AppSettings::developerWebsiteText.toString(),
            AppSettings::developerEmail.toString()};
}

std::optional<QUrl> DeveloperContact::websiteUrl() const
{
    return openableUrl(website);
}

std::optional<QUrl> DeveloperContact::emailUrl() const
{
    return openableUrl(u"mailto:"_s + email);
}
