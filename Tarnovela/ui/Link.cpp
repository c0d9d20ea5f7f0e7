#include "ui/Link.h"

#include "ui/UrlOpener.h"

Link::Link(const QUrl &url, QWidget *parent)
    : ContentButton(parent)
    , m_url(url)
{
    connect(this, &QAbstractButton::clicked, this, [this] { UrlOpener::open(m_url, this); });
}
