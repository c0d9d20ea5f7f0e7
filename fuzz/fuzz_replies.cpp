// libFuzzer entry point: every input is decoded as every wire record, by the app's decoder and
// by the Qt-based reference. A crash, a sanitizer report, a disagreement between the two or a
// record that does not survive its round trip stops the run.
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
