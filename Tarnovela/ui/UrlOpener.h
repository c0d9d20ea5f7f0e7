// Hands an absolute URL to the system's default handler (the browser, the mail client) with no
// options. Goes through QDesktopServices, so tests catch the URL with
// QDesktopServices::setUrlHandler. When the system has nothing to open it with, the customer is
// told so in an alert over the window of context (else the active window), with the address in a
// read-only field to select and a button that copies it.
#pragma once

class QUrl;
class QWidget;

namespace UrlOpener {

// Opens url when it is valid and absolute; returns false, handing nothing over, otherwise.
bool open(const QUrl &url, QWidget *context = nullptr);

} // namespace UrlOpener
