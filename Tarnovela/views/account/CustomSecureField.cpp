#include "CustomSecureField.h"

CustomSecureField::CustomSecureField(const QString &hint, QString &text, QWidget *parent)
    : FieldBox(hint, text, QLineEdit::Password, parent)
{}
