#include "PhoneWindow.h"

#include "CrossFade.h"
#include "Theme.h"

PhoneWindow::PhoneWindow(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(Theme::windowWidth, Theme::windowHeight);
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
    }
}

void PhoneWindow::setRoot(QWidget *root, Animation::Curve curve, std::chrono::milliseconds duration)
{
    const QPixmap before = isVisible() && m_root ? grab() : QPixmap();
    setRoot(root);
    if (!before.isNull())
        CrossFade::run(this, before, duration, curve);
}

void PhoneWindow::resizeEvent(QResizeEvent *)
{
    if (m_root)
        m_root->setGeometry(rect());
}
