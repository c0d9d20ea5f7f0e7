// The input box every form shares: a single-line input with a placeholder, the default padding
// around it, on white, clipped to a continuous rounded rectangle of radius 16, with a 1-point
// outline of system gray at opacity 0.2 drawn over it. It takes the full width it is offered and
// the height of one line plus the padding; the text is in the default body font and color.
//
// The box owns no text: it is bound two-way to a string of the screen that places it, or to a
// session key. Every edit writes the string at once, and every change of the string shows in the
// box. The return key does nothing: it neither submits the form nor moves the focus. A click
// anywhere on the white box, its padding too, puts the cursor in the input; the keyboard's focus
// ring goes around the whole box.
// CustomTextField and CustomSecureField are the two kinds of box.
#pragma once

#include <QBindable>
#include <QLineEdit>
#include <QWidget>

class FieldBox : public QWidget
{
    Q_OBJECT

public:
    QString hint() const { return m_input->placeholderText(); }
    QLineEdit *input() const { return m_input; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    FieldBox(const QString &hint, QBindable<QString> text, QLineEdit::EchoMode echoMode,
             QWidget *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_input;
};
