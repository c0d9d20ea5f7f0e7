// The modal alert: a title, a message, optionally a text input, and buttons, over a dimmed
// window. It is shown while its presented flag is true and any of its buttons closes it: the
// button's action runs, then the alert sets the flag back to false and says so with
// presentedChanged(false). With two buttons they sit side by side, the cancel-role one at the
// leading side in bold; with more they are stacked, the cancel-role one last.
//
//     m_dialog = new Alert(u"Recuperar Contraseña"_s, this);
//     m_dialog->setMessage(...);
//     m_dialog->addTextField(u"Ingresa tu correo registrado"_s,
//                            QBindable<QString>(&m_recuperarEmail));
//     m_dialog->addButton(u"Enviar"_s, Alert::Default, [this] { sendRecuperar(); });
//     m_dialog->addButton(u"Cancelar"_s, Alert::Cancel);
//     m_dialog->bindPresented(QBindable<bool>(&m_showRecuperarDialog));
//
// The text input is bound two-way to a string of the screen: every edit writes it, and every
// change of it shows in the input. Bound to a Boolean of the screen, the alert is shown while it
// is true, and a button that closes the alert writes false. The alert covers the host's window
// while presented and is deleted with its host.
//
// It is modal for the keyboard as for the pointer: while presented the focus stays inside it (Tab
// and Backtab cycle through its input and buttons), nothing behind it takes the focus, a key or a
// shortcut, and Escape presses its cancel-role button. When it closes, the focus goes back to the
// control that had it before, with no text selected.
#pragma once

#include <QBindable>
#include <QList>
#include <QPointer>
#include <QProperty>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLineEdit;
class RoundedBox;
class Stack;
class Text;

class Alert : public QWidget
{
    Q_OBJECT

public:
    enum Role { Default, Cancel };

    Alert(const QString &title, QWidget *host);

    void setMessage(const QString &message);
    QLineEdit *addTextField(const QString &placeholder, QBindable<QString> text);
    QAbstractButton *addButton(const QString &text, Role role, std::function<void()> action = {});

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    // Shown while presented is true; closing writes false.
    void bindPresented(QBindable<bool> presented);

    QString title() const;
    QString message() const;
    QLineEdit *textField() const { return m_field; }
    QList<QAbstractButton *> buttons() const;
    QAbstractButton *button(const QString &text) const;
    // The dialog box itself, without the dimmed ground.
    QWidget *panel() const;

Q_SIGNALS:
    void presentedChanged(bool presented);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Action
    {
        QAbstractButton *button;
        Role role;
        std::function<void()> run;
    };

    void arrangeButtons();
    void press(int index);
    void place();
    // The alert's own controls that take the focus, in Tab order.
    QList<QWidget *> focusables() const;
    void focusInside();
    bool isBehind(QObject *object) const;

    QPointer<QWidget> m_host;
    bool m_presented = false;
    RoundedBox *m_panel;
    Text *m_title;
    Text *m_message;
    QWidget *m_fieldFrame = nullptr;
    QLineEdit *m_field = nullptr;
    QBindable<bool> m_presentedSource;
    QPropertyNotifier m_presentedNotifier;
    QWidget *m_buttonArea;
    QList<Action> m_actions;
    QPointer<QWidget> m_returnFocus;
};
