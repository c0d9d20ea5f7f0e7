// How the app answers the keyboard, for every window and control at once: it rings the focused
// control while the focus came from the keyboard (Tab, Backtab, a shortcut; also a focus moved
// by the app while the keyboard was last used) and never after a mouse click, which hides the
// ring until the keyboard moves the focus again; and Enter or Return presses a focused button,
// as Space already does.
//
// install() sets it up once per application; the app's controls call it when they are built.
#pragma once

#include <QObject>
#include <QPointer>

class FocusRing;
class QWidget;

class KeyboardFocus : public QObject
{
    Q_OBJECT

public:
    static void install();
    static KeyboardFocus *instance();

    // Whether the focus came from the keyboard: the focused control shows its ring.
    bool isKeyboardFocus() const { return m_keyboard; }
    FocusRing *ring() const;

    // Gives the focus to the first control within area that takes it by Tab, in Tab order, or to
    // area itself when it holds none, so that the keyboard and assistive technology go on from
    // a screen that has just appeared.
    static void focusFirstControl(QWidget *area);

Q_SIGNALS:
    void keyboardFocusChanged(bool keyboard);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardFocus(QObject *parent);
    void setKeyboard(bool keyboard);
    void ringFocus();

    bool m_keyboard = false;
    bool m_lastInputMouse = false;
    QPointer<FocusRing> m_ring;
};
