// What assistive technology sees of a SecureInput: a protected editable text, named by its
// accessible name, whose text is mask characters only, one per character typed.
#pragma once

#include <QAccessibleWidget>

class SecureInput;

class SecureInputAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit SecureInputAccessible(SecureInput *input);

    // Makes Qt's accessibility use this interface for every SecureInput and mask the text
    // events sent for one; idempotent.
    static void install();

    SecureInput *input() const;

    void *interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface, over the masked text.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;
};
