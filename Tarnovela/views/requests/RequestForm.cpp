#include "views/requests/RequestForm.h"

#include "ui/Edge.h"
#include "ui/Screen.h"
#include "ui/ScrollArea.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

namespace RequestForm {

namespace {

constexpr int spacing = 12;
constexpr int padding = 24;

} // namespace

Stack *column(Screen *screen, const QString &title)
{
    screen->setBackdrop(Theme::backdrop());
    auto *stack = Stack::vertical(Qt::AlignLeading, spacing);
    stack->setPadding(Edge::all(padding));
    stack->add((new Text(title, TextStyle::Title2))->bold());

    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScrollArea(stack, Qt::Vertical, ScrollArea::ShowsIndicator));
    return stack;
}

Text *addMessageLine(Stack *column, QBindable<QString> msg)
{
    auto *line
        = (new Text)->color(SystemColor::Blue)->centredLines()->bind(std::move(msg))->announced();
    column->add(Stack::fullWidth(line));
    return line;
}

} // namespace RequestForm
