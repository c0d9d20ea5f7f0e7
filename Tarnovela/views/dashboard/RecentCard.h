// A card of the dashboard's recent sections: an emoji in a gray box, two lines of text and a
// status at the trailing end, in a white outlined box. Package cards take taps; quote cards
// are made inert.
#pragma once

#include "ui/ContentButton.h"

#include <QColor>

class Text;

class RecentCard : public ContentButton
{
    Q_OBJECT

public:
    RecentCard(const QString &emoji, const QColor &statusColor, QWidget *parent = nullptr);

    void setTexts(const QString &firstLine, const QString &secondLine, const QString &status);
    // An inert card lets taps through to what lies under it.
    void setInert(bool inert);

    QString firstLine() const;
    QString secondLine() const;
    QString status() const;

private:
    Text *m_first;
    Text *m_second;
    Text *m_status;
};
