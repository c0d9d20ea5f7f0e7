#include "shell/PhoneWindow.h"

#include "shell/PhoneWindowAccessible.h"
#include "ui/CrossFade.h"
#include "ui/KeyboardFocus.h"
#include "ui/Theme.h"

#include <QScreen>
#include <QWindow>

PhoneWindow::PhoneWindow(QWidget *parent)
    : QWidget(parent)
{
    PhoneWindowAccessible::install();
    setMinimumSize(minimumSize);
    resize(Theme::windowWidth, Theme::windowHeight);
    setAutoFillBackground(true);
}

void PhoneWindow::setRoot(QWidget *root)
{
    if (root == m_root)
        return;
    if (m_root) {
        m_root->hide();
        m_root->deleteLater();
    }
    m_root = root;
    if (root) {
        root->setParent(this);
        root->setGeometry(rect());
        root->show();
        root->lower();
        // A new root starts at its first control, which tells a screen reader that it changed.
        KeyboardFocus::focusFirstControl(root);
    }
}

void PhoneWindow::setRoot(QWidget *root, Animation::Curve curve, std::chrono::milliseconds duration)
{
    const QPixmap before = isVisible() && m_root ? grab() : QPixmap();
    setRoot(root);
    if (!before.isNull())
        CrossFade::run(this, before, duration, curve);
}

QRect PhoneWindow::fittedGeometry(const QSize &wanted, const QRect &available,
                                  const QMargins &frame)
{
    const QRect inside = available.marginsRemoved(frame);
    const QSize size(std::min(wanted.width(), std::max(1, inside.width())),
                     std::min(wanted.height(), std::max(1, inside.height())));
    // Centred across, as high up as the frame allows when the height is short.
    const int x = inside.left() + (inside.width() - size.width()) / 2;
    const int y = size.height() < wanted.height()
                      ? inside.top()
                      : inside.top() + (inside.height() - size.height()) / 2;
    return {QPoint(x, y), size};
}

void PhoneWindow::fitToScreen()
{
    QScreen *display = screen();
    if (!display)
        return;
    const QWindow *handle = windowHandle();
    const QMargins known = handle && isVisible() ? handle->frameMargins() : QMargins();
    const QMargins frame = known.isNull() ? assumedFrame : known;
    const QRect available = display->availableGeometry();
    const QRect fitted = fittedGeometry(
        isVisible() ? size() : QSize(Theme::windowWidth, Theme::windowHeight), available, frame);
    // A display shorter than the smallest phone still gets the whole window on it.
    setMinimumSize(std::min(minimumSize.width(), fitted.width()),
                   std::min(minimumSize.height(), fitted.height()));
    const bool fits = available.contains(geometry().marginsAdded(frame));
    if (!isVisible() || !fits)
        setGeometry(fitted);
    m_fittedFrame = frame;
    m_fitting = known.isNull();
}

void PhoneWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The window manager tells the frame once the window is on screen: fit again with it.
    if (m_fitting && windowHandle() && !windowHandle()->frameMargins().isNull()
        && windowHandle()->frameMargins() != m_fittedFrame)
        fitToScreen();
}

void PhoneWindow::resizeEvent(QResizeEvent *)
{
    if (m_root)
        m_root->setGeometry(rect());
}
