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

    static constexpr auto fields()
    {
        return std::tuple{jsonField("email", &RecuperarRequest::email)};
    }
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
        return std::tuple{
            jsonField("user_id", &AutoRequest::user_id), jsonField("marca", &AutoRequest::marca),
            jsonField("modelo", &AutoRequest::modelo), jsonField("anio", &AutoRequest::anio),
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
