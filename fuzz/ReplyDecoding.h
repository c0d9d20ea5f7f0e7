// Decodes one body as every wire record, the way replies are decoded, and checks what decoded.
// Shared by the fuzzer and by the test that replays its corpus and regressions.
#pragma once

#include "models/Requests.h"
#include "models/Responses.h"

#include <QByteArray>

namespace ReplyDecoding {

// A record that decoded must encode again, and its encoding must decode to a record with the
// same encoding: decoding keeps nothing it could not write back, and loses nothing it read.
template <JsonRecordType R>
bool roundTrips(const QByteArray &body)
{
    const std::optional<R> record = JsonRecord::decode<R>(body);
    if (!record)
        return true;
    const std::optional<QByteArray> encoded = JsonRecord::encode(*record);
    if (!encoded)
        return false;
    const std::optional<R> again = JsonRecord::decode<R>(*encoded);
    return again && JsonRecord::encode(*again) == encoded;
}

// Whether every record that the body decodes as survives its round trip. The reply records
// are what the app decodes; the request records are decoded by the service.
inline bool decodeEveryRecord(const QByteArray &body)
{
    bool ok = roundTrips<StandardResponse>(body);
    ok &= roundTrips<LoginResponse>(body);
    ok &= roundTrips<CasilleroResponse>(body);
    ok &= roundTrips<DashboardResponse>(body);
    ok &= roundTrips<LoginRequest>(body);
    ok &= roundTrips<RecuperarRequest>(body);
    ok &= roundTrips<RegistroRequest>(body);
    ok &= roundTrips<CasilleroRequest>(body);
    ok &= roundTrips<CotizacionRequest>(body);
    ok &= roundTrips<AutoRequest>(body);
    ok &= roundTrips<PerfilRequest>(body);
    return ok;
}

} // namespace ReplyDecoding
