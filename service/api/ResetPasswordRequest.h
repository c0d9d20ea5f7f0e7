// The body of "api_restablecer.php", where the link of a reset e-mail leads: the token from the
// link and the new password.
#pragma once

#include "models/JsonRecord.h"

struct ResetPasswordRequest
{
    QString token;
    QString password;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("token", &ResetPasswordRequest::token),
                          jsonField("password", &ResetPasswordRequest::password)};
    }
};

// The body of "api_confirmar_correo.php", where the links of an e-mail change lead: the token
// from the link, that of the approval or of the confirmation.
struct LinkTokenRequest
{
    QString token;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("token", &LinkTokenRequest::token)};
    }
};
