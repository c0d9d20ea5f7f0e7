#include "views/requests/PrealertaView.h"

#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/ContentButton.h"
#include "ui/Edge.h"
#include "ui/FocusRing.h"
#include "ui/Icon.h"
#include "ui/IconView.h"
#include "ui/PrimaryButton.h"
#include "ui/RoundedBox.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/DecimalText.h"
#include "views/requests/RequestForm.h"

#include <QFutureWatcher>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString facturaHint = u"PDF, JPEG o PNG, hasta 10 MB"_s;

// A row of an icon, texts that may wrap, flexible space and what follows: as tall as the wrapped
// lines need (a horizontal stack keeps to one line).
Stack *wrappingRow(const QString &symbol, QWidget *lines, QWidget *trailing = nullptr)
{
    auto *row = Stack::horizontal(Qt::AlignVCenter);
    row->add(new IconView(symbol, Icon::naturalSize(Theme::pixelSize(TextStyle::Body)),
                          SystemColor::Blue));
    row->add(lines);
    row->addFlexibleSpace();
    if (trailing)
        row->add(trailing);
    row->setSizePolicy(row->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    return row;
}

// A button over the full width whose face is a white outlined box, as tall as its content.
ContentButton *boxButton(QWidget *content, const QString &name)
{
    auto *face
        = new RoundedBox(BoxStyle::card(Theme::inputRadius), Edge::all(Theme::defaultPadding));
    face->contentLayout()->addWidget(content);
    auto *button = new ContentButton;
    button->contentLayout()->addWidget(Stack::fullWidth(face));
    button->setAccessibleName(name);
    FocusRing::setShape(button, {face, Theme::inputRadius});
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    button->setSizePolicy(policy);
    return button;
}

QString kindName(const QString &type)
{
    if (type == u"application/pdf"_s)
        return u"PDF"_s;
    return type == u"image/png"_s ? u"PNG"_s : u"JPEG"_s;
}

QString refusal(FacturaFile::Problem problem)
{
    switch (problem) {
    case FacturaFile::Problem::None:
        break;
    case FacturaFile::Problem::TooLarge:
        return u"La factura pesa más de 10 MB: elige un archivo más pequeño"_s;
    case FacturaFile::Problem::WrongKind:
        return u"La factura debe ser un archivo PDF, JPEG o PNG"_s;
    case FacturaFile::Problem::Unreadable:
        return u"No se pudo leer el archivo de la factura"_s;
    }
    return {};
}

} // namespace

PrealertaView::PrealertaView(QWidget *parent)
    : Screen(parent)
    , m_facturaHint(facturaHint)
{
    Stack *stack = RequestForm::column(this, u"Prealertar Paquete"_s);
    m_trackingField = stack->add(new CustomTextField(u"Número de tracking"_s, &m_tracking, false));
    stack->add(new CustomTextField(u"Tienda"_s, &m_tienda, false));
    stack->add(new CustomTextField(u"Valor Declarado (USD)"_s, &m_valor, true));
    stack->add(new CustomTextField(u"Descripción"_s, &m_descripcion, false));
    stack->add(Stack::fullWidth(buildFacturaSection()), Edge::bottom(12));
    stack->add(Stack::fullWidth((new Text({}, TextStyle::Caption))
                                    ->color(SystemColor::Red)
                                    ->bind(&m_aviso)
                                    ->hideWhileEmpty()));
    auto *sendButton = stack->add(new PrimaryButton(u"Enviar Prealerta"_s));
    RequestForm::addMessageLine(stack, &m_msg);

    connect(sendButton, &QAbstractButton::clicked, this, &PrealertaView::send);
    m_facturaNotifier = m_factura.addNotifier([this] { showFactura(); });
    showFactura();
}

PrealertaView::~PrealertaView() = default;

QWidget *PrealertaView::buildFacturaSection()
{
    const QSize iconSize = Icon::naturalSize(Theme::pixelSize(TextStyle::Body));

    // Without an invoice: a box that opens the chooser.
    auto *hints = Stack::vertical(Qt::AlignLeading, 2);
    hints->add((new Text(u"Adjuntar factura"_s))->color(SystemColor::Blue));
    hints->add((new Text({}, TextStyle::Caption))->color(SystemColor::Gray)->bind(&m_facturaHint));
    m_adjuntar = boxButton(wrappingRow(u"paperclip"_s, hints), u"Adjuntar factura"_s);
    connect(m_adjuntar, &QAbstractButton::clicked, this, &PrealertaView::chooseFactura);

    // With one: its name and kind, and a control that removes it.
    auto *lines = Stack::vertical(Qt::AlignLeading, 2);
    m_facturaNombre = lines->add((new Text)->bold());
    m_facturaDetalle = lines->add((new Text({}, TextStyle::Caption))->color(SystemColor::Gray));
    auto *quitar = new ContentButton;
    quitar->contentLayout()->addWidget(
        new IconView(u"xmark.circle.fill"_s, iconSize, SystemColor::Gray));
    quitar->setAccessibleName(u"Quitar factura"_s);
    FocusRing::setShape(quitar, {nullptr, iconSize.width() / 2.0});
    connect(quitar, &QAbstractButton::clicked, this, &PrealertaView::removeFactura);
    m_quitar = quitar;
    auto *card
        = new RoundedBox(BoxStyle::card(Theme::inputRadius), Edge::all(Theme::defaultPadding));
    card->contentLayout()->addWidget(wrappingRow(u"doc"_s, lines, quitar));
    m_facturaCard = card;

    auto *section = Stack::vertical(Qt::AlignLeading, 0);
    section->add(Stack::fullWidth(m_adjuntar));
    section->add(Stack::fullWidth(m_facturaCard));
    section->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return section;
}

qint64 PrealertaView::userId() const
{
    return SessionStore::instance().userId();
}

void PrealertaView::chooseFactura()
{
    FacturaFile::choose(this, [view = QPointer(this)](const QString &path) {
        if (view)
            view->attach(path);
    });
}

void PrealertaView::attach(const QString &path)
{
    const quint64 read = ++m_reads;
    m_reading = true;
    m_facturaHint = u"Leyendo factura..."_s;
    // Owned by the screen: a read that ends after the screen closed is dropped with it.
    auto *watcher = new QFutureWatcher<FacturaFile::Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, read] {
        watcher->deleteLater();
        if (read != m_reads)
            return;
        const QFuture<FacturaFile::Read> future = watcher->future();
        m_reading = false;
        m_facturaHint = facturaHint;
        applyRead(future.resultCount() > 0
                      ? future.result()
                      : FacturaFile::Read{std::nullopt, FacturaFile::Problem::Unreadable});
    });
    watcher->setFuture(FacturaFile::read(path));
}

void PrealertaView::applyRead(const FacturaFile::Read &read)
{
    if (!read.factura) {
        m_aviso = refusal(read.problem);
        return;
    }
    m_aviso = QString();
    m_factura = read.factura;
}

void PrealertaView::removeFactura()
{
    m_factura = std::nullopt;
}

void PrealertaView::showFactura()
{
    const std::optional<Factura> factura = m_factura.value();
    const bool hadFocus = m_adjuntar->hasFocus() || m_quitar->hasFocus();
    if (factura) {
        m_facturaNombre->setText(factura->nombre);
        m_facturaDetalle->setText(
            kindName(factura->tipo) + u" · "_s
            + QLocale(QLocale::Spanish, QLocale::Panama)
                  .formattedDataSize(factura->bytes, 1, QLocale::DataSizeTraditionalFormat));
    }
    m_facturaCard->setVisible(factura.has_value());
    m_adjuntar->setVisible(!factura);
    // The focus stays in the section when what held it goes.
    if (hadFocus)
        (factura ? m_quitar : m_adjuntar)->setFocus(Qt::OtherFocusReason);
}

void PrealertaView::send()
{
    const QString tracking = m_tracking.value().trimmed();
    if (tracking.isEmpty()) {
        m_aviso = u"Escribe el número de tracking del paquete"_s;
        m_trackingField->input()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_reading) {
        m_aviso = u"Espera a que termine de leerse la factura"_s;
        return;
    }
    m_aviso = QString();
    const Sent sent{m_tracking, m_tienda, m_valor, m_descripcion, m_factura};
    const Factura factura = sent.factura.value_or(Factura());
    const PrealertaRequest request{
        userId(),         tracking,       sent.tienda,  DecimalText::toDouble(sent.valor),
        sent.descripcion, factura.nombre, factura.tipo, factura.base64};
    ApiClient().post(u"api_prealerta.php"_s, request,
                     [view = QPointer(this), sent](std::optional<StandardResponse> reply) {
                         if (view)
                             view->handleReply(reply, sent);
                     });
}

void PrealertaView::handleReply(const std::optional<StandardResponse> &reply, const Sent &sent)
{
    if (!isSuccess(reply)) {
        m_msg = u"Error al enviar la prealerta"_s;
        return;
    }
    m_msg = u"Prealerta enviada"_s;
    // What was typed or attached since the send is the next pre-alert's: it stays.
    const auto clear = [](QProperty<QString> &field, const QString &sentText) {
        if (field.value() == sentText)
            field = QString();
    };
    clear(m_tracking, sent.tracking);
    clear(m_tienda, sent.tienda);
    clear(m_valor, sent.valor);
    clear(m_descripcion, sent.descripcion);
    if (m_factura.value() == sent.factura)
        m_factura = std::nullopt;
}
