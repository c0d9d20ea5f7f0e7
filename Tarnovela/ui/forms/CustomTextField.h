// The single-line input box of every form (see FieldBox). isDecimal asks for the decimal keypad;
// it is only a hint to the input method: the box still takes any text typed or pasted, and
// turning it into a number is the screen's business.
//
//     auto *peso = new CustomTextField(u"Peso (lbs)"_s, QBindable<QString>(&m_peso), true);
#pragma once

#include "ui/forms/FieldBox.h"

class CustomTextField : public FieldBox
{
    Q_OBJECT

public:
    CustomTextField(const QString &hint, QBindable<QString> text, bool isDecimal,
                    QWidget *parent = nullptr);

    bool isDecimal() const { return m_isDecimal; }

private:
    bool m_isDecimal;
};
