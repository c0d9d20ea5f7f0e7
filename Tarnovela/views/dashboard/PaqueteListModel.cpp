#include "views/dashboard/PaqueteListModel.h"

#include "views/dashboard/DisplayText.h"
#include "views/dashboard/GradualRelease.h"

using namespace Qt::Literals::StringLiterals;

PaqueteListModel::PaqueteListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void PaqueteListModel::setPaquetes(QList<DashboardResponse::Paquete> paquetes)
{
    beginResetModel();
    GradualRelease::release(std::exchange(m_paquetes, std::move(paquetes)));
    endResetModel();
}

int PaqueteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_paquetes.size());
}

QVariant PaqueteListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DashboardResponse::Paquete &paquete = m_paquetes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TrackingRole:
        return DisplayText::paqueteTracking(paquete);
    case DescripcionRole:
        return DisplayText::paqueteDescripcion(paquete);
    case EstadoRole:
        return DisplayText::paqueteEstado(paquete);
    case Qt::AccessibleTextRole:
        // What the row shows, in reading order, for a screen reader.
        return QStringList{DisplayText::paqueteTracking(paquete),
                           DisplayText::paqueteEstado(paquete),
                           DisplayText::paqueteDescripcion(paquete)}
            .join(u", "_s);
    default:
        return {};
    }
}

Qt::ItemFlags PaqueteListModel::flags(const QModelIndex &index) const
{
    // The rows only display: nothing in them can be selected or tapped.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
