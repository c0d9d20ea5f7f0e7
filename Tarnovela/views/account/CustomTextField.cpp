#include "CustomTextField.h"

CustomTextField::CustomTextField(const QString &hint, QString &text, bool isDecimal,
                                 QWidget *parent)
    : FieldBox(hint, text, QLineEdit::Normal, parent)
    , m_isDecimal(isDecimal)
{
    if (isDecimal)
        input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}
