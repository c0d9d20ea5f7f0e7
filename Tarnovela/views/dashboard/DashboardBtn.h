// A shortcut tile of the dashboard: a system symbol in a light blue rounded box above a short
// bold label, 64 points wide.
#pragma once

#include "ui/ContentButton.h"

class DashboardBtn : public ContentButton
{
    Q_OBJECT

public:
    static constexpr int width = 64;

    DashboardBtn(const QString &icon, const QString &text, QWidget *parent = nullptr);

    // The system symbol's name; text() is the label.
    QString iconName() const { return m_icon; }

private:
    const QString m_icon;
};
