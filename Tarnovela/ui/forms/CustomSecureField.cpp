#include "ui/forms/CustomSecureField.h"

CustomSecureField::CustomSecureField(const QString &hint, QBindable<QString> text, QWidget *parent)
    : FieldBox(hint, std::move(text), QLineEdit::Password, parent)
{}
