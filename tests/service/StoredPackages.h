// Every package of a customer as the store lists them for the dashboard (newest first), read
// page by page through the same visitPackagesPage() the endpoint uses.
#pragma once

#include "store/ServiceDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>

// A listed package's fields, read back from its literals when it comes with them.
inline DashboardResponse::Paquete packageOf(const ServiceDatabase::PackageRow &row)
{
    if (!row.encoded) {
        return {QString::fromUtf8(row.tracking), QString::fromUtf8(row.descripcion),
                QString::fromUtf8(row.estado), QString::fromUtf8(row.fecha)};
    }
    const QJsonArray fields
        = QJsonDocument::fromJson("[" + row.tracking.toByteArray() + ","
                                  + row.descripcion.toByteArray() + "," + row.estado.toByteArray()
                                  + "," + row.fecha.toByteArray() + "]")
              .array();
    return {fields[0].toString(), fields[1].toString(), fields[2].toString(), fields[3].toString()};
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
