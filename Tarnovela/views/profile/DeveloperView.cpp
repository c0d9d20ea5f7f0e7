#include "views/profile/DeveloperView.h"

#include "ui/AssetImage.h"
#include "ui/Divider.h"
#include "ui/Edge.h"
#include "ui/Link.h"
#include "ui/PrimaryButton.h"
#include "ui/RoundedBox.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int spacing = 24;
constexpr int padding = 24;
constexpr int logoSide = 140;
constexpr qreal cardRadius = 20;

// A card row: the label, flexible space, the value; the whole row opens the URL.
Link *contactRow(const QUrl &url, const QString &label, Text *value)
{
    auto *row = Stack::horizontal(Qt::AlignVCenter);
    row->add((new Text(label))->bold()->color(SystemColor::Primary));
    row->addFlexibleSpace();
    row->add(value->bold()->color(SystemColor::Blue));
    auto *link = new Link(url);
    link->contentLayout()->addWidget(row);
    // Read as one: the label and the address it opens.
    link->setAccessibleName(label + u' ' + value->text());
    Stack::fullWidth(link);
    return link;
}

} // namespace

DeveloperView::DeveloperView(QWidget *parent)
    : DeveloperView(DeveloperContact::fromSettings(), parent)
{}

DeveloperView::DeveloperView(const DeveloperContact &contact, QWidget *parent)
    : Screen(parent)
{
    setNavigationBarHidden(true);
    setBackdrop(Theme::backdrop());

    auto *stack = Stack::vertical(Qt::AlignHCenter, spacing);
    stack->setPadding(Edge::all(padding));
    stack->addFlexibleSpace();

    m_logo = stack->add(new AssetImage(u"quillforge"_s, AssetImage::Fit));
    m_logo->setFixedSize(logoSide, logoSide);

    auto *names = Stack::vertical(Qt::AlignHCenter, 6);
    names->add((new Text(u"Quillforge"_s, TextStyle::Title))->bold());
    names->add((new Text(u"Desarrollo de Software & IT Solutions"_s, TextStyle::Subheadline))
                   ->color(SystemColor::Gray));
    stack->add(names);

    stack->add(buildCard(contact));
    stack->addFlexibleSpace();

    auto *back = new PrimaryButton(u"Volver al Panel"_s);
    back->setFont(Theme::font(TextStyle::Headline, Theme::Bold));
    connect(back, &QAbstractButton::clicked, this, &Screen::dismiss);
    m_back = stack->add(back);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
}

QWidget *DeveloperView::buildCard(const DeveloperContact &contact)
{
    m_card = new RoundedBox(BoxStyle::card(cardRadius), Edge::all(20));
    QVBoxLayout *rows = m_card->contentLayout();
    rows->setSpacing(16);
    if (const std::optional<QUrl> url = contact.websiteUrl()) {
        m_websiteLink = contactRow(*url, u"🌐 Sitio Web:"_s, new Text(contact.websiteText));
        rows->addWidget(m_websiteLink);
    }
    m_divider = new Divider;
    rows->addWidget(m_divider);
    if (const std::optional<QUrl> url = contact.emailUrl()) {
        m_emailLink
            = contactRow(*url, u"✉️ Correo:"_s, new Text(contact.email, TextStyle::Footnote));
        rows->addWidget(m_emailLink);
    }
    Stack::fullWidth(m_card);
    return m_card;
}
