#include "ui/forms/SecureInput.h"

#include "ui/forms/SecureInputAccessible.h"

SecureInput::SecureInput(QWidget *parent)
    : QLineEdit(parent)
{
    SecureInputAccessible::install();
    setEchoMode(QLineEdit::Password);
}
