#include "views/requests/CotizarView.h"

#include "core/ApiClient.h"
#include "core/MainQueue.h"
#include "core/SessionStore.h"
#include "ui/Edge.h"
#include "ui/PrimaryButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/DecimalText.h"
#include "views/requests/RequestForm.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

CotizarView::CotizarView(QWidget *parent)
    : Screen(parent)
    , m_tipo(u"Aéreo"_s)
    , m_origen(u"Miami, USA"_s)
    , m_destino(u"Panamá"_s)
{
    Stack *stack = RequestForm::column(this, u"Cotizar Importación"_s);
    m_tipoPicker = new SegmentedPicker({u"Aéreo"_s, u"Marítimo"_s}, bindableTipo());
    m_tipoPicker->setAccessibleName(u"Tipo"_s);
    stack->add(m_tipoPicker, Edge::bottom(8));
    m_pesoField = stack->add(new CustomTextField(u"Peso (Lbs)"_s, bindablePeso(), true));
    m_valorField
        = stack->add(new CustomTextField(u"Valor Declarado (USD)"_s, bindableValor(), true));
    m_descripcionField = stack->add(
        new CustomTextField(u"Descripción del contenido"_s, bindableDescripcion(), false),
        Edge::bottom(12));
    m_sendButton = stack->add(new PrimaryButton(u"Enviar Cotización"_s));
    m_messageLine = RequestForm::addMessageLine(stack, bindableMsg());

    connect(m_sendButton, &QAbstractButton::clicked, this, &CotizarView::send);
}

qint64 CotizarView::userId() const
{
    return SessionStore::instance().userId();
}

void CotizarView::send()
{
    const CotizacionRequest request{userId(),
                                    m_tipo.value() == u"Marítimo"_s ? u"maritimo"_s : u"aereo"_s,
                                    m_origen,
                                    m_destino,
                                    DecimalText::toDouble(m_peso.value()),
                                    DecimalText::toDouble(m_valor.value()),
                                    m_descripcion};
    ApiClient().post<StandardResponse>(
        u"api_cotizar.php"_s, request,
        [view = QPointer(this)](std::optional<StandardResponse> reply) {
            if (!view)
                return;
            // Applied one more turn later, after whatever the event loop holds now.
            MainQueue::post(view.data(),
                            [view, reply = std::move(reply)] { view->handleReply(reply); });
        });
}

void CotizarView::handleReply(const std::optional<StandardResponse> &reply)
{
    if (!isSuccess(reply)) {
        m_msg = u"Error al cotizar"_s;
        return;
    }
    m_msg = u"Enviado con éxito"_s;
    m_peso = QString();
    m_valor = QString();
    m_descripcion = QString();
}
