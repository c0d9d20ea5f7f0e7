// Decimal text to a number, as the quote form reads weight and declared value: the C library's
// strtod in the C locale, whatever locale the process runs in, so "2.5" is two and a half and
// "2,5" does not convert. The text counts only when it does not begin with white space and the
// conversion consumes all of it; otherwise the value is 0. Hexadecimal floats, exponents,
// "inf" and "nan" are read as strtod reads them (an out-of-range value gives infinity).
#pragma once

#include <QStringView>

namespace DecimalText {

double toDouble(QStringView text);

} // namespace DecimalText
