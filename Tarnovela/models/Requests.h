// Request records: the JSON bodies the app sends. Every field is required and always written.
#pragma once

#include "models/JsonRecord.h"

struct LoginRequest
{
    QString email;
    QString password;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("email", &LoginRequest::email),
                          jsonField("password", &LoginRequest::password)};
    }
};

struct RecuperarRequest
{
    QString email;

    static constexpr auto fields() { return std::tuple{jsonField("email", &RecuperarRequest::email)}; }
};

struct RegistroRequest
{
    QString nombre;
    QString email;
    QString password;
    QString direccion;
    QString ciudad;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("nombre", &RegistroRequest::nombre),
                          jsonField("email", &RegistroRequest::email),
                          jsonField("password", &RegistroRequest::password),
                          jsonField("direccion", &RegistroRequest::direccion),
                          jsonField("ciudad", &RegistroRequest::ciudad)};
    }
};

// The one request whose "user_id" travels as decimal text.
struct CasilleroRequest
{
    QString user_id;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("user_id", &CasilleroRequest::user_id)};
    }
};

struct CotizacionRequest
{
    qint64 user_id = 0;
    QString tipo;
    QString origen;
    QString destino;
    double peso = 0;
    double valor = 0;
    QString descripcion;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("user_id", &CotizacionRequest::user_id),
                          jsonField("tipo", &CotizacionRequest::tipo),
                          jsonField("origen", &CotizacionRequest::origen),
                          jsonField("destino", &CotizacionRequest::destino),
                          jsonField("peso", &CotizacionRequest::peso),
                          jsonField("valor", &CotizacionRequest::valor),
                          jsonField("descripcion", &CotizacionRequest::descripcion)};
    }
};

struct AutoRequest
{
    qint64 user_id = 0;
    QString marca;
    QString modelo;
    QString anio;
    QString ubicacion;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("user_id", &AutoRequest::user_id),
                          jsonField("marca", &AutoRequest::marca),
                          jsonField("modelo", &AutoRequest::modelo),
                          jsonField("anio", &AutoRequest::anio),
                          jsonField("ubicacion", &AutoRequest::ubicacion)};
    }
};

struct PerfilRequest
{
    qint64 user_id = 0;
    QString nombre;
    QString email;
    QString password;
    QString avatar_base64;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("user_id", &PerfilRequest::user_id),
                          jsonField("nombre", &PerfilRequest::nombre),
                          jsonField("email", &PerfilRequest::email),
                          jsonField("password", &PerfilRequest::password),
                          jsonField("avatar_base64", &PerfilRequest::avatar_base64)};
    }
};

// A pre-alert: the customer tells the courier that a package is on its way to the warehouse,
// with the shop's invoice, which customs values the package by. POST "api_prealerta.php", one
// JSON body like every other request, the invoice in it as Base64: a multipart body would need a
// second encoder here and a second parser in the service for one endpoint, while this record
// goes through the same encoder, decoder, fuzzer and type checks as the rest. Base64 costs a
// third more bytes, which an invoice of at most 10 MB can bear.
//
//   "user_id"         integer  the session's user id; the service answers only for the session's
//                              own customer and refuses another id
//   "tracking"        string   the carrier's tracking number, trimmed, never empty
//   "tienda"          string   the shop, as typed (may be empty)
//   "valor"           double   the declared value in USD (0 when the text did not convert)
//   "descripcion"     string   the contents, as typed (may be empty)
//   "factura_nombre"  string   the invoice's file name without its folder; "" without invoice
//   "factura_tipo"    string   "application/pdf", "image/jpeg" or "image/png", as the app read
//                              it from the file's content; "" without invoice
//   "factura_base64"  string   the file's bytes, standard Base64 (RFC 4648) with "=" padding and
//                              no line breaks; "" without invoice. At most 10 MiB of bytes, so
//                              the whole body stays under 14 MiB.
//
// The reply is a StandardResponse: "status" "success" when the pre-alert is on file (a second
// pre-alert of the same tracking number by the same customer, before the package is received,
// replaces the first); otherwise "status" "error" with a "message", and HTTP 400 for a malformed
// body or an invoice that is not what "factura_tipo" says, 401 without a session, 413 for an
// invoice over the limit, 429 past the hourly limit of pre-alerts. The app looks only at
// "status".
struct PrealertaRequest
{
    qint64 user_id = 0;
    QString tracking;
    QString tienda;
    double valor = 0;
    QString descripcion;
    QString factura_nombre;
    QString factura_tipo;
    QString factura_base64;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("user_id", &PrealertaRequest::user_id),
                          jsonField("tracking", &PrealertaRequest::tracking),
                          jsonField("tienda", &PrealertaRequest::tienda),
                          jsonField("valor", &PrealertaRequest::valor),
                          jsonField("descripcion", &PrealertaRequest::descripcion),
                          jsonField("factura_nombre", &PrealertaRequest::factura_nombre),
                          jsonField("factura_tipo", &PrealertaRequest::factura_tipo),
                          jsonField("factura_base64", &PrealertaRequest::factura_base64)};
    }
};
