// The frame the two request forms share: over the screen's backdrop, a vertical scroll area
// with one leading-aligned column, 12 points between children and 24 around them, that starts
// with the form's title; and, below the form's own children, the message line: the form's
// message, blue, centred across the full width, present while empty.
//
//     Stack *column = RequestForm::column(this, u"Importar Vehículo"_s);
//     column->add(new CustomTextField(...));
//     m_messageLine = RequestForm::addMessageLine(column, bindableMsg());
#pragma once

#include <QBindable>
#include <QString>

class Screen;
class Stack;
class Text;

namespace RequestForm {

Stack *column(Screen *screen, const QString &title);
Text *addMessageLine(Stack *column, QBindable<QString> msg);

} // namespace RequestForm
