#include "views/dashboard/PaqueteDetalleView.h"

#include "core/ApiClient.h"
#include "ui/ContentButton.h"
#include "ui/Divider.h"
#include "ui/Edge.h"
#include "ui/FocusRing.h"
#include "ui/Icon.h"
#include "ui/IconView.h"
#include "ui/PrimaryButton.h"
#include "ui/RoundedBox.h"
#include "ui/ScrollArea.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "views/dashboard/DashboardView.h"
#include "views/dashboard/DisplayText.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int columnSpacing = 16;
constexpr int columnPadding = 24;
constexpr int iconBoxSize = 48;
constexpr qreal iconBoxRadius = 12;

// The tracking number the page stands for, or nothing when it has none to ask or show.
std::optional<QString> trackingOf(const DashboardResponse::Paquete &paquete)
{
    if (!paquete.tracking)
        return std::nullopt;
    const QString number = paquete.tracking->trimmed();
    if (number.isEmpty() || number == u"N/A"_s)
        return std::nullopt;
    return number;
}

// "YYYY-MM-DD" as the day it is, "14/03/2026"; any other text as it stands.
QString dayText(const std::optional<QString> &date)
{
    if (!date)
        return u"Sin fecha"_s;
    const QDate day = QDate::fromString(*date, Qt::ISODate);
    return day.isValid() ? day.toString(u"dd/MM/yyyy"_s) : *date;
}

QDateTime momentOf(const PaqueteResponse::Movimiento &movimiento)
{
    return movimiento.fecha ? QDateTime::fromString(*movimiento.fecha, Qt::ISODate) : QDateTime();
}

// An ISO 8601 date and time in the device's time zone, "14/03/2026 09:30"; any other text as it
// stands.
QString momentText(const PaqueteResponse::Movimiento &movimiento)
{
    if (!movimiento.fecha)
        return u"Sin fecha"_s;
    const QDateTime moment = momentOf(movimiento);
    return moment.isValid() ? moment.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s)
                            : *movimiento.fecha;
}

// Newest first; entries without a readable time after them, in the reply's order.
QList<PaqueteResponse::Movimiento> newestFirst(QList<PaqueteResponse::Movimiento> historial)
{
    QList<std::pair<qint64, qsizetype>> order;
    order.reserve(historial.size());
    for (qsizetype i = 0; i < historial.size(); ++i) {
        const QDateTime moment = momentOf(historial.at(i));
        order.append(
            {moment.isValid() ? moment.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
             i});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<PaqueteResponse::Movimiento> sorted;
    sorted.reserve(order.size());
    for (const auto &[moment, index] : order)
        sorted.append(std::move(historial[index]));
    return sorted;
}

// A label on the leading side and its value on the trailing side, in one card row.
Text *addLabelledRow(QVBoxLayout *card, const QString &label, Text *value)
{
    auto *row = Stack::horizontal(Qt::AlignVCenter);
    row->add((new Text(label, TextStyle::Subheadline))->color(SystemColor::Gray));
    row->addFlexibleSpace();
    row->add(value);
    card->addWidget(Stack::fullWidth(row));
    return value;
}

RoundedBox *card()
{
    auto *box = new RoundedBox(BoxStyle::card(Theme::inputRadius), Edge::all(16));
    box->contentLayout()->setSpacing(12);
    return box;
}

} // namespace

PaqueteDetalleView::PaqueteDetalleView(const DashboardResponse::Paquete &paquete, QWidget *parent)
    : Screen(parent)
    , m_paquete(paquete)
{
    setNavigationTitle(u"Detalle del Paquete"_s);
    setBackdrop(Theme::backdrop());

    // The package: its number with the copy control, description, state and received date.
    auto *iconBox = new RoundedBox(BoxStyle::filled(Theme::backdrop(), iconBoxRadius));
    iconBox->setFixedSize(iconBoxSize, iconBoxSize);
    iconBox->contentLayout()->addWidget(new Text(u"📦"_s, TextStyle::Title), 0, Qt::AlignCenter);
    auto *numberLines = Stack::vertical(Qt::AlignLeading, 2);
    numberLines->add((new Text(u"Tracking"_s, TextStyle::Caption))->color(SystemColor::Gray));
    m_tracking = numberLines->add((new Text({}, TextStyle::Headline))->wrapped());
    auto *copy = new ContentButton;
    const QSize iconSize = Icon::naturalSize(Theme::pixelSize(TextStyle::Body));
    copy->contentLayout()->addWidget(new IconView(u"doc.on.doc"_s, iconSize, SystemColor::Blue));
    copy->setAccessibleName(u"Copiar número de tracking"_s);
    FocusRing::setShape(copy, {nullptr, 6});
    connect(copy, &QAbstractButton::clicked, this, &PaqueteDetalleView::copyTracking);
    m_copy = copy;
    auto *numberRow = Stack::horizontal(Qt::AlignVCenter);
    numberRow->add(iconBox);
    numberRow->add(numberLines, Edge::leading(8));
    numberRow->addFlexibleSpace();
    numberRow->add(copy);
    // As tall as a wrapped number needs (a horizontal stack keeps to one line).
    numberRow->setSizePolicy(numberRow->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);

    RoundedBox *summary = card();
    summary->contentLayout()->addWidget(Stack::fullWidth(numberRow));
    summary->contentLayout()->addWidget(Stack::fullWidth((new Text({}, TextStyle::Caption))
                                                             ->color(SystemColor::Blue)
                                                             ->bind(&m_copiado)
                                                             ->hideWhileEmpty()));
    m_descripcion = new Text;
    summary->contentLayout()->addWidget(Stack::fullWidth(m_descripcion));
    summary->contentLayout()->addWidget(new Divider);
    m_estado
        = addLabelledRow(summary->contentLayout(), u"Estado"_s,
                         (new Text({}, TextStyle::Caption))->bold()->color(SystemColor::Green));
    m_recibido = addLabelledRow(summary->contentLayout(), u"Recibido en Miami"_s,
                                new Text({}, TextStyle::Subheadline));

    // The history, newest first.
    RoundedBox *history = card();
    m_historialNota = (new Text({}, TextStyle::Subheadline))->color(SystemColor::Gray);
    history->contentLayout()->addWidget(Stack::fullWidth(m_historialNota));
    auto *entries = new QWidget;
    m_historial = new QVBoxLayout(entries);
    m_historial->setContentsMargins(0, 0, 0, 0);
    m_historial->setSpacing(12);
    history->contentLayout()->addWidget(Stack::fullWidth(entries));

    // What is on file for it.
    RoundedBox *documents = card();
    m_prealerta = addLabelledRow(documents->contentLayout(), u"Prealerta"_s,
                                 new Text({}, TextStyle::Subheadline));
    documents->contentLayout()->addWidget(new Divider);
    m_factura = addLabelledRow(documents->contentLayout(), u"Factura"_s,
                               (new Text({}, TextStyle::Subheadline))->wrapped());

    auto *trackingPage = new PrimaryButton(u"Ver en la página de rastreo"_s);
    connect(trackingPage, &QAbstractButton::clicked, this, &PaqueteDetalleView::openTrackingPage);

    auto *column = Stack::vertical(Qt::AlignLeading, columnSpacing);
    column->setPadding(Edge::all(columnPadding));
    column->add(Stack::fullWidth(summary));
    column->add(new Text(u"Historial"_s, TextStyle::Headline), Edge::top(8));
    column->add(Stack::fullWidth(history));
    column->add(new Text(u"Documentos"_s, TextStyle::Headline), Edge::top(8));
    column->add(Stack::fullWidth(documents));
    column->add(trackingPage, Edge::top(8));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ScrollArea(column, Qt::Vertical, ScrollArea::ShowsIndicator));
    refresh();
}

PaqueteDetalleView::~PaqueteDetalleView() = default;

void PaqueteDetalleView::load()
{
    const std::optional<QString> tracking = trackingOf(m_paquete);
    if (!tracking) {
        apply(std::nullopt);
        return;
    }
    ApiClient().fetchPaquete(*tracking,
                             [view = QPointer(this)](std::optional<PaqueteResponse> reply) {
                                 if (view)
                                     view->apply(reply);
                             });
}

void PaqueteDetalleView::apply(const std::optional<PaqueteResponse> &reply)
{
    if (!isSuccess(reply)) {
        m_carga = Carga::Fallida;
        refresh();
        return;
    }
    m_detalle = reply;
    m_carga = Carga::Lista;
    const auto take = [](std::optional<QString> &field, const std::optional<QString> &value) {
        if (value)
            field = value;
    };
    take(m_paquete.tracking, reply->tracking);
    take(m_paquete.descripcion, reply->descripcion);
    take(m_paquete.estado, reply->estado);
    take(m_paquete.fecha_recibido, reply->fecha_recibido);
    refresh();
}

void PaqueteDetalleView::refresh()
{
    const std::optional<QString> tracking = trackingOf(m_paquete);
    m_tracking->setText(tracking.value_or(u"N/A"_s));
    m_copy->setVisible(tracking.has_value());
    m_descripcion->setText(DisplayText::paqueteDescripcion(m_paquete));
    m_estado->setText(DisplayText::paqueteEstado(m_paquete));
    m_recibido->setText(dayText(m_paquete.fecha_recibido));
    fillHistory();

    switch (m_carga) {
    case Carga::Cargando:
        m_prealerta->setText(u"Cargando..."_s);
        m_factura->setText(u"Cargando..."_s);
        break;
    case Carga::Fallida:
        m_prealerta->setText(u"No disponible"_s);
        m_factura->setText(u"No disponible"_s);
        break;
    case Carga::Lista:
        m_prealerta->setText(m_detalle->prealerta.value_or(false) ? u"Sí"_s : u"No"_s);
        if (!m_detalle->factura.value_or(false))
            m_factura->setText(u"No"_s);
        else
            m_factura->setText(m_detalle->factura_nombre.value_or(u"Sí"_s));
        break;
    }
}

void PaqueteDetalleView::fillHistory()
{
    while (QLayoutItem *item = m_historial->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<PaqueteResponse::Movimiento> historial
        = m_carga == Carga::Lista && m_detalle->historial ? newestFirst(*m_detalle->historial)
                                                          : QList<PaqueteResponse::Movimiento>();
    switch (m_carga) {
    case Carga::Cargando:
        m_historialNota->setText(u"Cargando..."_s);
        break;
    case Carga::Fallida:
        m_historialNota->setText(u"No se pudo cargar el historial"_s);
        break;
    case Carga::Lista:
        if (historial.isEmpty())
            m_historialNota->setText(u"Todavía no hay movimientos"_s);
        else if (historial.size() > shownHistory)
            m_historialNota->setText(u"Los %1 movimientos más recientes"_s.arg(shownHistory));
        else
            m_historialNota->setText(QString());
        break;
    }
    m_historialNota->setVisible(!m_historialNota->text().isEmpty());

    const qsizetype shown = std::min<qsizetype>(historial.size(), shownHistory);
    for (qsizetype i = 0; i < shown; ++i) {
        if (i > 0)
            m_historial->addWidget(new Divider);
        const PaqueteResponse::Movimiento &movimiento = historial.at(i);
        auto *entry = Stack::vertical(Qt::AlignLeading, 2);
        auto *estado = entry->add(new Text(movimiento.estado.value_or(u"Sin estado"_s)));
        if (i == 0)
            estado->bold();
        entry->add(
            (new Text(momentText(movimiento), TextStyle::Caption))->color(SystemColor::Gray));
        m_historial->addWidget(Stack::fullWidth(entry));
    }
}

void PaqueteDetalleView::copyTracking()
{
    const std::optional<QString> tracking = trackingOf(m_paquete);
    if (!tracking)
        return;
    QGuiApplication::clipboard()->setText(*tracking);
    m_copiado = u"Número de tracking copiado"_s;
}

void PaqueteDetalleView::openTrackingPage()
{
    DashboardView::openTracking(m_paquete.tracking);
}
