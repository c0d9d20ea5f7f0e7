#include "ui/forms/SecureInputAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/forms/SecureInput.h"

#include <QFontMetrics>

namespace {

QAccessible::UpdateHandler passedOn = nullptr;

QString masked(const QString &text)
{
    return QString(text.size(), SecureInput::maskCharacter);
}

void forward(QAccessibleEvent *event);

// Qt's line edit puts the text itself into its text events; a secure input's are sent on with
// mask characters instead, every other event as it is.
void maskTextEvents(QAccessibleEvent *event)
{
    if (!qobject_cast<SecureInput *>(event->object())) {
        forward(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent safe(event->object(), inserted->changePosition(),
                                        masked(inserted->textInserted()));
        forward(&safe);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent safe(event->object(), removed->changePosition(),
                                        masked(removed->textRemoved()));
        forward(&safe);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent safe(event->object(), updated->changePosition(),
                                        masked(updated->textRemoved()),
                                        masked(updated->textInserted()));
        forward(&safe);
        return;
    }
    default:
        break;
    }
    forward(event);
}

void forward(QAccessibleEvent *event)
{
    if (passedOn) {
        passedOn(event);
        return;
    }
    // Qt's own path to the platform's bridge runs while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(maskTextEvents);
}

} // namespace

SecureInputAccessible::SecureInputAccessible(SecureInput *input)
    : QAccessibleWidget(input, QAccessible::EditableText)
{}

void SecureInputAccessible::install()
{
    AccessibleFactory::install<SecureInput, SecureInputAccessible>();
    static const bool masking = [] {
        passedOn = QAccessible::installUpdateHandler(maskTextEvents);
        return true;
    }();
    Q_UNUSED(masking);
}

SecureInput *SecureInputAccessible::input() const
{
    return static_cast<SecureInput *>(widget());
}

void *SecureInputAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString SecureInputAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return input()->accessibleName().isEmpty() ? input()->placeholderText()
                                                   : input()->accessibleName();
    case QAccessible::Value:
        return input()->maskedText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State SecureInputAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

void SecureInputAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !input()->hasSelectedText())
        return;
    *startOffset = input()->selectionStart();
    *endOffset = input()->selectionEnd();
}

int SecureInputAccessible::selectionCount() const
{
    return input()->hasSelectedText() ? 1 : 0;
}

void SecureInputAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void SecureInputAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        input()->deselect();
}

void SecureInputAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        input()->setSelection(startOffset, endOffset - startOffset);
}

int SecureInputAccessible::cursorPosition() const
{
    return input()->cursorPosition();
}

void SecureInputAccessible::setCursorPosition(int position)
{
    input()->setCursorPosition(position);
}

QString SecureInputAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = input()->maskedText();
    startOffset = std::clamp(startOffset, 0, int(shown.size()));
    endOffset = std::clamp(endOffset, startOffset, int(shown.size()));
    return shown.mid(startOffset, endOffset - startOffset);
}

int SecureInputAccessible::characterCount() const
{
    return int(input()->text().size());
}

QRect SecureInputAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return {};
    // The masked characters sit side by side from the start of the input's text.
    const QFontMetrics metrics(input()->font());
    const int width = metrics.horizontalAdvance(SecureInput::maskCharacter);
    const QRect contents = input()->contentsRect();
    const QPoint origin = input()->mapToGlobal(contents.topLeft());
    return {origin.x() + offset * width, origin.y(), width, contents.height()};
}

int SecureInputAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = input()->mapFromGlobal(point);
    if (!input()->rect().contains(local))
        return -1;
    return std::min(input()->cursorPositionAt(local), characterCount());
}

void SecureInputAccessible::scrollToSubstring(int, int) {}

QString SecureInputAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}
