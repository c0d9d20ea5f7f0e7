// Reply records: the JSON bodies the service answers with. Every field is optional.
#pragma once

#include "models/JsonRecord.h"

struct StandardResponse
{
    std::optional<QString> status;
    std::optional<QString> message;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("status", &StandardResponse::status),
                          jsonField("message", &StandardResponse::message)};
    }
};

struct LoginResponse
{
    std::optional<QString> status;
    std::optional<QString> message;
    std::optional<QString> id; // the user's numeric id, as decimal text
    std::optional<QString> nombre;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("status", &LoginResponse::status),
                          jsonField("message", &LoginResponse::message),
                          jsonField("id", &LoginResponse::id),
                          jsonField("nombre", &LoginResponse::nombre)};
    }
};

struct CasilleroResponse
{
    std::optional<QString> status;
    std::optional<QString> nombreCompleto;
    std::optional<QString> message;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("status", &CasilleroResponse::status),
                          jsonField("nombreCompleto", &CasilleroResponse::nombreCompleto),
                          jsonField("message", &CasilleroResponse::message)};
    }
};

struct DashboardResponse
{
    struct Paquete
    {
        std::optional<QString> tracking;
        std::optional<QString> descripcion;
        std::optional<QString> estado;
        std::optional<QString> fecha_recibido;

        static constexpr auto fields()
        {
            return std::tuple{jsonField("tracking", &Paquete::tracking),
                              jsonField("descripcion", &Paquete::descripcion),
                              jsonField("estado", &Paquete::estado),
                              jsonField("fecha_recibido", &Paquete::fecha_recibido)};
        }
    };

    struct Cotizacion
    {
        std::optional<QString> origen;
        std::optional<QString> descripcion;
        std::optional<QString> estado;

        static constexpr auto fields()
        {
            return std::tuple{jsonField("origen", &Cotizacion::origen),
                              jsonField("descripcion", &Cotizacion::descripcion),
                              jsonField("estado", &Cotizacion::estado)};
        }
    };

    std::optional<QString> status;
    std::optional<QString> avatar;
    std::optional<QList<Paquete>> paquetes;
    std::optional<QList<Cotizacion>> cotizaciones;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("status", &DashboardResponse::status),
                          jsonField("avatar", &DashboardResponse::avatar),
                          jsonField("paquetes", &DashboardResponse::paquetes),
                          jsonField("cotizaciones", &DashboardResponse::cotizaciones)};
    }
};

// Moved in memory as they are, so that a long list grows without copying its elements.
Q_DECLARE_TYPEINFO(DashboardResponse::Paquete, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(DashboardResponse::Cotizacion, Q_RELOCATABLE_TYPE);

// One package with its whole story: GET "api_paquete.php?tracking=" followed by the tracking
// number, percent-encoded (RFC 3986: every byte of its UTF-8 but letters, digits and "-._~").
// The service answers only for a package of the session's own customer.
//
//   "status"          string   "success" when the package was found
//   "message"         string   a text for people, with an error
//   "tracking"        string   the carrier's tracking number
//   "descripcion"     string   the contents
//   "estado"          string   the package's state now, in the service's words ("recibido")
//   "fecha_recibido"  string   the day the warehouse received it, "YYYY-MM-DD"
//   "historial"       list     the package's states so far, each a Movimiento, in any order (the
//                              app shows them newest first)
//   "prealerta"       bool     whether the customer pre-alerted the package
//   "factura"         bool     whether an invoice is on file for it
//   "factura_nombre"  string   the invoice's file name, when there is one
//
// A Movimiento is one state the package reached: "estado" (string, the state) and "fecha"
// (string, when: ISO 8601 date and time with its UTC offset, "2026-03-14T09:30:00-05:00" or
// "2026-03-14T14:30:00Z").
//
// HTTP 200 with "status" "success"; 400 "error" without a tracking number; 401 without a
// session; 404 "error" for a tracking number the customer has no package of, whether another
// customer has one or nobody, so that the answer tells nothing of other customers' packages.
struct PaqueteResponse
{
    struct Movimiento
    {
        std::optional<QString> estado;
        std::optional<QString> fecha;

        static constexpr auto fields()
        {
            return std::tuple{jsonField("estado", &Movimiento::estado),
                              jsonField("fecha", &Movimiento::fecha)};
        }
    };

    std::optional<QString> status;
    std::optional<QString> message;
    std::optional<QString> tracking;
    std::optional<QString> descripcion;
    std::optional<QString> estado;
    std::optional<QString> fecha_recibido;
    std::optional<QList<Movimiento>> historial;
    std::optional<bool> prealerta;
    std::optional<bool> factura;
    std::optional<QString> factura_nombre;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("status", &PaqueteResponse::status),
                          jsonField("message", &PaqueteResponse::message),
                          jsonField("tracking", &PaqueteResponse::tracking),
                          jsonField("descripcion", &PaqueteResponse::descripcion),
                          jsonField("estado", &PaqueteResponse::estado),
                          jsonField("fecha_recibido", &PaqueteResponse::fecha_recibido),
                          jsonField("historial", &PaqueteResponse::historial),
                          jsonField("prealerta", &PaqueteResponse::prealerta),
                          jsonField("factura", &PaqueteResponse::factura),
                          jsonField("factura_nombre", &PaqueteResponse::factura_nombre)};
    }
};

// The customer's changes since a cursor: GET "api_novedades.php?desde=" followed by the cursor
// in decimal, or without "desde" for the cursor alone. The service answers only for the
// session's own customer.
//
//   "status"     string   "success"
//   "message"    string   a text for people, with an error
//   "cursor"     integer  where the feed now stands: the id of the last change in the list, or
//                         with none the id of the customer's newest change (0 when none yet)
//   "mas"        bool     whether more changes follow the list (ask again from "cursor")
//   "novedades"  list     the changes after "desde", oldest first, each a Novedad; empty
//                         without "desde", so a new client starts from now
//
// A Novedad is one state a package or a quote reached: "id" (integer, its place in the feed),
// "tracking" (string, for a package) or "cotizacion_id" (integer, for a quote),
// "descripcion" (string), "estado" (string, the new state) and "fecha" (string, ISO 8601 in
// UTC, "2026-03-14T14:30:00Z").
//
// HTTP 200 with "status" "success", and the cursor as a strong ETag ("\"12\""); a request
// whose If-None-Match names the cursor it would be answered with gets 304 and no body. 400
// "error" for a "desde" that is not one non-negative decimal integer, 401 without a session.
struct NovedadesResponse
{
    struct Novedad
    {
        std::optional<qint64> id;
        std::optional<QString> tracking;
        std::optional<qint64> cotizacion_id;
        std::optional<QString> descripcion;
        std::optional<QString> estado;
        std::optional<QString> fecha;

        static constexpr auto fields()
        {
            return std::tuple{jsonField("id", &Novedad::id),
                              jsonField("tracking", &Novedad::tracking),
                              jsonField("cotizacion_id", &Novedad::cotizacion_id),
                              jsonField("descripcion", &Novedad::descripcion),
                              jsonField("estado", &Novedad::estado),
                              jsonField("fecha", &Novedad::fecha)};
        }
    };

    std::optional<QString> status;
    std::optional<QString> message;
    std::optional<qint64> cursor;
    std::optional<bool> mas;
    std::optional<QList<Novedad>> novedades;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("status", &NovedadesResponse::status),
                          jsonField("message", &NovedadesResponse::message),
                          jsonField("cursor", &NovedadesResponse::cursor),
                          jsonField("mas", &NovedadesResponse::mas),
                          jsonField("novedades", &NovedadesResponse::novedades)};
    }
};

// A reply is a success when it came and its "status" is exactly "success".
template <typename Reply>
bool isSuccess(const std::optional<Reply> &reply)
{
    return reply && reply->status && *reply->status == QLatin1StringView("success");
}
