// The decoding of one reply body into a record in slices, by the same rules as
// JsonRecord::decode and to the same record, so that a long body need not be read in one go.
//
// Each call reads on until the deadline has passed, stopping between two values of the
// top-level object or of one of its lists (the clock is read every few values; an element of a
// list is read whole), and resumes there in the next call. The body's bytes stay where they are
// for as long as the decoding lives, and the parser's index of them (simdjson's first stage,
// done in the first call) with them.
//
// Defined in JsonDecoding.h and instantiated with the decoders (WireRecords.cpp).
#pragma once

#include "models/JsonRecord.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>

namespace JsonRecord {

template <JsonRecordType R>
class SlicedDecode
{
public:
    explicit SlicedDecode(QByteArray body);
    SlicedDecode(SlicedDecode &&) noexcept;
    SlicedDecode &operator=(SlicedDecode &&) noexcept;
    ~SlicedDecode();

    // Reads on until the record is whole, the body has failed, or the deadline has passed; true
    // in the first two cases.
    bool readUntil(std::chrono::steady_clock::time_point deadline);
    // Once finished: the record, or nothing when the body did not decode as one. Only once.
    std::optional<R> take();
    // Frees the elements of the lists read so far and not taken, until the deadline has passed;
    // true once all of them are freed. A long list takes a while to free.
    bool discardUntil(std::chrono::steady_clock::time_point deadline);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace JsonRecord
