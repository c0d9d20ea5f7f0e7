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
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    qsizetype plain = 0; // start of the run not yet copied
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(utf8.constData() + plain, utf8.size() - plain);
    out += '"';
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

void DashboardJson::end(QByteArray &out)
{
    out += "]}";
}
