#include "ui/KeyboardFocus.h"

#include "ui/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

KeyboardFocus *installed = nullptr;

// Controls that draw their focus themselves, or take none.
bool wantsRing(const QWidget *widget)
{
    return widget && (widget->focusPolicy() & Qt::TabFocus)
           && !widget->property("tarnovelaPaintsOwnFocus").toBool();
}

} // namespace

void KeyboardFocus::install()
{
    if (!installed && qApp)
        installed = new KeyboardFocus(qApp);
}

KeyboardFocus *KeyboardFocus::instance()
{
    install();
    return installed;
}

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

void KeyboardFocus::focusFirstControl(QWidget *area)
{
    for (QWidget *widget = area->nextInFocusChain(); widget && widget != area;
         widget = widget->nextInFocusChain()) {
        if (area->isAncestorOf(widget) && !widget->focusProxy()
            && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
            && widget->isVisibleTo(area)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    area->setFocus(Qt::OtherFocusReason);
}

FocusRing *KeyboardFocus::ring() const
{
    return m_ring;
}

void KeyboardFocus::setKeyboard(bool keyboard)
{
    if (keyboard == m_keyboard)
        return;
    m_keyboard = keyboard;
    Q_EMIT keyboardFocusChanged(keyboard);
}

void KeyboardFocus::ringFocus()
{
    QWidget *focused = QApplication::focusWidget();
    const bool ringed = m_keyboard && wantsRing(focused) && focused->window()->isActiveWindow();
    if (!ringed) {
        if (m_ring)
            m_ring->follow(nullptr);
        return;
    }
    if (!m_ring)
        m_ring = new FocusRing(focused->window());
    m_ring->follow(focused);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        if (watched != QApplication::focusWidget())
            break;
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            // Qt also passes the focus on "by Tab" when a click hides the focused control.
            if (!m_lastInputMouse)
                setKeyboard(true);
            break;
        case Qt::MouseFocusReason:
            setKeyboard(false);
            break;
        default:
            break;
        }
        ringFocus();
        break;
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
        // Focus that leaves the window takes its ring along until it comes back.
        if (m_ring && m_ring->control() == watched)
            ringFocus();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        m_lastInputMouse = true;
        if (m_keyboard) {
            setKeyboard(false);
            ringFocus();
        }
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        m_lastInputMouse = false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Only the focused button itself, not one the key would reach by propagation.
            if (auto *button = qobject_cast<QAbstractButton *>(watched);
                button && button->window()->focusWidget() == button && button->isEnabled()
                && !key->isAutoRepeat()) {
                button->click();
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
