#include "views/dashboard/CotizacionListModel.h"

#include "views/dashboard/DisplayText.h"
#include "views/dashboard/GradualRelease.h"

using namespace Qt::Literals::StringLiterals;

CotizacionListModel::CotizacionListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

QString CotizacionListModel::emptyText()
{
    return u"No tienes cotizaciones registradas."_s;
}

void CotizacionListModel::setCotizaciones(QList<DashboardResponse::Cotizacion> cotizaciones)
{
    beginResetModel();
    GradualRelease::release(std::exchange(m_cotizaciones, std::move(cotizaciones)));
    endResetModel();
}

int CotizacionListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_cotizaciones.isEmpty() ? 1 : int(m_cotizaciones.size());
}

QVariant CotizacionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (m_cotizaciones.isEmpty()) {
        if (role == Qt::DisplayRole)
            return emptyText();
        if (role == IsEmptyRowRole)
            return true;
        return {};
    }
    const DashboardResponse::Cotizacion &cotizacion = m_cotizaciones.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DescripcionRole:
        return DisplayText::cotizacionDescripcion(cotizacion, u"Cotización"_s);
    case OrigenRole:
        return DisplayText::cotizacionOrigen(cotizacion);
    case EstadoRole:
        return DisplayText::cotizacionEstado(cotizacion);
    case IsEmptyRowRole:
        return false;
    case Qt::AccessibleTextRole:
        // What the row shows, in reading order, for a screen reader.
        return QStringList{DisplayText::cotizacionDescripcion(cotizacion, u"Cotización"_s),
                           DisplayText::cotizacionEstado(cotizacion),
                           DisplayText::cotizacionOrigen(cotizacion)}
            .join(u", "_s);
    default:
        return {};
    }
}

Qt::ItemFlags CotizacionListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
