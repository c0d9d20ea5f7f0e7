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

} // namespace DisplayText
