#include "api/ResetPasswordRequest.h"

#include "models/JsonDecoding.h"

template std::optional<ResetPasswordRequest> JsonRecord::decode(const QByteArray &);
