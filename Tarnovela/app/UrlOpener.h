// Hands an absolute URL to the system's default handler (the browser, the mail client) with no
// options; whether it opens is not looked at. Goes through QDesktopServices, so tests catch the
// URL with QDesktopServices::setUrlHandler.
#pragma once

class QUrl;

namespace UrlOpener {

// Opens url when it is valid and absolute; returns whether it was handed over.
bool open(const QUrl &url);

} // namespace UrlOpener
