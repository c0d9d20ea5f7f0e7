// The texts the dashboard and the two history lists show for a package or a quote. A fallback
// stands in only for an absent field; a field that is present but empty is shown empty.
#pragma once

#include "models/Responses.h"

#include <QDateTime>
#include <QString>

namespace DisplayText {

// Capitals by Unicode's default full case mapping, the same whatever the device language.
QString capitals(const QString &text);

// "Tracking: " and the number, or "N/A" when absent.
QString paqueteTracking(const DashboardResponse::Paquete &paquete);
// The description, or "Sin descripción" when absent.
QString paqueteDescripcion(const DashboardResponse::Paquete &paquete);
// The status in capitals, or "RECIBIDO" when absent.
QString paqueteEstado(const DashboardResponse::Paquete &paquete);

// "Origen: " and the origin, or "N/A" when absent.
QString cotizacionOrigen(const DashboardResponse::Cotizacion &cotizacion);
// The description, or the given fallback when absent: the dashboard's cards use
// "Sin descripción", the quote list "Cotización".
QString cotizacionDescripcion(const DashboardResponse::Cotizacion &cotizacion,
                              const QString &fallback);
// The status in capitals, or "PENDIENTE" when absent.
QString cotizacionEstado(const DashboardResponse::Cotizacion &cotizacion);

// The line under the greeting when a load got no reply and the data on screen is from
// receivedAt, in the device's time zone: "Sin conexión · datos de las 14:05" for data of today,
// with "de ayer" or the day when older, so that days-old data does not read like today's.
QString offlineNote(const QDateTime &receivedAt, const QDateTime &now);

} // namespace DisplayText
