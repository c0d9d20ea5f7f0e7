// The input of a CustomSecureField: a QLineEdit in password mode whose characters never reach
// assistive technology. Its interface (SecureInputAccessible) shows one mask character per
// character typed, and every text event Qt sends for it (inserted, removed, replaced text) is
// passed on to the platform's bridge with the same mask characters in place of the text.
#pragma once

#include <QLineEdit>

class SecureInput : public QLineEdit
{
    Q_OBJECT

public:
    explicit SecureInput(QWidget *parent = nullptr);

    // The character shown, and told, for each character of the text.
    static constexpr QChar maskCharacter{0x2022};
    QString maskedText() const { return QString(text().size(), maskCharacter); }
};
