#include "views/dashboard/DashboardView.h"

#include "core/ApiClient.h"
#include "core/AppSettings.h"
#include "core/DashboardLoader.h"
#include "core/MainQueue.h"
#include "core/SessionStore.h"
#include "ui/AvatarView.h"
#include "ui/ContentButton.h"
#include "ui/Edge.h"
#include "ui/FocusRing.h"
#include "ui/Icon.h"
#include "ui/IconView.h"
#include "ui/InputBinding.h"
#include "ui/NavigationStack.h"
#include "ui/RoundedBox.h"
#include "ui/Screen.h"
#include "ui/ScrollArea.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/TextButton.h"
#include "ui/Theme.h"
#include "ui/UrlOpener.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/DashboardRefresh.h"
#include "views/dashboard/DisplayText.h"
#include "views/dashboard/GradualRelease.h"
#include "views/dashboard/MisCotizacionesView.h"
#include "views/dashboard/MisPaquetesView.h"
#include "views/dashboard/PaqueteDetalleView.h"
#include "views/dashboard/RecentCard.h"
#include "views/profile/DeveloperView.h"
#include "views/profile/PerfilView.h"
#include "views/requests/CasilleroView.h"
#include "views/requests/CotizarView.h"
#include "views/requests/ImportarAutoView.h"
#include "views/requests/PrealertaView.h"

#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int columnSpacing = 24;
constexpr int columnPadding = 24;
constexpr int tileSpacing = 16;
constexpr int tileCount = 6;
constexpr int recentLimit = 3;
constexpr int avatarSide = 50;

// A count over its word, in white: the summary card's links.
ContentButton *countLink(const QString &word, Text *&count)
{
    auto *column = Stack::vertical(Qt::AlignLeading);
    count
        = column->add((new Text(u"0"_s, TextStyle::LargeTitle))->bold()->color(SystemColor::White));
    column->add((new Text(word, TextStyle::Body))->color(SystemColor::White));
    auto *link = new ContentButton;
    link->contentLayout()->addWidget(column);
    // The large digits reach the link's top edge: the ring keeps clear of them.
    FocusRing::setShape(link, {nullptr, Theme::summaryLinkRadius, FocusRing::Outside, 6});
    return link;
}

} // namespace

DashboardView::DashboardView(QWidget *parent)
    : QWidget(parent)
{
    auto *column = Stack::vertical(Qt::AlignHCenter, columnSpacing);
    column->setPadding(Edge::all(columnPadding));
    column->add(Stack::fullWidth(buildHeader()));
    column->add(Stack::fullWidth(buildSummaryCard()));
    column->add(buildTileStrip());
    column->add(Stack::fullWidth(buildRecentSection(u"Envíos Recientes"_s, u"Ver todos"_s,
                                                    m_verTodos, m_paqueteCards, u"📦"_s,
                                                    Theme::color(SystemColor::Green))));
    column->add(Stack::fullWidth(buildRecentSection(u"Mis Cotizaciones"_s, u"Ver todas"_s,
                                                    m_verTodas, m_cotizacionCards, u"📄"_s,
                                                    Theme::color(SystemColor::Blue))));
    column->add(Stack::fullWidth(buildTrackingCard()));

    auto *scroll = new ScrollArea(column, Qt::Vertical, ScrollArea::ShowsIndicator);
    m_content = new Screen;
    m_content->setNavigationBarHidden(true);
    m_content->setBackdrop(Theme::backdrop());
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(scroll);

    m_navigation = new NavigationStack(m_content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigation);

    connect(m_content, &Screen::appeared, this, &DashboardView::load);
    connect(m_paquetesLink, &QAbstractButton::clicked, this, &DashboardView::pushMisPaquetes);
    connect(m_verTodos, &QAbstractButton::clicked, this, &DashboardView::pushMisPaquetes);
    connect(m_cotizacionesLink, &QAbstractButton::clicked, this,
            &DashboardView::pushMisCotizaciones);
    connect(m_verTodas, &QAbstractButton::clicked, this, &DashboardView::pushMisCotizaciones);
    connect(m_tiles.at(0), &QAbstractButton::clicked, this, &DashboardView::pushCasillero);
    connect(m_tiles.at(1), &QAbstractButton::clicked, this, &DashboardView::pushPrealerta);
    connect(m_tiles.at(2), &QAbstractButton::clicked, this, &DashboardView::pushCotizar);
    connect(m_tiles.at(3), &QAbstractButton::clicked, this, &DashboardView::pushImportarAuto);
    for (int i = 0; i < recentLimit; ++i) {
        RecentCard *card = m_paqueteCards.at(i);
        connect(card, &QAbstractButton::clicked, this, [this, i] {
            if (m_data && m_data->paquetes && i < m_data->paquetes->size())
                openTracking(m_data->paquetes->at(i).tracking);
        });
        card->addDetailControl(u"chevron.right"_s, u"Ver detalle del paquete"_s);
        connect(card, &RecentCard::detailRequested, this, [this, i] { pushPaqueteDetalle(i); });
        m_cotizacionCards.at(i)->setInert(true);
    }

    connect(m_tiles.at(4), &QAbstractButton::clicked, this, &DashboardView::pushPerfil);
    connect(m_tiles.at(5), &QAbstractButton::clicked, this, &DashboardView::pushDeveloper);

    m_loader = new DashboardLoader(this);
    new DashboardRefresh(m_content, [this] { load(); });
    // The last reply kept for this customer shows at once; the first load replaces it.
    if (std::optional<ReceivedDashboard> kept = DashboardLoader::kept()) {
        m_data = std::move(kept->reply);
        m_dataReceivedAt = kept->receivedAt;
    }
    refresh();
}

DashboardView::~DashboardView() = default;

QWidget *DashboardView::buildHeader()
{
    m_avatar = (new AvatarView(avatarSide, SystemColor::Gray))
                   ->bind(SessionStore::instance().bindableUserAvatar());

    auto *names = Stack::vertical(Qt::AlignLeading);
    m_greeting = names->add(new Text({}, TextStyle::Headline));
    m_greeting->bindableText().setBinding(
        [] { return u"Hola, "_s + SessionStore::instance().userNombre(); });
    names->add((new Text(u"Bienvenido"_s, TextStyle::Subheadline))->color(SystemColor::Gray));
    m_offlineNote = names->add(
        (new Text({}, TextStyle::Footnote))->color(SystemColor::Gray)->hideWhileEmpty());

    auto *logout = new ContentButton;
    logout->contentLayout()->addWidget(
        new IconView(u"rectangle.portrait.and.arrow.right"_s,
                     Icon::naturalSize(Theme::pixelSize(TextStyle::Body)), SystemColor::Black));
    logout->setAccessibleName(u"Cerrar sesión"_s);
    FocusRing::setShape(
        logout, {nullptr, Icon::naturalSize(Theme::pixelSize(TextStyle::Body)).width() / 2.0});
    connect(logout, &QAbstractButton::clicked, this, &DashboardView::logout);

    auto *row = Stack::horizontal(Qt::AlignVCenter);
    row->add(m_avatar);
    row->add(names, Edge::leading(8));
    row->addFlexibleSpace();
    row->add(logout);
    return row;
}

QWidget *DashboardView::buildSummaryCard()
{
    auto *card = new RoundedBox(
        BoxStyle::filled(Theme::color(SystemColor::Blue), Theme::summaryCardRadius),
        Edge::all(Theme::defaultPadding));
    card->contentLayout()->setSpacing(Theme::defaultSpacing);
    card->contentLayout()->addWidget(
        (new Text(u"Mi Resumen"_s, TextStyle::Title2))->bold()->color(SystemColor::White), 0,
        Qt::AlignLeading);

    m_paquetesLink = countLink(u"Paquetes"_s, m_paqueteCount);
    m_cotizacionesLink = countLink(u"Cotizaciones"_s, m_cotizacionCount);
    auto *row = Stack::horizontal(Qt::AlignVCenter);
    row->add(m_paquetesLink);
    row->addFlexibleSpace();
    row->add(m_cotizacionesLink);
    card->contentLayout()->addWidget(Stack::padded(row, Edge::top(8)));
    return card;
}

QWidget *DashboardView::buildTileStrip()
{
    auto *row = Stack::horizontal(Qt::AlignTop, tileSpacing);
    for (const auto &[icon, text] :
         {std::pair{u"shippingbox"_s, u"Casillero"_s}, std::pair{u"bell"_s, u"Prealertar"_s},
          std::pair{u"doc.text"_s, u"Cotizar"_s}, std::pair{u"car"_s, u"Autos"_s},
          std::pair{u"person"_s, u"Perfil"_s}, std::pair{u"info.circle"_s, u"Dev"_s}})
        m_tiles.append(row->add(new DashboardBtn(icon, text)));

    auto *strip = new ScrollArea(row, Qt::Horizontal, ScrollArea::HidesIndicator);
    // As wide as the six tiles, narrower when the column is; it then scrolls.
    strip->setMaximumWidth(tileCount * DashboardBtn::width + (tileCount - 1) * tileSpacing);
    strip->setFixedHeight(row->sizeHint().height());
    Stack::fullWidth(strip);
    return strip;
}

QWidget *DashboardView::buildRecentSection(const QString &title, const QString &linkText,
                                           QAbstractButton *&link, QList<RecentCard *> &cards,
                                           const QString &emoji, const QColor &statusColor)
{
    auto *header = Stack::horizontal(Qt::AlignVCenter);
    header->add(new Text(title, TextStyle::Headline));
    header->addFlexibleSpace();
    link = header->add(new TextButton(linkText, TextStyle::Body, SystemColor::Blue));

    auto *section = Stack::vertical(Qt::AlignHCenter, 12);
    section->add(Stack::fullWidth(header));
    for (int i = 0; i < recentLimit; ++i) {
        auto *card = section->add(new RecentCard(emoji, statusColor));
        card->hide();
        cards.append(card);
    }
    return section;
}

QWidget *DashboardView::buildTrackingCard()
{
    m_trackingField = new QLineEdit;
    m_trackingField->setPlaceholderText(u"Número de tracking..."_s);
    m_trackingField->setAccessibleName(u"Número de tracking"_s);
    m_trackingField->setFrame(false);
    m_trackingField->setFont(Theme::font(TextStyle::Body));
    // One line of body text tall, like the label of the button beside it.
    m_trackingField->setFixedHeight(m_trackingField->fontMetrics().height());
    m_trackingField->setTextMargins(0, 0, 0, 0);
    m_trackingField->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colors = m_trackingField->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    m_trackingField->setPalette(colors);
    // The return key only ends the editing.
    connect(m_trackingField, &QLineEdit::returnPressed, m_trackingField, &QWidget::clearFocus);
    InputBinding::bind(m_trackingField, &m_trackingText);
    auto *field
        = new RoundedBox(BoxStyle::filled(Theme::backdrop(), Theme::searchRadius), Edge::all(12));
    FocusRing::setShape(m_trackingField, {field, Theme::searchRadius});
    field->contentLayout()->addWidget(m_trackingField);
    Stack::fullWidth(field);

    auto *label = (new Text(u"Buscar"_s, TextStyle::Body))->bold()->color(SystemColor::White);
    auto *face
        = new RoundedBox(BoxStyle::filled(Theme::color(SystemColor::Blue), Theme::searchRadius),
                         Edge::horizontal(16) + Edge::vertical(12));
    face->contentLayout()->addWidget(label);
    auto *buscar = new ContentButton;
    buscar->contentLayout()->addWidget(face);
    buscar->setText(u"Buscar"_s);
    FocusRing::setShape(buscar, {face, Theme::searchRadius});
    connect(buscar, &QAbstractButton::clicked, this, [this] { openTracking(trackingText()); });

    auto *row = Stack::horizontal(Qt::AlignVCenter);
    row->add(field);
    row->add(buscar);

    auto *card = new RoundedBox(BoxStyle::card(Theme::inputRadius), Edge::all(16));
    card->contentLayout()->setSpacing(12);
    card->contentLayout()->addWidget(new Text(u"Rastreo de Paquetes"_s, TextStyle::Headline), 0,
                                     Qt::AlignLeading);
    card->contentLayout()->addWidget(Stack::fullWidth(row));
    return card;
}

qint64 DashboardView::userId() const
{
    return SessionStore::instance().userId();
}

QString DashboardView::userNombre() const
{
    return SessionStore::instance().userNombre();
}

QByteArray DashboardView::userAvatarData() const
{
    return SessionStore::instance().userAvatar();
}

void DashboardView::load()
{
    if (!m_loader->isLoading()) {
        // With each load that is sent: the customer's own photo, when this device holds none or an
        // older one (one saved on another device, say). It belongs to the session, not to this
        // screen, but never to a customer who signed in since it was asked for.
        const qint64 askedFor = userId();
        ApiClient().fetchAvatar(SessionStore::instance().userAvatar(),
                                [askedFor](std::optional<QByteArray> photo) {
                                    SessionStore &session = SessionStore::instance();
                                    if (photo && askedFor != 0 && session.userId() == askedFor)
                                        session.setUserAvatar(*photo);
                                });
    }
    m_loader->load([this](std::optional<ReceivedDashboard> received) {
        // Applied one more turn later, after whatever the event loop holds now.
        MainQueue::post(
            this, [this, received = std::move(received)]() mutable { apply(std::move(received)); });
    });
}

void DashboardView::apply(std::optional<ReceivedDashboard> received)
{
    if (!received) {
        // The last data stays, saying how old it is.
        m_offlineNote->setText(
            m_data ? DisplayText::offlineNote(m_dataReceivedAt, QDateTime::currentDateTime())
                   : u"Sin conexión"_s);
        Q_EMIT dataApplied();
        return;
    }
    m_offlineNote->setText({});
    m_dataReceivedAt = received->receivedAt;
    setData(std::move(received->reply));
}

void DashboardView::logout()
{
    // Ends the session on the service too, so that its cookie is worth nothing to whoever gets
    // the device or a copy of it. Best effort: nobody waits for the reply.
    ApiClient().endSession();
    SessionStore::instance().setUserId(0);
}

void DashboardView::openTracking(const std::optional<QString> &tracking)
{
    if (!tracking)
        return;
    // QString::trimmed removes Unicode white space and line breaks from both ends.
    const QString number = tracking->trimmed();
    if (number.isEmpty() || number == u"N/A"_s)
        return;
    const QUrl url(AppSettings::trackingBaseUrl.toString() + number, QUrl::StrictMode);
    if (!url.isValid())
        return;
    UrlOpener::open(url);
}

void DashboardView::setData(std::optional<DashboardResponse> data)
{
    std::optional<DashboardResponse> previous = std::exchange(m_data, std::move(data));
    refresh();
    if (previous) {
        GradualRelease::release(
            std::move(previous->paquetes).value_or(QList<DashboardResponse::Paquete>()));
        GradualRelease::release(
            std::move(previous->cotizaciones).value_or(QList<DashboardResponse::Cotizacion>()));
    }
    Q_EMIT dataApplied();
}

void DashboardView::refresh()
{
    static const QList<DashboardResponse::Paquete> noPaquetes;
    static const QList<DashboardResponse::Cotizacion> noCotizaciones;
    const auto &paquetes = m_data && m_data->paquetes ? *m_data->paquetes : noPaquetes;
    const auto &cotizaciones
        = m_data && m_data->cotizaciones ? *m_data->cotizaciones : noCotizaciones;
    m_paqueteCount->setText(QString::number(paquetes.size()));
    m_cotizacionCount->setText(QString::number(cotizaciones.size()));

    for (int i = 0; i < recentLimit; ++i) {
        RecentCard *card = m_paqueteCards.at(i);
        if (i < paquetes.size()) {
            const DashboardResponse::Paquete &paquete = paquetes.at(i);
            card->setTexts(DisplayText::paqueteTracking(paquete),
                           DisplayText::paqueteDescripcion(paquete),
                           DisplayText::paqueteEstado(paquete));
        }
        card->setVisible(i < paquetes.size());
    }
    for (int i = 0; i < recentLimit; ++i) {
        RecentCard *card = m_cotizacionCards.at(i);
        if (i < cotizaciones.size()) {
            const DashboardResponse::Cotizacion &cotizacion = cotizaciones.at(i);
            card->setTexts(DisplayText::cotizacionOrigen(cotizacion),
                           DisplayText::cotizacionDescripcion(cotizacion, u"Sin descripción"_s),
                           DisplayText::cotizacionEstado(cotizacion));
        }
        card->setVisible(i < cotizaciones.size());
    }
}

void DashboardView::pushMisPaquetes()
{
    m_navigation->push(new MisPaquetesView);
}

void DashboardView::showMisPaquetes()
{
    if (!qobject_cast<MisPaquetesView *>(m_navigation->top()))
        pushMisPaquetes();
}

bool DashboardView::showsPackageState(const QString &tracking, const QString &estado) const
{
    if (!m_data || !m_data->paquetes)
        return false;
    return std::any_of(m_data->paquetes->cbegin(), m_data->paquetes->cend(),
                       [&](const DashboardResponse::Paquete &paquete) {
                           return paquete.tracking == tracking && paquete.estado == estado;
                       });
}

void DashboardView::pushMisCotizaciones()
{
    m_navigation->push(new MisCotizacionesView);
}

void DashboardView::pushPerfil()
{
    m_navigation->push(new PerfilView);
}

void DashboardView::pushDeveloper()
{
    m_navigation->push(new DeveloperView);
}

void DashboardView::pushCasillero()
{
    m_navigation->push(new CasilleroView);
}

void DashboardView::pushCotizar()
{
    m_navigation->push(new CotizarView);
}

void DashboardView::pushImportarAuto()
{
    m_navigation->push(new ImportarAutoView);
}

void DashboardView::pushPrealerta()
{
    m_navigation->push(new PrealertaView);
}

void DashboardView::pushPaqueteDetalle(int i)
{
    // Only from the dashboard itself: a second hold while the page slides in opens no other.
    if (m_navigation->top() != m_content || !m_data || !m_data->paquetes
        || i >= m_data->paquetes->size())
        return;
    m_navigation->push(new PaqueteDetalleView(m_data->paquetes->at(i)));
}
