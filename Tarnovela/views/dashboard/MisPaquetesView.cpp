#include "views/dashboard/MisPaquetesView.h"

#include "core/DashboardLoader.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "views/dashboard/DashboardRefresh.h"
#include "views/dashboard/GradualRelease.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/HistoryRowDelegate.h"
#include "views/dashboard/PaqueteDetalleView.h"
#include "views/dashboard/PaqueteListModel.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The reply's packages; the quotes this screen does not show are freed a slice at a time.
QList<DashboardResponse::Paquete> paquetesOf(DashboardResponse &&reply)
{
    GradualRelease::release(
        std::move(reply.cotizaciones).value_or(QList<DashboardResponse::Cotizacion>()));
    return std::move(reply.paquetes).value_or(QList<DashboardResponse::Paquete>());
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
    connect(m_list, &HistoryList::rowChosen, this, &MisPaquetesView::pushPaqueteDetalle);
    m_loader = new DashboardLoader(this);
    new DashboardRefresh(this, [this] { load(); });
    // The last reply kept for the customer shows at once; the first load replaces it.
    if (std::optional<ReceivedDashboard> kept = DashboardLoader::kept())
        setPaquetes(kept->reply.paquetes.value_or(QList<DashboardResponse::Paquete>()));
}

void MisPaquetesView::load()
{
    m_loader->load([this](std::optional<ReceivedDashboard> received) {
        // Without a reply the list stays as it is.
        if (received)
            setPaquetes(paquetesOf(std::move(received->reply)));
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

void MisPaquetesView::pushPaqueteDetalle(int row)
{
    NavigationStack *stack = navigationStack();
    // Only from the top: a second click while the page slides in opens nothing more.
    if (!stack || stack->top() != this || row < 0 || row >= paquetes().size())
        return;
    stack->push(new PaqueteDetalleView(paquetes().at(row)));
}
