// Every package of a customer as the store lists them for the dashboard (newest first), read
// page by page through the same visitPackagesPage() the endpoint uses.
#pragma once

#include "store/ServiceDatabase.h"

inline QList<DashboardResponse::Paquete> storedPackages(ServiceDatabase &db, qint64 customerId,
                                                        bool *ok)
{
    constexpr int pageSize = 1000;
    QList<DashboardResponse::Paquete> list;
    ServiceDatabase::PackageCursor cursor;
    const auto visit = [&](QByteArrayView tracking, QByteArrayView descripcion,
                           QByteArrayView estado, QByteArrayView fecha) {
        list.append({QString::fromUtf8(tracking), QString::fromUtf8(descripcion),
                     QString::fromUtf8(estado), QString::fromUtf8(fecha)});
    };
    for (;;) {
        const int page = db.visitPackagesPage(customerId, &cursor, pageSize, visit);
        *ok = page >= 0;
        if (page < pageSize)
            return list;
    }
}
