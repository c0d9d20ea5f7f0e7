#include "UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace UrlOpener {

bool open(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

} // namespace UrlOpener
