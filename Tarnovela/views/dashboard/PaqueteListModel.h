// The rows of the package history: one per package of the reply, in reply order.
#pragma once

#include "models/Responses.h"

#include <QAbstractListModel>
#include <QList>

class PaqueteListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Qt::DisplayRole gives the tracking line too.
    enum Role { TrackingRole = Qt::UserRole + 1, DescripcionRole, EstadoRole };

    explicit PaqueteListModel(QObject *parent = nullptr);

    const QList<DashboardResponse::Paquete> &paquetes() const { return m_paquetes; }
    void setPaquetes(QList<DashboardResponse::Paquete> paquetes);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<DashboardResponse::Paquete> m_paquetes;
};
