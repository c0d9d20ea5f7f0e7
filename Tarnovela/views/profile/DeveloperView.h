// Who developed the app: the developer's logo, name and line of business, a card with links to
// the website and to an e-mail, and "Volver al Panel", the screen's only way back (the
// navigation bar is hidden). Pushed from the dashboard's "Dev" tile; it holds no data and talks
// to no service. It never scrolls: flexible spaces share the height above the back button.
#pragma once

#include "views/profile/DeveloperContact.h"

#include "ui/Screen.h"

class AssetImage;
class Divider;
class Link;
class QAbstractButton;
class RoundedBox;

class DeveloperView : public Screen
{
    Q_OBJECT

public:
    // With the app's developer settings.
    explicit DeveloperView(QWidget *parent = nullptr);
    explicit DeveloperView(const DeveloperContact &contact, QWidget *parent = nullptr);

    AssetImage *logo() const { return m_logo; }
    RoundedBox *card() const { return m_card; }
    // The card's rows; nullptr for a row left out.
    Link *websiteLink() const { return m_websiteLink; }
    Divider *divider() const { return m_divider; }
    Link *emailLink() const { return m_emailLink; }
    QAbstractButton *backButton() const { return m_back; }

private:
    QWidget *buildCard(const DeveloperContact &contact);

    AssetImage *m_logo = nullptr;
    RoundedBox *m_card = nullptr;
    Link *m_websiteLink = nullptr;
    Divider *m_divider = nullptr;
    Link *m_emailLink = nullptr;
    QAbstractButton *m_back = nullptr;
};
