#include "views/requests/DecimalText.h"

#include <QByteArray>

#include <ctype.h>
#include <locale.h>
#include <stdlib.h>

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

namespace DecimalText {

double toDouble(QStringView text)
{
    const locale_t c = cLocale();
    const QByteArray bytes = text.toUtf8();
    if (!c || bytes.isEmpty() || isspace_l(static_cast<unsigned char>(bytes.front()), c))
        return 0;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, c);
    // An embedded NUL ends the conversion early and so fails this test too.
    return end == bytes.constData() + bytes.size() ? value : 0;
}

} // namespace DecimalText
