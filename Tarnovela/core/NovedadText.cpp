#include "core/NovedadText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A state as the courier may type it, compared without case, accents, underscores or extra
// spaces: "En_Tránsito" and "en transito" are the same state.
QString stateKey(const QString &estado)
{
    QString key;
    for (const QChar c : estado.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        key.append(c == u'_' || c == u'-' ? u' ' : c.toLower());
    }
    return key.simplified();
}

QString packageName(const NovedadesResponse::Novedad &novedad)
{
    if (novedad.tracking && !novedad.tracking->trimmed().isEmpty())
        return u"Tu paquete "_s + novedad.tracking->trimmed();
    if (novedad.descripcion && !novedad.descripcion->trimmed().isEmpty())
        return u"Tu paquete «"_s + novedad.descripcion->trimmed() + u'»';
    return u"Tu paquete"_s;
}

QString quoteName(const NovedadesResponse::Novedad &novedad)
{
    if (novedad.descripcion && !novedad.descripcion->trimmed().isEmpty())
        return u"Tu cotización «"_s + novedad.descripcion->trimmed() + u'»';
    if (novedad.cotizacion_id)
        return u"Tu cotización #"_s + QString::number(*novedad.cotizacion_id);
    return u"Tu cotización"_s;
}

QString packageBody(const QString &name, const QString &estado)
{
    struct Wording
    {
        QLatin1StringView key;
        const char16_t *text;
    };
    static const Wording wordings[] = {
        {"recibido"_L1, u" llegó a nuestra bodega en Miami"},
        {"recibido en miami"_L1, u" llegó a nuestra bodega en Miami"},
        {"en bodega"_L1, u" llegó a nuestra bodega en Miami"},
        {"en transito"_L1, u" está EN TRÁNSITO hacia Panamá"},
        {"en camino"_L1, u" está EN TRÁNSITO hacia Panamá"},
        {"en panama"_L1, u" llegó a Panamá"},
        {"llego a panama"_L1, u" llegó a Panamá"},
        {"recibido en panama"_L1, u" llegó a Panamá"},
        {"en aduana"_L1, u" llegó a Panamá y está en aduana"},
        {"listo para retirar"_L1, u" llegó a Panamá y está listo para retirar"},
        {"entregado"_L1, u" fue entregado"},
    };
    const QString key = stateKey(estado);
    for (const Wording &wording : wordings) {
        if (key == wording.key)
            return name + QString::fromUtf16(wording.text);
    }
    return name + u" está "_s + estado.trimmed().toUpper();
}

QString quoteBody(const QString &name, const QString &estado)
{
    static const QLatin1StringView answered[]
        = {"cotizada"_L1, "cotizado"_L1, "respondida"_L1, "contestada"_L1, "lista"_L1};
    const QString key = stateKey(estado);
    for (const QLatin1StringView state : answered) {
        if (key == state)
            return name + u" ya tiene respuesta"_s;
    }
    return name + u" está "_s + estado.trimmed().toUpper();
}

} // namespace

namespace NovedadText {

QString summary()
{
    return u"Tarnovela"_s;
}

QString body(const NovedadesResponse::Novedad &novedad)
{
    const QString estado = novedad.estado.value_or(QString());
    if (novedad.cotizacion_id && !novedad.tracking)
        return estado.trimmed().isEmpty() ? quoteName(novedad) + u" cambió de estado"_s
                                          : quoteBody(quoteName(novedad), estado);
    return estado.trimmed().isEmpty() ? packageName(novedad) + u" cambió de estado"_s
                                      : packageBody(packageName(novedad), estado);
}

QString several(qsizetype count)
{
    return u"Tienes %1 novedades en tus paquetes y cotizaciones"_s.arg(count);
}

} // namespace NovedadText
