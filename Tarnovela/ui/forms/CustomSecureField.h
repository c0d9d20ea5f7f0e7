// The masked input box for passwords (see FieldBox): it never shows the characters typed, and
// the bound string receives the text exactly as typed, untrimmed.
//
//     auto *pass = new CustomSecureField(u"Contraseña"_s, QBindable<QString>(&m_pass));
#pragma once

#include "ui/forms/FieldBox.h"

class CustomSecureField : public FieldBox
{
    Q_OBJECT

public:
    CustomSecureField(const QString &hint, QBindable<QString> text, QWidget *parent = nullptr);
};
