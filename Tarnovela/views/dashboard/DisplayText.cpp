#include "views/dashboard/DisplayText.h"

using namespace Qt::Literals::StringLiterals;

namespace DisplayText {

QString capitals(const QString &text)
{
    // QString::toUpper applies the full Unicode mapping (ß becomes SS, accents are kept) and,
    // unlike QLocale::toUpper, never looks at the locale.
    return text.toUpper();
}

QString paqueteTracking(const DashboardResponse::Paquete &paquete)
{
    return u"Tracking: "_s + paquete.tracking.value_or(u"N/A"_s);
}

QString paqueteDescripcion(const DashboardResponse::Paquete &paquete)
{
    return paquete.descripcion.value_or(u"Sin descripción"_s);
}

QString paqueteEstado(const DashboardResponse::Paquete &paquete)
{
    return paquete.estado ? capitals(*paquete.estado) : u"RECIBIDO"_s;
}

QString cotizacionOrigen(const DashboardResponse::Cotizacion &cotizacion)
{
    return u"Origen: "_s + cotizacion.origen.value_or(u"N/A"_s);
}

QString cotizacionDescripcion(const DashboardResponse::Cotizacion &cotizacion,
                              const QString &fallback)
{
    return cotizacion.descripcion.value_or(fallback);
}

QString cotizacionEstado(const DashboardResponse::Cotizacion &cotizacion)
{
    return cotizacion.estado ? capitals(*cotizacion.estado) : u"PENDIENTE"_s;
}

QString offlineNote(const QDateTime &receivedAt, const QDateTime &now)
{
    const QDateTime at = receivedAt.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = at.toString(u"HH:mm"_s);
    if (at.date() == today)
        return u"Sin conexión · datos de las %1"_s.arg(time);
    if (at.date() == today.addDays(-1))
        return u"Sin conexión · datos de ayer a las %1"_s.arg(time);
    const QString day
        = at.toString(at.date().year() == today.year() ? u"dd/MM"_s : u"dd/MM/yyyy"_s);
    return u"Sin conexión · datos del %1 a las %2"_s.arg(day, time);
}

} // namespace DisplayText
