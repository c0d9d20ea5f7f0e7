// What assistive technology sees of a FieldBox: the plain frame around its input. The input is
// what takes the focus, so the frame never reports itself focused along with it.
#pragma once

#include <QAccessibleWidget>

class FieldBox;

class FieldBoxAccessible : public QAccessibleWidget
{
public:
    explicit FieldBoxAccessible(FieldBox *box);

    // Makes Qt's accessibility use this interface for every FieldBox; idempotent.
    static void install();

    QAccessible::State state() const override;
};
