#include "api/DashboardJson.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

namespace {

template <typename Record>
void appendRecord(QByteArray &out, const Record &record)
{
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto &...field) {
            const auto one = [&](const auto &f) {
                const auto &value = record.*(f.member);
                if (!value)
                    return;
                if (!first)
                    out += ',';
                first = false;
                out += '"';
                out += f.key;
                out += "\":";
                DashboardJson::appendString(out, *value);
            };
            (one(field), ...);
        },
        Record::fields());
    out += '}';
}

} // namespace

void DashboardJson::appendString(QByteArray &out, const QString &text)
{
    appendString(out, QByteArrayView(text.toUtf8()));
}

namespace {

// Which bytes a JSON string cannot hold as they are: controls, the quote and the backslash.
constexpr std::array<bool, 256> needsEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// Whether any of the eight bytes in word needs an escape (a test on all eight at once: a byte
// below 0x20, or one equal to the quote or the backslash).
constexpr bool anyNeedsEscape(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto hasZero = [](std::uint64_t x) {
        return ((x - ones) & ~x & highs) != 0;
    };
    return ((word - 0x20 * ones) & ~word & highs) != 0 || hasZero(word ^ ('"' * ones))
           || hasZero(word ^ ('\\' * ones));
}

// At most six bytes per byte of text (\u00XX) and the two quotes.
constexpr qsizetype worstCase(QByteArrayView utf8)
{
    return 6 * utf8.size() + 2;
}

// Writes the string literal at write, which has room for worstCase(utf8) bytes; returns the
// end of what it wrote. Runs of plain text are copied whole.
char *writeString(char *write, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    *write++ = '"';
    const char *read = utf8.data();
    const char *const end = read + utf8.size();
    while (read < end) {
        const char *plain = read;
        for (std::uint64_t word; end - plain >= 8; plain += 8) {
            std::memcpy(&word, plain, sizeof word);
            if (anyNeedsEscape(word))
                break;
        }
        while (plain < end && !needsEscape[static_cast<unsigned char>(*plain)])
            ++plain;
        std::memcpy(write, read, std::size_t(plain - read));
        write += plain - read;
        if (plain == end)
            break;
        const auto c = static_cast<unsigned char>(*plain);
        *write++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *write++ = char(c);
            break;
        case '\n':
            *write++ = 'n';
            break;
        case '\r':
            *write++ = 'r';
            break;
        case '\t':
            *write++ = 't';
            break;
        default:
            *write++ = 'u';
            *write++ = '0';
            *write++ = '0';
            *write++ = hex[c >> 4];
            *write++ = hex[c & 0xf];
        }
        read = plain + 1;
    }
    *write++ = '"';
    return write;
}

char *writeText(char *write, std::string_view text)
{
    std::memcpy(write, text.data(), text.size());
    return write + text.size();
}

} // namespace

void DashboardJson::appendString(QByteArray &out, QByteArrayView utf8)
{
    const qsizetype start = out.size();
    out.resize(start + worstCase(utf8));
    char *const end = writeString(out.data() + start, utf8);
    out.truncate(end - out.constData());
}

QByteArray DashboardJson::begin(const QList<DashboardResponse::Cotizacion> &quotes)
{
    QByteArray out;
    out.reserve(256 + 96 * quotes.size());
    out += R"({"status":"success","cotizaciones":[)";
    for (qsizetype i = 0; i < quotes.size(); ++i) {
        if (i > 0)
            out += ',';
        appendRecord(out, quotes[i]);
    }
    out += R"(],"paquetes":[)";
    return out;
}

void DashboardJson::appendPackage(QByteArray &out, QByteArrayView tracking,
                                  QByteArrayView descripcion, QByteArrayView estado,
                                  QByteArrayView fecha, bool first)
{
    // The keys with their punctuation, worked out once: {"tracking":  ,"descripcion":  ...
    static const std::array<std::string, 4> prefixes = [] {
        constexpr auto keys = DashboardResponse::Paquete::fields();
        const char *const names[] = {std::get<0>(keys).key, std::get<1>(keys).key,
                                     std::get<2>(keys).key, std::get<3>(keys).key};
        std::array<std::string, 4> texts;
        for (int i = 0; i < 4; ++i)
            texts[i] = std::string(i == 0 ? "{\"" : ",\"") + names[i] + "\":";
        return texts;
    }();
    const QByteArrayView values[] = {tracking, descripcion, estado, fecha};
    qsizetype room = 2; // the comma before and the closing brace
    for (int i = 0; i < 4; ++i)
        room += qsizetype(prefixes[i].size()) + worstCase(values[i]);
    const qsizetype start = out.size();
    out.resize(start + room);
    char *write = out.data() + start;
    if (!first)
        *write++ = ',';
    for (int i = 0; i < 4; ++i)
        write = writeString(writeText(write, prefixes[i]), values[i]);
    *write++ = '}';
    out.truncate(write - out.constData());
}

void DashboardJson::end(QByteArray &out)
{
    out += "]}";
}
