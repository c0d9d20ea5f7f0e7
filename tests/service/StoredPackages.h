// Every package of a customer as the store lists them for the dashboard (newest first), read
// page by page through the same visitPackagesPage() the endpoint uses.
#pragma once

#include "store/ServiceDatabase.h"

#include <QJsonDocument>
#include <QJsonObject>

// A listed package's fields, read back from its record when it comes with one.
inline DashboardResponse::Paquete packageOf(const ServiceDatabase::PackageRow &row)
{
    if (row.record.isEmpty()) {
        return {QString::fromUtf8(row.tracking), QString::fromUtf8(row.descripcion),
                QString::fromUtf8(row.estado), QString::fromUtf8(row.fecha)};
    }
    const QJsonObject record = QJsonDocument::fromJson(row.record.toByteArray()).object();
    return {record.value(u"tracking").toString(), record.value(u"descripcion").toString(),
            record.value(u"estado").toString(), record.value(u"fecha_recibido").toString()};
}

inline QList<DashboardResponse::Paquete> storedPackages(ServiceDatabase &db, qint64 customerId,
                                                        bool *ok)
{
    constexpr int pageSize = 1000;
    QList<DashboardResponse::Paquete> list;
    ServiceDatabase::PackageCursor cursor;
    const auto visit = [&](const ServiceDatabase::PackageRow &row) {
        list.append(packageOf(row));
    };
    for (;;) {
        const int page = db.visitPackagesPage(customerId, &cursor, pageSize, visit);
        *ok = page >= 0;
        if (page < pageSize)
            return list;
    }
}
