// The rows of the quote history: one per quote of the reply, in reply order, or, while there
// is none, the single row "No tienes cotizaciones registradas.".
#pragma once

#include "models/Responses.h"

#include <QAbstractListModel>
#include <QList>

class CotizacionListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Qt::DisplayRole gives the title of a quote, or the empty list's text.
    enum Role { DescripcionRole = Qt::UserRole + 1, OrigenRole, EstadoRole, IsEmptyRowRole };

    explicit CotizacionListModel(QObject *parent = nullptr);

    static QString emptyText();

    const QList<DashboardResponse::Cotizacion> &cotizaciones() const { return m_cotizaciones; }
    void setCotizaciones(QList<DashboardResponse::Cotizacion> cotizaciones);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<DashboardResponse::Cotizacion> m_cotizaciones;
};
