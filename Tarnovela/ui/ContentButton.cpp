#include "ui/ContentButton.h"

#include "ui/ContentButtonAccessible.h"
#include "ui/KeyboardFocus.h"

#include <QVBoxLayout>

ContentButton::ContentButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocus::install();
    ContentButtonAccessible::install();
}

QSize ContentButton::sizeHint() const
{
    return m_layout->sizeHint();
}

QSize ContentButton::minimumSizeHint() const
{
    return m_layout->minimumSize();
}

void ContentButton::paintEvent(QPaintEvent *)
{
    // The content paints itself.
}
