// Every shipping quote the service holds for the logged-in user, in the service's order, or
// "No tienes cotizaciones registradas." while there is none. Pushed from the dashboard; shows
// the kept reply at once, loads each time it becomes visible (and on the dashboard's refresh
// triggers) and only displays. A load that gets no reply leaves the list.
#pragma once

#include "models/Responses.h"

#include "ui/Screen.h"

#include <QList>

class CotizacionListModel;
class DashboardLoader;
class HistoryList;

class MisCotizacionesView : public Screen
{
    Q_OBJECT

public:
    explicit MisCotizacionesView(QWidget *parent = nullptr);

    // Reads "user_id" and asks the service for the user's quotes, unless a load is in flight;
    // the reply is applied in a later turn of the main thread's event loop.
    void load();

    const QList<DashboardResponse::Cotizacion> &cotizaciones() const;
    void setCotizaciones(QList<DashboardResponse::Cotizacion> cotizaciones);

    HistoryList *list() const { return m_list; }
    CotizacionListModel *model() const { return m_model; }

protected:
    void onAppear() override { load(); }

private:
    CotizacionListModel *m_model;
    HistoryList *m_list;
    DashboardLoader *m_loader = nullptr;
};
