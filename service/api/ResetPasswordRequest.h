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
