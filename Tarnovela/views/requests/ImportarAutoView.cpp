#include "views/requests/ImportarAutoView.h"

#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/Edge.h"
#include "ui/PrimaryButton.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/forms/CustomTextField.h"
#include "views/requests/RequestForm.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

ImportarAutoView::ImportarAutoView(QWidget *parent)
    : Screen(parent)
{
    Stack *stack = RequestForm::column(this, u"Importar Vehículo"_s);
    m_marcaField = stack->add(new CustomTextField(u"Marca (Ej: Toyota)"_s, bindableMarca(), false));
    m_modeloField
        = stack->add(new CustomTextField(u"Modelo (Ej: Corolla)"_s, bindableModelo(), false));
    // The year is typed on the decimal keypad but stays text.
    m_anioField = stack->add(new CustomTextField(u"Año"_s, bindableAnio(), true));
    m_ubicacionField
        = stack->add(new CustomTextField(u"Ubicación o Subasta"_s, bindableUbicacion(), false),
                     Edge::bottom(12));
    m_sendButton = stack->add(new PrimaryButton(u"Solicitar Importación"_s));
    m_messageLine = RequestForm::addMessageLine(stack, bindableMsg());

    connect(m_sendButton, &QAbstractButton::clicked, this, &ImportarAutoView::send);
}

qint64 ImportarAutoView::userId() const
{
    return SessionStore::instance().userId();
}

void ImportarAutoView::send()
{
    ApiClient().post<StandardResponse>(
        u"api_auto.php"_s, AutoRequest{userId(), m_marca, m_modelo, m_anio, m_ubicacion},
        [view = QPointer(this)](std::optional<StandardResponse> reply) {
            if (view)
                view->handleReply(reply);
        });
}

void ImportarAutoView::handleReply(const std::optional<StandardResponse> &reply)
{
    m_msg = isSuccess(reply) ? u"Solicitud enviada"_s : u"Error al enviar"_s;
}
