// Decodes one body as every wire record with the app's decoder and with the Qt-based reference,
// and checks that they agree; the dashboard reply is decoded in slices as well, which must give
// what the one-pass decoder gives. Shared by the fuzzer and by the test that replays its corpus.
//
// They must give the same record or both fail, with two exceptions: a body that is not strict
// JSON (StrictJson.h) must fail even where Qt's more lenient reader takes it, and a body with an
// extreme number, which one reader or the other refuses, is not compared.
#pragma once

#include "QtJsonReference.h"
#include "StrictJson.h"
#include "models/Requests.h"
#include "models/Responses.h"
#include "models/SlicedDecode.h"

#include <QByteArray>

#include <chrono>

namespace ReplyDecoding {

// What one body decoded as: a bit per record that decoded with the app's decoder.
using Decoded = unsigned;

template <JsonRecordType R>
bool agrees(const QByteArray &body, StrictJson::Verdict verdict, Decoded &decoded, Decoded bit)
{
    const std::optional<R> record = JsonRecord::decode<R>(body);
    if (record)
        decoded |= bit;
    if (verdict == StrictJson::Verdict::Invalid)
        return !record;
    if (verdict == StrictJson::Verdict::ValidExtremeNumber)
        return true;
    const std::optional<R> reference = QtJsonReference::decode<R>(body);
    if (!record || !reference)
        return !record && !reference;
    return JsonRecord::encode(*record) == JsonRecord::encode(*reference);
}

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

template <JsonRecordType R>
bool checkOne(const QByteArray &body, StrictJson::Verdict verdict, Decoded &decoded, Decoded bit)
{
    return agrees<R>(body, verdict, decoded, bit) && roundTrips<R>(body);
}

// The dashboard reply decoded in the shortest slices there are, each call stopping as soon as it
// looks at the clock, must come to the record of the one-pass decoder, or fail with it.
inline bool slicedAgrees(const QByteArray &body)
{
    JsonRecord::SlicedDecode<DashboardResponse> decoding(body);
    const auto passed = std::chrono::steady_clock::time_point::min();
    while (!decoding.readUntil(passed)) {
    }
    const std::optional<DashboardResponse> sliced = decoding.take();
    const std::optional<DashboardResponse> whole = JsonRecord::decode<DashboardResponse>(body);
    if (!sliced || !whole)
        return !sliced && !whole;
    return JsonRecord::encode(*sliced) == JsonRecord::encode(*whole);
}

inline constexpr int recordCount = 14;

// Whether both decoders agree on the body as every record, and every record that decoded
// survives its round trip; decoded, when given, gets a bit per record that decoded (in the
// order of the calls below). The reply records are what the app decodes; the request records
// are decoded by the service.
inline bool decodeEveryRecord(const QByteArray &body, Decoded *decoded = nullptr)
{
    const StrictJson::Verdict verdict = StrictJson::check(body);

    Decoded bits = 0;
    bool ok = checkOne<StandardResponse>(body, verdict, bits, 1u << 0);
    ok &= checkOne<LoginResponse>(body, verdict, bits, 1u << 1);
    ok &= checkOne<CasilleroResponse>(body, verdict, bits, 1u << 2);
    ok &= checkOne<DashboardResponse>(body, verdict, bits, 1u << 3);
    ok &= checkOne<LoginRequest>(body, verdict, bits, 1u << 4);
    ok &= checkOne<RecuperarRequest>(body, verdict, bits, 1u << 5);
    ok &= checkOne<RegistroRequest>(body, verdict, bits, 1u << 6);
    ok &= checkOne<CasilleroRequest>(body, verdict, bits, 1u << 7);
    ok &= checkOne<CotizacionRequest>(body, verdict, bits, 1u << 8);
    ok &= checkOne<AutoRequest>(body, verdict, bits, 1u << 9);
    ok &= checkOne<PerfilRequest>(body, verdict, bits, 1u << 10);
    ok &= checkOne<PaqueteResponse>(body, verdict, bits, 1u << 11);
    ok &= checkOne<PrealertaRequest>(body, verdict, bits, 1u << 12);
    ok &= checkOne<NovedadesResponse>(body, verdict, bits, 1u << 13);
    ok &= slicedAgrees(body);
    if (decoded)
        *decoded = bits;
    return ok;
}

} // namespace ReplyDecoding
