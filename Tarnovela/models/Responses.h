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

// A reply is a success when it came and its "status" is exactly "success".
template <typename Reply>
bool isSuccess(const std::optional<Reply> &reply)
{
    return reply && reply->status && *reply->status == QLatin1StringView("success");
}
