#include "ui/InputBinding.h"

#include <QLineEdit>

void InputBinding::bind(QLineEdit *input, QBindable<QString> source)
{
    new InputBinding(input, std::move(source));
}

InputBinding::InputBinding(QLineEdit *input, QBindable<QString> source)
    : QObject(input)
    , m_input(input)
    , m_source(std::move(source))
{
    show();
    m_notifier = m_source.addNotifier([this] { show(); });
    // Every change of the input, typed or not, so that input and string never disagree. What the
    // input shows of the string is not written back: that would end a binding the string has.
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text != m_source.value())
            m_source.setValue(text);
    });
}

void InputBinding::show()
{
    const QString value = m_source.value();
    // Unchanged text keeps the cursor and the selection where the typing left them.
    if (m_input->text() != value)
        m_input->setText(value);
}
