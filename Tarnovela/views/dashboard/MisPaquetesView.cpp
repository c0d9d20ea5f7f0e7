#include "views/dashboard/MisPaquetesView.h"

#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/Theme.h"
#include "views/dashboard/HistoryList.h"
#include "views/dashboard/HistoryRowDelegate.h"
#include "views/dashboard/PaqueteDetalleView.h"
#include "views/dashboard/PaqueteListModel.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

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
}

void MisPaquetesView::load()
{
    ApiClient().fetchDashboard(
        SessionStore::instance().userId(),
        [view = QPointer(this)](std::optional<DashboardResponse> reply) {
            if (!view)
                return;
            view->setPaquetes(reply ? reply->paquetes.value_or(QList<DashboardResponse::Paquete>())
                                    : QList<DashboardResponse::Paquete>());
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
