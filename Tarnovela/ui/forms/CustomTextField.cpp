#include "ui/forms/CustomTextField.h"

CustomTextField::CustomTextField(const QString &hint, QBindable<QString> text, bool isDecimal,
                                 QWidget *parent)
    : FieldBox(hint, std::move(text), QLineEdit::Normal, parent)
    , m_isDecimal(isDecimal)
{
    if (isDecimal)
        input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}
