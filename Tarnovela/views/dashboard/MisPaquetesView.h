// Every package the service holds for the logged-in user, in the service's order. Pushed from
// the dashboard; shows the kept reply at once, loads each time it becomes visible (and on the
// dashboard's refresh triggers). A load that gets no reply leaves the list. A row, clicked or
// chosen with Enter, opens that package's page.
#pragma once

#include "models/Responses.h"

#include "ui/Screen.h"

#include <QList>

class DashboardLoader;
class HistoryList;
class PaqueteListModel;

class MisPaquetesView : public Screen
{
    Q_OBJECT

public:
    explicit MisPaquetesView(QWidget *parent = nullptr);

    // Reads "user_id" and asks the service for the user's packages, unless a load is in flight.
    void load();

    const QList<DashboardResponse::Paquete> &paquetes() const;
    void setPaquetes(QList<DashboardResponse::Paquete> paquetes);
    // Pushes the page of the package in the row.
    void pushPaqueteDetalle(int row);

    HistoryList *list() const { return m_list; }
    PaqueteListModel *model() const { return m_model; }

protected:
    void onAppear() override { load(); }

private:
    PaqueteListModel *m_model;
    HistoryList *m_list;
    DashboardLoader *m_loader = nullptr;
};
