// Binds a single-line input two-way to a bindable string: the input shows the string and follows
// every change of it, and every change of the input (an edit, or a text set on it) writes the
// string at once. The binding lives as long as the
// input; the string must outlive the input or be dropped with it (screen state whose widgets are
// the screen's children, session keys).
//
//     InputBinding::bind(m_trackingField, QBindable<QString>(&m_trackingText));
#pragma once

#include <QBindable>
#include <QObject>
#include <QProperty>
#include <QString>

class QLineEdit;

class InputBinding : public QObject
{
    Q_OBJECT

public:
    static void bind(QLineEdit *input, QBindable<QString> source);

private:
    InputBinding(QLineEdit *input, QBindable<QString> source);
    void show();

    QLineEdit *m_input;
    QBindable<QString> m_source;
    QPropertyNotifier m_notifier;
};
