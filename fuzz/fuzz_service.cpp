// libFuzzer entry point for the service's endpoints. Each input is one request: its first byte
// chooses the endpoint, flips the method and adds a live session or device cookie of a seeded
// customer; up to the first newline is the query string and the rest is the body. The request
// goes to the API's own handler over a store in a temporary folder. A crash, a sanitizer
// report, a request left without an answer, or an error answer that is not the service's own
// error record stops the run.
#include "api/ApiService.h"
#include "http/HttpExchange.h"
#include "http/HttpResponder.h"
#include "security/PasswordHasher.h"
#include "security/SecureToken.h"
#include "store/ServiceDatabase.h"
#include "store/ThreadDatabases.h"

#include "models/Responses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Service
{
    QTemporaryDir dir;
    std::unique_ptr<ThreadDatabases> databases;
    std::unique_ptr<ApiService> api;
    QByteArray sessionCookie;
    QByteArray deviceCookie;
};

Service &service()
{
    static Service *const instance = [] {
        auto *s = new Service;
        const QString path = s->dir.filePath(u"fuzz.db"_s);
        ServiceConfig config;
        config.pwhashOps = crypto_pwhash_OPSLIMIT_MIN;
        config.pwhashMem = crypto_pwhash_MEMLIMIT_MIN;
        config.recoveryMinDelay = std::chrono::milliseconds(0);
        config.publicBaseUrl = u"http://127.0.0.1/"_s;

        // Customer 1, signed in on this device and with a package, so that the owner's paths
        // are reached too.
        ServiceDatabase db;
        qint64 id = 0;
        const PasswordHasher hasher(config.pwhashOps, config.pwhashMem);
        const QByteArray session = SecureToken::generate();
        const QByteArray device = SecureToken::generate();
        if (!s->dir.isValid() || !db.open(path)
            || db.createCustomer({u"Ana"_s, u"ana@example.com"_s,
                                  hasher.hash(u"Ana-Segura1"_s).value_or(QByteArray()),
                                  u"Calle 1"_s, u"Panamá"_s},
                                 &id)
                   != ServiceDatabase::Outcome::Ok
            || !db.addSession(id, SecureToken::digest(session), 4'000'000'000LL, 10)
            || !db.addDevice(id, SecureToken::digest(device), 4'000'000'000LL, 10)
            || db.receivePackage(u"ana@example.com"_s, u"FUZZ-1"_s, u"Caja"_s, u"recibido"_s,
                                 u"2026-01-02"_s)
                   != ServiceDatabase::Outcome::Ok)
            std::abort();
        s->sessionCookie = "tnv_sesion=" + session;
        s->deviceCookie = "tnv_dispositivo=" + device;

        ThreadDatabases::configureLibrary();
        s->databases = std::make_unique<ThreadDatabases>(path);
        s->api = std::make_unique<ApiService>(*s->databases, config);
        return s;
    }();
    return *instance;
}

struct Endpoint
{
    const char *path;
    const char *method;
};

constexpr Endpoint endpoints[] = {
    {"/api_registro.php", "POST"},         {"/api_login.php", "POST"},
    {"/api_logout.php", "POST"},           {"/api_recuperar.php", "POST"},
    {"/api_restablecer.php", "POST"},      {"/restablecer", "GET"},
    {"/api_paquetes.php", "GET"},          {"/api_casillero.php", "POST"},
    {"/api_cotizar.php", "POST"},          {"/api_auto.php", "POST"},
    {"/api_perfil.php", "POST"},           {"/no_existe", "GET"},
    {"/api_confirmar_correo.php", "POST"}, {"/confirmar-correo", "GET"},
    {"/api_paquete.php", "GET"},           {"/api_prealerta.php", "POST"},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Service &s = service();
    const uint8_t choice = data[0];
    const Endpoint &endpoint = endpoints[(choice & 0x0f) % std::size(endpoints)];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype newline = rest.indexOf('\n');

    HttpRequest request;
    request.path = QString::fromLatin1(endpoint.path);
    request.method = endpoint.method;
    if (choice & 0x10)
        request.method = request.method == "GET" ? "POST" : "GET";
    request.query = QUrlQuery(QString::fromUtf8(newline < 0 ? QByteArray() : rest.left(newline)));
    request.body = newline < 0 ? rest : rest.mid(newline + 1);
    if (request.body.size() > ApiService::bodyLimit(request.path))
        return 0; // the server refuses it before any handler sees it
    QByteArray cookies;
    if (choice & 0x20)
        cookies = s.sessionCookie;
    if (choice & 0x40)
        cookies += (cookies.isEmpty() ? "" : "; ") + s.deviceCookie;
    if (!cookies.isEmpty())
        request.headers.append({"cookie", cookies});
    request.peer = QHostAddress(choice & 0x80 ? u"192.0.2.1"_s : u"127.0.0.1"_s);

    // The server asks the head check first and sends its refusal without calling the handler.
    if (s.api->checkHead(request))
        return 0;
    auto exchange = std::make_shared<HttpExchange>();
    s.api->handle(request, HttpResponder(exchange));
    std::optional<HttpReply> reply;
    QElapsedTimer waited;
    waited.start();
    while (!reply) {
        {
            const std::lock_guard lock(exchange->mutex);
            reply = exchange->reply;
        }
        if (reply)
            break;
        if (waited.elapsed() > 20'000)
            std::abort(); // a request left without an answer
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (reply->status < 200 || reply->status > 599)
        std::abort();
    if (reply->status >= 400) {
        const auto error = JsonRecord::decode<StandardResponse>(reply->body);
        if (!error || error->status != u"error"_s || !error->message || error->message->isEmpty())
            std::abort();
    }
    if (reply->stream) {
        char buffer[4096];
        while (reply->stream->read(buffer, sizeof buffer) > 0) {
        }
    }
    return 0;
}
