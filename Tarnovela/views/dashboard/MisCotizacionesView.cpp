#include "views/dashboard/MisCotizacionesView.h"

#include "core/DashboardLoader.h"
#include "core/MainQueue.h"
#include "ui/Theme.h"
#include "views/dashboard/CotizacionListModel.h"
#include "views/dashboard/DashboardRefresh.h"
#include "views/dashboard/GradualRelease.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/HistoryRowDelegate.h"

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
    m_loader = new DashboardLoader(this);
    new DashboardRefresh(this, [this] { load(); });
    // The last reply kept for the customer shows at once; the first load replaces it.
    if (std::optional<ReceivedDashboard> kept = DashboardLoader::kept())
        setCotizaciones(kept->reply.cotizaciones.value_or(QList<DashboardResponse::Cotizacion>()));
}

void MisCotizacionesView::load()
{
    m_loader->load([this](std::optional<ReceivedDashboard> received) {
        // Without a reply the list stays as it is.
        if (!received)
            return;
        DashboardResponse &reply = received->reply;
        // The packages this screen does not show are freed a slice at a time.
        GradualRelease::release(
            std::move(reply.paquetes).value_or(QList<DashboardResponse::Paquete>()));
        // Applied one more turn later, after whatever the event loop holds now.
        MainQueue::post(
            this,
            [this, cotizaciones = std::move(reply.cotizaciones)
                                      .value_or(QList<DashboardResponse::Cotizacion>())]() mutable {
                setCotizaciones(std::move(cotizaciones));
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
