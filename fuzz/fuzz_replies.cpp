// libFuzzer entry point: every input is decoded as every wire record. A crash, a sanitizer
// report or a record that does not survive its round trip stops the run.
#include "ReplyDecoding.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!ReplyDecoding::decodeEveryRecord(body))
        std::abort();
    return 0;
}
