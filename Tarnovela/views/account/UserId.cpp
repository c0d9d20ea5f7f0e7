#include "views/account/UserId.h"

#include <limits>

namespace UserId {

qint64 fromText(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return 0;
    // Accumulate towards the negative side, which holds one more value than the positive.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        if (value < (lowest + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == lowest)
        return 0; // 9223372036854775808 does not fit
    return -value;
}

qint64 fromReply(const std::optional<QString> &id)
{
    return fromText(id ? QStringView(*id) : QStringView(u"0"));
}

} // namespace UserId
