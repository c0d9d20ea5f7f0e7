#include "api/ResetPasswordRequest.h"

#include "models/JsonDecoding.h"

template std::optional<ResetPasswordRequest> JsonRecord::decode(const QByteArray &);
template std::optional<LinkTokenRequest> JsonRecord::decode(const QByteArray &);
