#include "views/requests/CasilleroView.h"

#include "core/ApiClient.h"
#include "core/AppSettings.h"
#include "core/SessionStore.h"
#include "ui/Edge.h"
#include "ui/PrimaryButton.h"
#include "ui/RoundedBox.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int padding = 24;
constexpr int cardSpacing = 16;
constexpr int addressLineSpacing = 8;

} // namespace

CasilleroView::CasilleroView(QWidget *parent)
    : Screen(parent)
    , m_info(u"Cargando..."_s)
{
    setNavigationBarHidden(true);

    auto *stack = Stack::vertical(Qt::AlignHCenter);
    stack->setPadding(Edge::all(padding));
    stack->setBackground(Theme::backdrop());

    m_title = stack->add((new Text(u"Mi Casillero"_s, TextStyle::Title))->bold(),
                         Edge::bottom(padding));

    auto *card = new RoundedBox(BoxStyle::card(Theme::mailboxCardRadius), Edge::all(padding));
    card->contentLayout()->setSpacing(cardSpacing);
    m_nameLine = (new Text({}, TextStyle::Headline))
                     ->color(SystemColor::Blue)
                     ->centredLines()
                     ->bind(bindableInfo())
                     ->focusable();
    card->contentLayout()->addWidget(Stack::fullWidth(m_nameLine));
    m_addressText = (new Text(warehouseAddress()))
                        ->color(SystemColor::Gray)
                        ->centredLines()
                        ->lineSpacing(addressLineSpacing)
                        ->focusable();
    card->contentLayout()->addWidget(Stack::fullWidth(m_addressText));
    stack->add(Stack::fullWidth(card), Edge::bottom(32));

    auto *volver = new PrimaryButton(u"Volver al Panel"_s);
    volver->setFont(Theme::font(TextStyle::Body));
    m_volver = stack->add(volver);
    connect(m_volver, &QAbstractButton::clicked, this, &Screen::dismiss);

    // No flexible space: the padded stack is as tall as its content, centred in the screen.
    Stack::centreOrScrollIn(this, stack);
}

qint64 CasilleroView::userId() const
{
    return SessionStore::instance().userId();
}

QString CasilleroView::warehouseAddress()
{
    return QStringList{u"Dirección: "_s + AppSettings::warehouseStreet.toString(),
                       u"Ciudad: "_s + AppSettings::warehouseCity.toString(),
                       u"Estado: "_s + AppSettings::warehouseState.toString(),
                       u"Zip Code: "_s + AppSettings::warehouseZip.toString(),
                       u"Teléfono: "_s + AppSettings::warehousePhone.toString()}
        .join(u'\n');
}

void CasilleroView::load()
{
    ApiClient().post<CasilleroResponse>(
        u"api_casillero.php"_s, CasilleroRequest{QString::number(userId())},
        [view = QPointer(this)](std::optional<CasilleroResponse> reply) {
            if (view)
                view->handleReply(reply);
        });
}

void CasilleroView::handleReply(const std::optional<CasilleroResponse> &reply)
{
    m_info = reply && reply->nombreCompleto ? *reply->nombreCompleto : u"Error"_s;
}
