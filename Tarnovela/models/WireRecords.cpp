// The decoders of the app's wire records, instantiated once here.
#include "models/JsonDecoding.h"
#include "models/Requests.h"
#include "models/Responses.h"

#include <QIODevice>

template std::optional<StandardResponse> JsonRecord::decode(const QByteArray &);
template std::optional<LoginResponse> JsonRecord::decode(const QByteArray &);
template std::optional<CasilleroResponse> JsonRecord::decode(const QByteArray &);
template std::optional<DashboardResponse> JsonRecord::decode(const QByteArray &);
template std::optional<PaqueteResponse> JsonRecord::decode(const QByteArray &);
template std::optional<NovedadesResponse> JsonRecord::decode(const QByteArray &);
template std::optional<LoginRequest> JsonRecord::decode(const QByteArray &);
template std::optional<RecuperarRequest> JsonRecord::decode(const QByteArray &);
template std::optional<RegistroRequest> JsonRecord::decode(const QByteArray &);
template std::optional<CasilleroRequest> JsonRecord::decode(const QByteArray &);
template std::optional<CotizacionRequest> JsonRecord::decode(const QByteArray &);
template std::optional<AutoRequest> JsonRecord::decode(const QByteArray &);
template std::optional<PerfilRequest> JsonRecord::decode(const QByteArray &);
template std::optional<PrealertaRequest> JsonRecord::decode(const QByteArray &);
template class JsonRecord::SlicedDecode<DashboardResponse>;

QByteArray JsonRecord::readForDecoding(QIODevice &device)
{
    QByteArray body;
    body.reserve(qsizetype(device.bytesAvailable() + simdjson::SIMDJSON_PADDING));
    while (true) {
        const qint64 available = std::max<qint64>(device.bytesAvailable(), 4096);
        const qsizetype done = body.size();
        body.resize(done + qsizetype(available));
        const qint64 read = device.read(body.data() + done, available);
        body.resize(done + qsizetype(std::max<qint64>(read, 0)));
        if (read <= 0)
            break;
    }
    return body;
}
