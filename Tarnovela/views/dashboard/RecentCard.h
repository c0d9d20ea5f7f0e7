// A card of the dashboard's recent sections: an emoji in a gray box, two lines of text and a
// status at the trailing end, in a white outlined box. Package cards take taps; quote cards
// are made inert.
//
// A card may carry a small control of its own at its trailing end (addDetailControl) for a
// second action; the same action comes with a long press on the card, which then is no tap.
#pragma once

#include "ui/ContentButton.h"

#include <QColor>

class QTimer;
class Stack;

class Text;

class RecentCard : public ContentButton
{
    Q_OBJECT

public:
    RecentCard(const QString &emoji, const QColor &statusColor, QWidget *parent = nullptr);

    void setTexts(const QString &firstLine, const QString &secondLine, const QString &status);
    // An inert card lets taps through to what lies under it.
    void setInert(bool inert);

    // Adds the small control, named for assistive technology; it announces detailRequested().
    QAbstractButton *addDetailControl(const QString &symbol, const QString &accessibleName);

    QString firstLine() const;
    QString secondLine() const;
    QString status() const;

Q_SIGNALS:
    // The small control was pressed, or the card held down for the press-and-hold interval.
    void detailRequested();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QTimer *m_hold;
    Stack *m_row;
    Text *m_first;
    Text *m_second;
    Text *m_status;
};
