#include "api/DashboardJson.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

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

namespace {

// The keys of a record with their punctuation, worked out once:  {"tracking":  ,"descripcion":
template <typename Record, std::size_t... I>
std::array<std::string, sizeof...(I)> keyPrefixes(std::index_sequence<I...>)
{
    constexpr auto keys = Record::fields();
    return {(std::string(I == 0 ? "{\"" : ",\"") + std::get<I>(keys).key + "\":")...};
}

// One record of text fields, each given as UTF-8, in the order of the record's key list; or,
// when literal, each given as its JSON string literal already, copied as it is.
template <typename Record, std::size_t N>
void appendRecord(QByteArray &out, const std::array<QByteArrayView, N> &values, bool first,
                  bool literal = false)
{
    static_assert(std::tuple_size_v<decltype(Record::fields())> == N);
    static const std::array<std::string, N> prefixes
        = keyPrefixes<Record>(std::make_index_sequence<N>());
    qsizetype room = 2; // the comma before and the closing brace
    for (std::size_t i = 0; i < N; ++i)
        room += qsizetype(prefixes[i].size()) + (literal ? values[i].size() : worstCase(values[i]));
    const qsizetype start = out.size();
    out.resize(start + room);
    char *write = out.data() + start;
    if (!first)
        *write++ = ',';
    for (std::size_t i = 0; i < N; ++i) {
        write = writeText(write, prefixes[i]);
        write = literal ? writeText(write, std::string_view(values[i].data(), values[i].size()))
                        : writeString(write, values[i]);
    }
    *write++ = '}';
    out.truncate(write - out.constData());
}

} // namespace

QByteArray DashboardJson::begin()
{
    return QByteArrayLiteral(R"({"status":"success","cotizaciones":[)");
}

void DashboardJson::appendQuote(QByteArray &out, QByteArrayView origen, QByteArrayView descripcion,
                                QByteArrayView estado, bool first)
{
    appendRecord<DashboardResponse::Cotizacion, 3>(out, {origen, descripcion, estado}, first);
}

void DashboardJson::endQuotes(QByteArray &out)
{
    out += R"(],"paquetes":[)";
}

void DashboardJson::appendPackage(QByteArray &out, QByteArrayView tracking,
                                  QByteArrayView descripcion, QByteArrayView estado,
                                  QByteArrayView fecha, bool first)
{
    appendRecord<DashboardResponse::Paquete, 4>(out, {tracking, descripcion, estado, fecha}, first);
}

void DashboardJson::appendPackageLiterals(QByteArray &out, QByteArrayView tracking,
                                          QByteArrayView descripcion, QByteArrayView estado,
                                          QByteArrayView fecha, bool first)
{
    appendRecord<DashboardResponse::Paquete, 4>(out, {tracking, descripcion, estado, fecha}, first,
                                                true);
}

void DashboardJson::end(QByteArray &out)
{
    out += "]}";
}
