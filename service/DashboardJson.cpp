#include "DashboardJson.h"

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

void DashboardJson::appendString(QByteArray &out, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    // At most six bytes per byte of text (\u00XX) and the two quotes, written in place.
    const qsizetype start = out.size();
    out.resize(start + 6 * utf8.size() + 2);
    char *write = out.data() + start;
    *write++ = '"';
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (c >= 0x20 && c != '"' && c != '\\') {
            *write++ = byte;
            continue;
        }
        *write++ = '\\';
        switch (c) {
        case '"':
        case '\\':
            *write++ = byte;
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
    }
    *write++ = '"';
    out.truncate(write - out.constData());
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

void DashboardJson::appendPackage(QByteArray &out, const DashboardResponse::Paquete &package,
                                  bool first)
{
    if (!first)
        out += ',';
    appendRecord(out, package);
}

void DashboardJson::appendPackage(QByteArray &out, QByteArrayView tracking,
                                  QByteArrayView descripcion, QByteArrayView estado,
                                  QByteArrayView fecha, bool first)
{
    static constexpr auto keys = DashboardResponse::Paquete::fields();
    const QByteArrayView values[] = {tracking, descripcion, estado, fecha};
    const char *const names[] = {std::get<0>(keys).key, std::get<1>(keys).key,
                                 std::get<2>(keys).key, std::get<3>(keys).key};
    if (!first)
        out += ',';
    out += '{';
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        out += names[i];
        out += "\":";
        appendString(out, values[i]);
    }
    out += '}';
}

void DashboardJson::end(QByteArray &out)
{
    out += "]}";
}
