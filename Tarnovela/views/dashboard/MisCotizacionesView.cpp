#include "views/dashboard/MisCotizacionesView.h"

#include "core/ApiClient.h"
#include "core/MainQueue.h"
#include "core/SessionStore.h"
#include "ui/Theme.h"
#include "views/dashboard/CotizacionListModel.h"
#include "views/dashboard/GradualRelease.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/HistoryRowDelegate.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

MisCotizacionesView::MisCotizacionesView(QWidget *parent)
    : Screen(parent)
    , m_model(new CotizacionListModel(this))
{
    setNavigationTitle(u"Mis Cotizaciones"_s);
    m_list = new HistoryList(
        this, m_model,
        new HistoryRowDelegate({CotizacionListModel::DescripcionRole,
                                CotizacionListModel::EstadoRole, CotizacionListModel::OrigenRole,
                                CotizacionListModel::IsEmptyRowRole},
                               Theme::color(SystemColor::Blue)));
}

void MisCotizacionesView::load()
{
    ApiClient().fetchDashboard(
        SessionStore::instance().userId(), this,
        [view = QPointer(this)](std::optional<DashboardResponse> reply) {
            if (!view)
                return;
            QList<DashboardResponse::Cotizacion> cotizaciones;
            if (reply) {
                cotizaciones = std::move(reply->cotizaciones).value_or(cotizaciones);
                // The packages this screen does not show are freed a slice at a time.
                GradualRelease::release(
                    std::move(reply->paquetes).value_or(QList<DashboardResponse::Paquete>()));
            }
            // Applied one more turn later, after whatever the event loop holds now.
            MainQueue::post(view, [view, cotizaciones = std::move(cotizaciones)]() mutable {
                view->setCotizaciones(std::move(cotizaciones));
            });
        });
}

const QList<DashboardResponse::Cotizacion> &MisCotizacionesView::cotizaciones() const
{
    return m_model->cotizaciones();
}

void MisCotizacionesView::setCotizaciones(QList<DashboardResponse::Cotizacion> cotizaciones)
{
    m_model->setCotizaciones(std::move(cotizaciones));
}
