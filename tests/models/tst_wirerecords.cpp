// The wire records' JSON codec: strict types, absent and null keys, unlisted keys, keys given
// twice, bodies that are not JSON, number limits, every request key written, non-finite
// doubles refused.
#include "models/Requests.h"
#include "models/Responses.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whether the body decodes as the named reply record.
bool decodesAs(const QString &record, const QByteArray &body)
{
    if (record == u"StandardResponse")
        return JsonRecord::decode<StandardResponse>(body).has_value();
    if (record == u"LoginResponse")
        return JsonRecord::decode<LoginResponse>(body).has_value();
    if (record == u"CasilleroResponse")
        return JsonRecord::decode<CasilleroResponse>(body).has_value();
    if (record == u"DashboardResponse")
        return JsonRecord::decode<DashboardResponse>(body).has_value();
    if (record == u"PaqueteResponse")
        return JsonRecord::decode<PaqueteResponse>(body).has_value();
    if (record == u"NovedadesResponse")
        return JsonRecord::decode<NovedadesResponse>(body).has_value();
    qFatal("unknown record");
}

template <typename Request>
QJsonObject encoded(const Request &request)
{
    const auto body = JsonRecord::encode(request);
    if (!body)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*body, &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

} // namespace

class TestWireRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replyDecodability_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");

        const QStringList all{u"StandardResponse"_s,  u"LoginResponse"_s,   u"CasilleroResponse"_s,
                              u"DashboardResponse"_s, u"PaqueteResponse"_s, u"NovedadesResponse"_s};
        for (const QString &record : all) {
            const QByteArray name = record.toLatin1();
            QTest::addRow("%s {}", name.constData()) << record << "{}"_ba << true;
            QTest::addRow("%s status null", name.constData())
                << record << R"({"status":null})"_ba << true;
            QTest::addRow("%s unlisted keys", name.constData())
                << record << R"({"extra":{"a":[1,2]},"status":"ok","n":5})"_ba << true;
            QTest::addRow("%s empty body", name.constData()) << record << ""_ba << false;
            QTest::addRow("%s plain text", name.constData())
                << record << "Error de servidor"_ba << false;
            QTest::addRow("%s array", name.constData())
                << record << R"([{"status":"success"}])"_ba << false;
            QTest::addRow("%s null", name.constData()) << record << "null"_ba << false;
            QTest::addRow("%s number", name.constData()) << record << "42"_ba << false;
            QTest::addRow("%s truncated", name.constData())
                << record << "{\"status\":\"succ"_ba << false;
            QTest::addRow("%s status number", name.constData())
                << record << R"({"status":1})"_ba << false;
            QTest::addRow("%s status bool", name.constData())
                << record << R"({"status":true})"_ba << false;
            QTest::addRow("%s status object", name.constData())
                << record << R"({"status":{}})"_ba << false;
            QTest::addRow("%s status array", name.constData())
                << record << R"({"status":["x"]})"_ba << false;
        }
        QTest::newRow("surrounding white space")
            << u"StandardResponse"_s << " \r\n\t{\"status\":\"success\"}\n "_ba << true;
        QTest::newRow("trailing garbage")
            << u"StandardResponse"_s << R"({"status":"success"} {})"_ba << false;
        QTest::newRow("two objects") << u"StandardResponse"_s << R"({}{})"_ba << false;
        QTest::newRow("login id string") << u"LoginResponse"_s << R"({"id":"7"})"_ba << true;
        QTest::newRow("login id number") << u"LoginResponse"_s << R"({"id":7})"_ba << false;
        QTest::newRow("login nombre number")
            << u"LoginResponse"_s << R"({"nombre":0,"status":"success"})"_ba << false;
        QTest::newRow("casillero nombreCompleto number")
            << u"CasilleroResponse"_s << R"({"nombreCompleto":1})"_ba << false;
        QTest::newRow("casillero key case matters")
            << u"CasilleroResponse"_s << R"({"nombrecompleto":1})"_ba << true;
        QTest::newRow("standard message number")
            << u"StandardResponse"_s << R"({"status":"success","message":404})"_ba << false;

        const QString dashboard = u"DashboardResponse"_s;
        QTest::newRow("paquetes empty") << dashboard << R"({"paquetes":[]})"_ba << true;
        QTest::newRow("paquetes object") << dashboard << R"({"paquetes":{}})"_ba << false;
        QTest::newRow("paquetes string") << dashboard << R"({"paquetes":"[]"})"_ba << false;
        QTest::newRow("paquete null element") << dashboard << R"({"paquetes":[null]})"_ba << false;
        QTest::newRow("paquete string element") << dashboard << R"({"paquetes":["A"]})"_ba << false;
        QTest::newRow("paquete fecha number, third element")
            << dashboard
            << R"({"paquetes":[{"tracking":"A"},{"tracking":"B"},{"fecha_recibido":20240101}]})"_ba
            << false;
        QTest::newRow("cotizacion estado number")
            << dashboard << R"({"cotizaciones":[{"estado":"Pendiente"},{"estado":2}]})"_ba << false;
        QTest::newRow("cotizacion origen object")
            << dashboard << R"({"cotizaciones":[{"origen":{}}]})"_ba << false;
        QTest::newRow("cotizaciones nested array")
            << dashboard << R"({"cotizaciones":[[{"estado":"x"}]]})"_ba << false;
        QTest::newRow("element with unlisted and null keys")
            << dashboard << R"({"paquetes":[{"tracking":null,"peso":3}]})"_ba << true;
        QTest::newRow("avatar number") << dashboard << R"({"avatar":0})"_ba << false;

        // Flags are JSON true or false, nothing else.
        const QString paquete = u"PaqueteResponse"_s;
        QTest::newRow("flags true and false")
            << paquete << R"({"prealerta":true,"factura":false})"_ba << true;
        QTest::newRow("flag as a number") << paquete << R"({"prealerta":1})"_ba << false;
        QTest::newRow("flag as a string") << paquete << R"({"factura":"true"})"_ba << false;
        QTest::newRow("flag misspelt") << paquete << R"({"factura":tru})"_ba << false;
        QTest::newRow("historial entry fecha number")
            << paquete << R"({"historial":[{"estado":"x","fecha":1710400000}]})"_ba << false;
        QTest::newRow("historial object") << paquete << R"({"historial":{}})"_ba << false;

        // The feed's cursor and ids are JSON integers, never text or fractions.
        const QString novedades = u"NovedadesResponse"_s;
        QTest::newRow("feed")
            << novedades
            << R"({"cursor":9,"mas":false,"novedades":[{"id":9,"tracking":"1Z","estado":"x"},)"
               R"({"id":8,"cotizacion_id":3}]})"_ba
            << true;
        QTest::newRow("feed cursor as text") << novedades << R"({"cursor":"9"})"_ba << false;
        QTest::newRow("feed id fraction")
            << novedades << R"({"novedades":[{"id":9.5}]})"_ba << false;
        QTest::newRow("feed quote id as text")
            << novedades << R"({"novedades":[{"cotizacion_id":"3"}]})"_ba << false;
        QTest::newRow("feed mas as number") << novedades << R"({"mas":1})"_ba << false;

        // A key given twice: its last value counts, and every value must be JSON.
        const QString standard = u"StandardResponse"_s;
        QTest::newRow("twice, wrong type first")
            << standard << R"({"status":1,"status":"success"})"_ba << true;
        QTest::newRow("twice, wrong type last")
            << standard << R"({"status":"success","status":1})"_ba << false;
        QTest::newRow("paquetes twice, bad element first")
            << dashboard << R"({"paquetes":[{"estado":1}],"paquetes":[]})"_ba << true;
        // The body must be JSON throughout, in unlisted keys too.
        QTest::newRow("unlisted key, bad literal") << standard << R"({"x":nul})"_ba << false;
        QTest::newRow("unlisted key, bad number") << standard << R"({"x":01})"_ba << false;
        QTest::newRow("unlisted key, bad escape") << standard << R"({"x":"\q"})"_ba << false;
        QTest::newRow("unlisted key, bad nested array")
            << standard << R"({"x":[1,{"y":[}]})"_ba << false;
        QTest::newRow("unlisted key, lone surrogate")
            << standard << R"({"x":"\ud800"})"_ba << false;
        QTest::newRow("unlisted key, surrogate pair")
            << standard << R"({"x":"\ud83d\udce6"})"_ba << true;
        QTest::newRow("raw control character") << standard << "{\"x\":\"\x01\"}"_ba << false;
        QTest::newRow("fraction without digits") << standard << R"({"x":1.})"_ba << false;
        QTest::newRow("fraction without integer") << standard << R"({"x":.5})"_ba << false;
        QTest::newRow("byte order mark") << standard << "\xEF\xBB\xBF{}"_ba << false;
        QTest::newRow("invalid UTF-8") << standard << "{\"x\":\"\xC0\x80\"}"_ba << false;
        QTest::newRow("escaped key") << standard << R"({"stat\u0075s":1})"_ba << false;
        const auto nested = [](int depth) {
            return "{\"x\":" + QByteArray(depth - 1, '[') + QByteArray(depth - 1, ']') + '}';
        };
        QTest::newRow("nesting 1024") << standard << nested(1024) << true;
        QTest::newRow("nesting 1025") << standard << nested(1025) << false;
    }
    void replyDecodability()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QCOMPARE(decodesAs(record, body), decodes);
    }

    void absentAndNullLeaveFieldsAbsent_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no keys") << "{}"_ba;
        QTest::newRow("all null") << R"({"status":null,"message":null,"id":null,"nombre":null})"_ba;
        QTest::newRow("only unlisted") << R"({"ID":"7","Nombre":"Ana"})"_ba;
    }
    void absentAndNullLeaveFieldsAbsent()
    {
        QFETCH(QByteArray, body);
        const auto reply = JsonRecord::decode<LoginResponse>(body);
        QVERIFY(reply);
        QVERIFY(!reply->status);
        QVERIFY(!reply->message);
        QVERIFY(!reply->id);
        QVERIFY(!reply->nombre);
    }

    void loginReplyFields()
    {
        const auto reply = JsonRecord::decode<LoginResponse>(
            R"({"status":"success","message":"Bienvenido","id":"7","nombre":"Ana Pérez"})");
        QVERIFY(reply);
        QCOMPARE(*reply->status, u"success"_s);
        QCOMPARE(*reply->message, u"Bienvenido"_s);
        QCOMPARE(*reply->id, u"7"_s);
        QCOMPARE(*reply->nombre, u"Ana Pérez"_s);
    }

    void dashboardLists()
    {
        const auto absent = JsonRecord::decode<DashboardResponse>(R"({"paquetes":null})");
        QVERIFY(absent);
        QVERIFY(!absent->paquetes);
        QVERIFY(!absent->cotizaciones);

        const auto full = JsonRecord::decode<DashboardResponse>(
            R"({"status":"success","avatar":"","paquetes":[
                  {"tracking":"1Z999","descripcion":"Libros","estado":"En bodega",
                   "fecha_recibido":"2024-05-02"},
                  {"descripcion":"Zapatos"}],
                "cotizaciones":[{"origen":"Miami, USA","descripcion":"Ropa","estado":"Pendiente"}]})");
        QVERIFY(full);
        QCOMPARE(full->paquetes->size(), 2);
        const DashboardResponse::Paquete &first = full->paquetes->at(0);
        QCOMPARE(*first.tracking, u"1Z999"_s);
        QCOMPARE(*first.descripcion, u"Libros"_s);
        QCOMPARE(*first.estado, u"En bodega"_s);
        QCOMPARE(*first.fecha_recibido, u"2024-05-02"_s);
        const DashboardResponse::Paquete &second = full->paquetes->at(1);
        QVERIFY(!second.tracking);
        QCOMPARE(*second.descripcion, u"Zapatos"_s);
        QVERIFY(!second.fecha_recibido);
        QCOMPARE(full->cotizaciones->size(), 1);
        QCOMPARE(*full->cotizaciones->at(0).origen, u"Miami, USA"_s);
        QCOMPARE(*full->cotizaciones->at(0).estado, u"Pendiente"_s);
    }

    void longListsKeepEveryText()
    {
        // Texts that repeat are shared between rows, and a field whose texts keep differing is
        // only looked up now and then: neither may change what a row reads.
        QByteArray body = "{\"paquetes\":[";
        const int rows = 300;
        const auto estado = [](int i) {
            return i < 100   ? QByteArray::number(i)
                   : i < 200 ? QByteArray("En bodega")
                             : QByteArray::number(i % 3);
        };
        for (int i = 0; i < rows; ++i) {
            if (i)
                body += ',';
            body += "{\"tracking\":\"T" + QByteArray::number(i) + "\",\"estado\":\"" + estado(i)
                    + "\"}";
        }
        body += "]}";
        const auto reply = JsonRecord::decode<DashboardResponse>(body);
        QVERIFY(reply);
        QCOMPARE(reply->paquetes->size(), rows);
        for (int i = 0; i < rows; ++i) {
            const DashboardResponse::Paquete &paquete = reply->paquetes->at(i);
            QCOMPARE(*paquete.tracking, u"T"_s + QString::number(i));
            QCOMPARE(*paquete.estado, QString::fromLatin1(estado(i)));
        }
    }

    void requestsWriteEveryKey()
    {
        QCOMPARE(encoded(LoginRequest{}),
                 (QJsonObject{{u"email"_s, u""_s}, {u"password"_s, u""_s}}));
        QCOMPARE(encoded(RecuperarRequest{}), (QJsonObject{{u"email"_s, u""_s}}));
        QCOMPARE(encoded(RegistroRequest{}), (QJsonObject{{u"nombre"_s, u""_s},
                                                          {u"email"_s, u""_s},
                                                          {u"password"_s, u""_s},
                                                          {u"direccion"_s, u""_s},
                                                          {u"ciudad"_s, u""_s}}));
        QCOMPARE(encoded(CasilleroRequest{}), (QJsonObject{{u"user_id"_s, u""_s}}));
        QCOMPARE(encoded(CotizacionRequest{}), (QJsonObject{{u"user_id"_s, 0},
                                                            {u"tipo"_s, u""_s},
                                                            {u"origen"_s, u""_s},
                                                            {u"destino"_s, u""_s},
                                                            {u"peso"_s, 0},
                                                            {u"valor"_s, 0},
                                                            {u"descripcion"_s, u""_s}}));
        QCOMPARE(encoded(AutoRequest{}), (QJsonObject{{u"user_id"_s, 0},
                                                      {u"marca"_s, u""_s},
                                                      {u"modelo"_s, u""_s},
                                                      {u"anio"_s, u""_s},
                                                      {u"ubicacion"_s, u""_s}}));
        QCOMPARE(encoded(PerfilRequest{}), (QJsonObject{{u"user_id"_s, 0},
                                                        {u"nombre"_s, u""_s},
                                                        {u"email"_s, u""_s},
                                                        {u"password"_s, u""_s},
                                                        {u"avatar_base64"_s, u""_s}}));
        QCOMPARE(encoded(PrealertaRequest{}), (QJsonObject{{u"user_id"_s, 0},
                                                           {u"tracking"_s, u""_s},
                                                           {u"tienda"_s, u""_s},
                                                           {u"valor"_s, 0},
                                                           {u"descripcion"_s, u""_s},
                                                           {u"factura_nombre"_s, u""_s},
                                                           {u"factura_tipo"_s, u""_s},
                                                           {u"factura_base64"_s, u""_s}}));
        QVERIFY(!JsonRecord::encode(LoginRequest{})->contains("null"));
    }

    void userIdForms()
    {
        const QByteArray casillero = *JsonRecord::encode(CasilleroRequest{u"42"_s});
        QCOMPARE(casillero, R"({"user_id":"42"})"_ba);
        const QJsonObject autoBody
            = encoded(AutoRequest{42, u"Toyota"_s, u"Corolla"_s, u"2019"_s, u"Copart Miami"_s});
        QVERIFY(autoBody.value(u"user_id"_s).isDouble());
        QCOMPARE(autoBody.value(u"user_id"_s).toInteger(), 42);
        QCOMPARE(autoBody.value(u"anio"_s).toString(), u"2019"_s);
        // Ids beyond 2^53 keep every digit.
        const QByteArray big = *JsonRecord::encode(PerfilRequest{9007199254740993, {}, {}, {}, {}});
        QVERIFY2(big.contains("\"user_id\":9007199254740993"), big.constData());
        const QByteArray negative = *JsonRecord::encode(AutoRequest{-3, {}, {}, {}, {}});
        QVERIFY(negative.contains("\"user_id\":-3"));
    }

    void doublesAreNumbers()
    {
        const QJsonObject body = encoded(CotizacionRequest{5, u"maritimo"_s, u"Miami, USA"_s,
                                                           u"Panamá"_s, 2.5, 100, u"Muebles"_s});
        QVERIFY(body.value(u"peso"_s).isDouble());
        QCOMPARE(body.value(u"peso"_s).toDouble(), 2.5);
        QVERIFY(body.value(u"valor"_s).isDouble());
        QCOMPARE(body.value(u"valor"_s).toDouble(), 100.0);
        QCOMPARE(body.value(u"destino"_s).toString(), u"Panamá"_s);
    }

    void nonFiniteDoublesCannotBeEncoded_data()
    {
        QTest::addColumn<double>("peso");
        QTest::addColumn<double>("valor");
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        constexpr double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("peso nan") << nan << 1.0;
        QTest::newRow("peso inf") << inf << 1.0;
        QTest::newRow("peso -inf") << -inf << 1.0;
        QTest::newRow("valor nan") << 1.0 << nan;
        QTest::newRow("valor inf") << 1.0 << inf;
    }
    void nonFiniteDoublesCannotBeEncoded()
    {
        QFETCH(double, peso);
        QFETCH(double, valor);
        const CotizacionRequest request{1, u"aereo"_s, u"o"_s, u"d"_s, peso, valor, u"x"_s};
        QVERIFY(!JsonRecord::encode(request));
        QVERIFY(!JsonRecord::toObject(request));
    }

    void requestsDecodeWithEveryKeyRequired_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        const QByteArray full
            = R"({"user_id":4,"marca":"Kia","modelo":"Rio","anio":"2021","ubicacion":"IAAI"})";
        QTest::newRow("full") << full << true;
        QTest::newRow("missing anio")
            << R"({"user_id":4,"marca":"Kia","modelo":"Rio","ubicacion":"IAAI"})"_ba << false;
        QTest::newRow("null anio")
            << R"({"user_id":4,"marca":"Kia","modelo":"Rio","anio":null,"ubicacion":"IAAI"})"_ba
            << false;
        QTest::newRow("user_id string")
            << R"({"user_id":"4","marca":"Kia","modelo":"Rio","anio":"2021","ubicacion":"IAAI"})"_ba
            << false;
        QTest::newRow("user_id fraction")
            << R"({"user_id":4.5,"marca":"Kia","modelo":"Rio","anio":"2021","ubicacion":"IAAI"})"_ba
            << false;
        QTest::newRow("user_id beyond 64 bits")
            << R"({"user_id":1e30,"marca":"Kia","modelo":"Rio","anio":"2021","ubicacion":"IAAI"})"_ba
            << false;
        QTest::newRow("anio number")
            << R"({"user_id":4,"marca":"Kia","modelo":"Rio","anio":2021,"ubicacion":"IAAI"})"_ba
            << false;
        QTest::newRow("user_id written as a fraction")
            << R"({"user_id":4.0,"marca":"Kia","modelo":"Rio","anio":"2021","ubicacion":"IAAI"})"_ba
            << true;
        QTest::newRow("user_id with an exponent")
            << R"({"user_id":0.4e1,"marca":"Kia","modelo":"Rio","anio":"2021","ubicacion":"IAAI"})"_ba
            << true;
    }
    void requestsDecodeWithEveryKeyRequired()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        const auto request = JsonRecord::decode<AutoRequest>(body);
        QCOMPARE(request.has_value(), decodes);
        if (decodes) {
            QCOMPARE(request->user_id, 4);
            QCOMPARE(request->anio, u"2021"_s);
        }
    }

    void integerLimits_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("value");
        const qint64 min = std::numeric_limits<qint64>::min();
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("largest") << "9223372036854775807"_ba << true << max;
        QTest::newRow("one beyond") << "9223372036854775808"_ba << false << qint64(0);
        QTest::newRow("smallest") << "-9223372036854775808"_ba << true << min;
        QTest::newRow("2^63 as a double") << "9.223372036854775808e18"_ba << false << qint64(0);
        QTest::newRow("-2^63 as a double") << "-9.223372036854775808e18"_ba << true << min;
        QTest::newRow("minus zero") << "-0"_ba << true << qint64(0);
    }
    void integerLimits()
    {
        QFETCH(QByteArray, number);
        QFETCH(bool, decodes);
        QFETCH(qint64, value);
        const auto quote = JsonRecord::decode<CotizacionRequest>(
            R"({"user_id":)" + number
            + R"(,"tipo":"aereo","origen":"o","destino":"d","peso":1,"valor":2,"descripcion":""})");
        QCOMPARE(quote.has_value(), decodes);
        if (decodes)
            QCOMPARE(quote->user_id, value);
    }

    void doublesReadExactly_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "2.5"_ba << 2.5;
        QTest::newRow("integer") << "100"_ba << 100.0;
        QTest::newRow("minus zero integer") << "-0"_ba << 0.0;
        QTest::newRow("many digits")
            << "0.7" + QByteArray(70, '0') + "976931348623157e308" << 7e307;
        QTest::newRow("so small it is zero") << "1e-400"_ba << 0.0;
    }
    void doublesReadExactly()
    {
        QFETCH(QByteArray, number);
        QFETCH(double, value);
        const auto quote = JsonRecord::decode<CotizacionRequest>(
            R"({"user_id":1,"tipo":"aereo","origen":"o","destino":"d","peso":)" + number
            + R"(,"valor":2,"descripcion":""})");
        QVERIFY(quote);
        QCOMPARE(quote->peso, value);
        QVERIFY(!std::signbit(quote->peso));
    }

    void bodiesWithoutSpareRoom()
    {
        // A body whose bytes end where its buffer ends is read from a copy, as the fuzzer's
        // inputs are; a body read from a device keeps room to be read in place.
        static const char text[] = R"({"status":"success","message":"ok"})";
        const QByteArray raw = QByteArray::fromRawData(text, qsizetype(sizeof text - 1));
        QCOMPARE(*JsonRecord::decode<StandardResponse>(raw)->message, u"ok"_s);

        QBuffer device;
        device.setData(QByteArray(text));
        QVERIFY(device.open(QIODevice::ReadOnly));
        const QByteArray read = JsonRecord::readForDecoding(device);
        QCOMPARE(read, QByteArray(text));
        QVERIFY(read.capacity() - read.size() >= 64);
        QCOMPARE(*JsonRecord::decode<StandardResponse>(read)->status, u"success"_s);
    }

    void bodiesWithRoomInFront_data()
    {
        QTest::addColumn<qsizetype>("front");
        QTest::addColumn<qsizetype>("behind");
        QTest::newRow("front only") << qsizetype(4096) << qsizetype(0);
        QTest::newRow("a little behind") << qsizetype(4096) << qsizetype(8);
        QTest::newRow("enough behind") << qsizetype(64) << qsizetype(256);
    }
    void bodiesWithRoomInFront()
    {
        QFETCH(qsizetype, front);
        QFETCH(qsizetype, behind);
        // The free space a remove() from the start leaves in front of the data is counted by
        // capacity() but lies before the data: it is no room to read past the end.
        const QByteArray text = R"({"status":"success","message":"en frente"})";
        QByteArray body;
        body.reserve(front + text.size() + behind);
        body.append(QByteArray(front, ' ')).append(text);
        body.remove(0, front);
        QCOMPARE(body, text);
        QVERIFY(body.capacity() >= front + text.size());
        QVERIFY(JsonRecord::roomAfter(body) <= body.capacity() - body.size() - front);
        QCOMPARE(*JsonRecord::decode<StandardResponse>(body)->message, u"en frente"_s);
        // A copy that shares the buffer reads the same.
        const QByteArray shared = body;
        QCOMPARE(*JsonRecord::decode<StandardResponse>(shared)->status, u"success"_s);
    }

    void roundTrips()
    {
        const CotizacionRequest quote{
            -12, u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 0.1, 1e6, u"\"comillas\" y \\ barra"_s};
        const auto back = JsonRecord::decode<CotizacionRequest>(*JsonRecord::encode(quote));
        QVERIFY(back);
        QCOMPARE(back->user_id, quote.user_id);
        QCOMPARE(back->peso, quote.peso);
        QCOMPARE(back->valor, quote.valor);
        QCOMPARE(back->descripcion, quote.descripcion);

        // A reply leaves absent fields out, never writes null.
        DashboardResponse reply;
        reply.status = u"success"_s;
        reply.paquetes = QList<DashboardResponse::Paquete>{{u"T1"_s, {}, {}, {}}};
        const QJsonObject object = *JsonRecord::toObject(reply);
        QCOMPARE(object.keys(), (QStringList{u"paquetes"_s, u"status"_s}));
        QCOMPARE(object.value(u"paquetes"_s).toArray().at(0).toObject(),
                 (QJsonObject{{u"tracking"_s, u"T1"_s}}));
        const auto again = JsonRecord::decode<DashboardResponse>(*JsonRecord::encode(reply));
        QVERIFY(again);
        QCOMPARE(*again->paquetes->at(0).tracking, u"T1"_s);
        QVERIFY(!again->avatar);
    }

    void packageReplyFields()
    {
        const auto reply = JsonRecord::decode<PaqueteResponse>(
            R"({"status":"success","tracking":"1Z9","historial":[{"estado":"Recibido",)"
            R"("fecha":"2026-03-12T10:15:00-05:00"},{}],"prealerta":true,"factura":false,)"
            R"("factura_nombre":null})");
        QVERIFY(reply);
        QCOMPARE(reply->prealerta, std::optional<bool>(true));
        QCOMPARE(reply->factura, std::optional<bool>(false));
        QVERIFY(!reply->factura_nombre);
        QCOMPARE(reply->historial->size(), 2);
        QCOMPARE(*reply->historial->at(0).fecha, u"2026-03-12T10:15:00-05:00"_s);
        QVERIFY(!reply->historial->at(1).estado);
        // Flags are written back as JSON booleans.
        const QJsonObject object = *JsonRecord::toObject(*reply);
        QVERIFY(object.value(u"prealerta"_s).isBool());
        QCOMPARE(object.value(u"factura"_s), QJsonValue(false));
        QVERIFY(!object.contains(u"factura_nombre"_s));
    }

    void success_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::newRow("success") << R"({"status":"success"})"_ba << true;
        QTest::newRow("capitalised") << R"({"status":"Success"})"_ba << false;
        QTest::newRow("padded") << R"({"status":"success "})"_ba << false;
        QTest::newRow("error") << R"({"status":"error","message":"x"})"_ba << false;
        QTest::newRow("no status") << "{}"_ba << false;
        QTest::newRow("undecodable") << R"({"status":1})"_ba << false;
    }
    void success()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QCOMPARE(isSuccess(JsonRecord::decode<StandardResponse>(body)), success);
    }
};

QTEST_APPLESS_MAIN(TestWireRecords)
#include "tst_wirerecords.moc"
