#include "ui/ContentButtonAccessible.h"

#include "ui/AccessibleFactory.h"
#include "ui/ContentButton.h"
#include "ui/Link.h"
#include "ui/Text.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void collect(const QWidget *widget, QStringList &texts)
{
    for (QObject *child : widget->children()) {
        auto *inner = qobject_cast<QWidget *>(child);
        if (!inner || inner->isHidden())
            continue;
        if (auto *text = qobject_cast<Text *>(inner)) {
            if (!text->text().isEmpty())
                texts.append(text->text());
            continue;
        }
        collect(inner, texts);
    }
}

bool isInert(const QWidget *button)
{
    return button->testAttribute(Qt::WA_TransparentForMouseEvents)
           && button->focusPolicy() == Qt::NoFocus;
}

} // namespace

ContentButtonAccessible::ContentButtonAccessible(ContentButton *button)
    : QAccessibleWidget(button,
                        qobject_cast<Link *>(button) ? QAccessible::Link : QAccessible::Button)
{}

void ContentButtonAccessible::install()
{
    AccessibleFactory::install<ContentButton, ContentButtonAccessible>();
}

QStringList ContentButtonAccessible::visibleTexts(const QWidget *widget)
{
    QStringList texts;
    collect(widget, texts);
    return texts;
}

QAccessible::State ContentButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = !isInert(widget());
    return state;
}

QString ContentButtonAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    const auto *button = static_cast<const ContentButton *>(widget());
    if (!button->accessibleName().isEmpty())
        return button->accessibleName();
    if (!button->text().isEmpty())
        return button->text();
    return visibleTexts(button).join(u", "_s);
}

QAccessible::Role ContentButtonAccessible::role() const
{
    return isInert(widget()) ? QAccessible::StaticText : QAccessibleWidget::role();
}

QStringList ContentButtonAccessible::actionNames() const
{
    if (isInert(widget()))
        return QAccessibleWidget::actionNames();
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
}

void ContentButtonAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction() && !isInert(widget()))
        static_cast<ContentButton *>(widget())->click();
    else
        QAccessibleWidget::doAction(actionName);
}
