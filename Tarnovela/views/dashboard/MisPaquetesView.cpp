#include "views/dashboard/MisPaquetesView.h"

#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/Theme.h"
#include "views/dashboard/GradualRelease.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/HistoryRowDelegate.h"
#include "views/dashboard/PaqueteListModel.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The reply's packages; the quotes this screen does not show are freed a slice at a time.
QList<DashboardResponse::Paquete> paquetesOf(std::optional<DashboardResponse> reply)
{
    if (!reply)
        return {};
    GradualRelease::release(
        std::move(reply->cotizaciones).value_or(QList<DashboardResponse::Cotizacion>()));
    return std::move(reply->paquetes).value_or(QList<DashboardResponse::Paquete>());
}

} // namespace

MisPaquetesView::MisPaquetesView(QWidget *parent)
    : Screen(parent)
    , m_model(new PaqueteListModel(this))
{
    setNavigationTitle(u"Mis Paquetes"_s);
    auto *delegate
        = new HistoryRowDelegate({PaqueteListModel::TrackingRole, PaqueteListModel::EstadoRole,
                                  PaqueteListModel::DescripcionRole},
                                 Theme::color(SystemColor::Green));
    m_list = new HistoryList(this, m_model, delegate);
}

void MisPaquetesView::load()
{
    ApiClient().fetchDashboard(SessionStore::instance().userId(), this,
                               [view = QPointer(this)](std::optional<DashboardResponse> reply) {
                                   if (view)
                                       view->setPaquetes(paquetesOf(std::move(reply)));
                               });
}

const QList<DashboardResponse::Paquete> &MisPaquetesView::paquetes() const
{
    return m_model->paquetes();
}

void MisPaquetesView::setPaquetes(QList<DashboardResponse::Paquete> paquetes)
{
    m_model->setPaquetes(std::move(paquetes));
}
