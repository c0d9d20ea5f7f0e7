#include "api/ApiService.h"

#include "api/AvatarReply.h"
#include "api/DashboardJson.h"
#include "api/DashboardStream.h"
#include "api/ResetPasswordRequest.h"
#include "http/ClientAddress.h"
#include "http/HttpServer.h"
#include "http/SharedReply.h"
#include "security/InvoiceCheck.h"
#include "security/SecureToken.h"
#include "store/ServiceDatabase.h"
#include "store/ThreadDatabases.h"
#include "text/EmailKey.h"
#include "text/PasswordRule.h"

#include "models/Requests.h"
#include "models/Responses.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The dashboard replies that are kept between loads (see paquetes): from as many packages as
// the store says on, up to about this size.
constexpr qint64 keptReplyLimit = 2 * 1024 * 1024;
// How many months missing from the reply cache a big dashboard reads one by one, if they hold
// at most half of its packages; past that, the whole listing in one pass.
constexpr std::size_t maxMonthsReadAlone = 4;

template <typename Record>
HttpReply jsonReply(int status, const Record &record)
{
    HttpReply reply;
    reply.status = status;
    reply.body = JsonRecord::encode(record).value_or(QByteArray());
    return reply;
}

// Every error has the same shape, which each of the app's reply records decodes.
HttpReply errorReply(int status, const QString &message)
{
    return jsonReply(status, StandardResponse{u"error"_s, message});
}

HttpReply successReply(const QString &message)
{
    return jsonReply(200, StandardResponse{u"success"_s, message});
}

// The reply cache's key for a store's version: the HTTP layer knows no store.
ReplyCache::Version cacheVersion(const StoreRecords::ReplyVersion &version)
{
    return {version.scope, version.first, version.second};
}

HttpReply malformed()
{
    return errorReply(400, u"Solicitud inválida"_s);
}

HttpReply tooManyRequests()
{
    return errorReply(
        429, u"Demasiadas solicitudes desde esta conexión. Espera un rato e intenta de nuevo."_s);
}

HttpReply internalError()
{
    return HttpServer::internalError();
}

// The store could not be asked or could not keep a write (a full disk, a read-only file, a
// lost connection): nothing was done, and the same request may succeed in a moment. Never a
// 401 or a 429, which a client would take as an answer about the customer.
HttpReply storeUnavailable()
{
    HttpReply reply = errorReply(
        503,
        u"El servicio no está disponible en este momento. Intenta de nuevo en unos segundos."_s);
    reply.headers.append({QByteArray("Retry-After"), QByteArray("5")});
    return reply;
}

// The rule of passwordAcceptable(), as the customer reads it.
HttpReply passwordRefused()
{
    return errorReply(422, u"La contraseña debe tener al menos 8 caracteres, una mayúscula y un "
                           "carácter especial"_s);
}

const QString noSession = u"Inicia sesión para continuar"_s;

// Tracking numbers run to about 35 characters; this leaves room and no more.
constexpr qsizetype maxTrackingLength = 64;
// A declared value beyond any parcel's, in USD.
constexpr double maxDeclaredValue = 10'000'000;
const QString notYours = u"No tienes permiso para esta operación"_s;

// Decimal text of a signed 64-bit id: an optional sign and digits, nothing else.
std::optional<qint64> parseId(const QString &text)
{
    static const QRegularExpression pattern(u"^[+-]?[0-9]{1,19}$"_s);
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool plausibleEmail(const QString &email)
{
    static const QRegularExpression pattern(u"^[^@\\s]{1,64}@[^@\\s.]+(\\.[^@\\s.]+)+$"_s);
    return email.size() <= 254 && pattern.match(email).hasMatch()
           && std::none_of(email.begin(), email.end(),
                           [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Whether a JSON body holds the escape of U+0000 in any of its texts (an escaped backslash
// before "u0000" is a backslash, not the escape; a raw NUL is no JSON at all). No text of the
// service may hold one: PostgreSQL refuses it, and SQLite would keep text that others cut.
bool bodyHasNul(QByteArrayView body)
{
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != '\\')
            continue;
        if (body.sliced(i + 1).startsWith("u0000"))
            return true;
        ++i; // the escaped character, which may be another backslash
    }
    return false;
}

// The first quote or vehicle request text past ApiService::maxQuoteText, as its refusal.
std::optional<HttpReply>
refuseLongText(std::initializer_list<std::pair<QLatin1StringView, const QString *>> fields)
{
    for (const auto &[label, text] : fields) {
        if (text->size() > ApiService::maxQuoteText)
            return errorReply(422, u"%1 admite como máximo %2 caracteres"_s.arg(
                                       label, QString::number(ApiService::maxQuoteText)));
    }
    return std::nullopt;
}

QString cookieToken(const HttpRequest &request, QLatin1StringView cookie = ApiService::cookieName)
{
    for (const auto &[name, value] : request.headers) {
        if (name != "cookie")
            continue;
        for (const QByteArray &part : value.split(';')) {
            const QByteArray pair = part.trimmed();
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0 && pair.left(equals) == QByteArrayView(cookie))
                return QString::fromLatin1(pair.mid(equals + 1));
        }
    }
    return {};
}

// The hash the store keeps of the cookie's token (SecureToken), if the cookie holds one of the
// right shape.
std::optional<QByteArray> cookieTokenHash(const HttpRequest &request,
                                          QLatin1StringView cookie = ApiService::cookieName)
{
    const QString token = cookieToken(request, cookie);
    if (token.size() != 43)
        return std::nullopt;
    return SecureToken::digest(token.toLatin1());
}

} // namespace

ApiService::ApiService(ThreadDatabases &databases, ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_databases(databases)
    , m_config(std::move(config))
    , m_hasher(m_config.pwhashOps, m_config.pwhashMem)
    , m_emailThrottle(u"login-email"_s,
                      LoginThrottle::Policy{failuresPerEmail, 15 * 60'000, 30'000, 4 * 60'000})
    , m_addressThrottle(u"login-address"_s, LoginThrottle::Policy{failuresPerAddress})
    , m_deviceThrottle(u"login-device"_s, LoginThrottle::Policy{failuresPerEmail})
    , m_photos(std::clamp(QThread::idealThreadCount() / 4, 1, maxPhotoThreads),
               m_config.photoQueueLimit)
{
    // Each hash holds its Argon2id memory while it runs; a few at a time bound the service's
    // memory under a flood of logins, which then wait their turn.
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, maxHashingThreads));
    // Each thread keeps its database connection, so the threads are kept too.
    m_pool.setExpiryTimeout(-1);
    m_writers.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, maxWritingThreads));
    m_writers.setExpiryTimeout(-1);
    m_readers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, maxReadingThreads));
    m_readers.setExpiryTimeout(-1);
    m_clock.start();

    m_housekeeping.setInterval(m_config.housekeepingInterval);
    connect(&m_housekeeping, &QTimer::timeout, this, [this] { db().purgeExpired(nowMs() / 1000); });
    m_housekeeping.start();
    db().purgeExpired(nowMs() / 1000);
    if (db().waitsOnServer())
        m_sessionLookups = std::make_unique<SessionLookups>(
            m_databases, std::clamp(QThread::idealThreadCount() / 4, 1, maxLookupThreads));
}

ApiService::~ApiService()
{
    // Queued work is dropped, so stopping waits for the hashes running now and no more; their
    // requests are answered by the server as it stops, and no reply of them is sent. Photo
    // checks hand their changes to the writers, and writers their hashes to the hashing pool.
    if (m_sessionLookups)
        m_sessionLookups->stop();
    m_readers.clear();
    m_readers.waitForDone();
    m_photos.stop();
    m_writers.clear();
    m_writers.waitForDone();
    m_pool.clear();
    m_pool.waitForDone();
}

ServiceDatabase &ApiService::db()
{
    return m_databases.local();
}

std::optional<bool> ApiService::addressOverLimit(const HttpRequest &request,
                                                 QLatin1StringView scope)
{
    return overLimit(scope, addressKey(request), m_config.requestsPerAddress, addressWindowMs);
}

std::optional<bool> ApiService::overLimit(QLatin1StringView scope, const QString &key, int limit,
                                          qint64 windowMs)
{
    const qint64 now = nowMs();
    const QString name(scope);
    db().purgeAttempts(name, now - windowMs);
    const std::optional<int> recent = db().recordAttempt(name, key, now, now - windowMs + 1);
    if (!recent)
        return std::nullopt;
    return *recent > limit;
}

std::optional<HttpReply> ApiService::refuseQuoteOverLimit(qint64 customerId)
{
    const std::optional<bool> over
        = overLimit(quoteScope, QString::number(customerId), quotesPerWindow, quoteWindowMs);
    if (!over)
        return storeUnavailable();
    if (*over)
        return errorReply(429, u"Enviaste muchas solicitudes en la última hora. Espera un rato "
                               "e intenta de nuevo."_s);
    return std::nullopt;
}

qint64 ApiService::nowMs() const
{
    return m_config.clock().toMSecsSinceEpoch();
}

int ApiService::queuedHashes() const
{
    const QMutexLocker lock(&m_queueMutex);
    return m_queued;
}

qint64 ApiService::bodyLimit(const QString &path)
{
    if (path == u"/api_prealerta.php"_s)
        return prealertaBodyLimitBytes;
    return path == u"/api_perfil.php"_s ? photoBodyLimitBytes : bodyLimitBytes;
}

bool ApiService::passwordAcceptable(const QString &password)
{
    return password.size() >= 8 && PasswordRule::accepts(password);
}

template <typename Result>
void ApiService::offLoop(const HttpRequest &request, const Responder &responder,
                         std::function<Result()> work, std::function<void(Result)> done)
{
    const QString address = addressKey(request);
    {
        const QMutexLocker lock(&m_queueMutex);
        if (m_queued >= m_config.hashQueueLimit) {
            HttpReply busy = errorReply(
                503, u"El servicio está ocupado. Intenta de nuevo en unos segundos."_s);
            busy.headers.append({QByteArray("Retry-After"), QByteArray("2")});
            return responder->send(std::move(busy));
        }
        int &mine = m_queuedByAddress[address];
        if (mine >= m_config.hashesPerAddress) {
            return responder->send(errorReply(
                429, u"Demasiadas solicitudes. Espera unos segundos e intenta de nuevo."_s));
        }
        ++mine;
        ++m_queued;
    }
    // Gives the place in the queue back however the task ends: run, skipped or dropped.
    const auto release = [this, address](void *) {
        const QMutexLocker lock(&m_queueMutex);
        --m_queued;
        if (--m_queuedByAddress[address] <= 0)
            m_queuedByAddress.remove(address);
    };
    std::shared_ptr<void> place(this, release);
    m_pool.start([responder, place, work = std::move(work), done = std::move(done)] {
        // A client that left while this waited its turn would never read the reply.
        if (responder->clientGone())
            return;
        done(work());
    });
}

void ApiService::write(void (ApiService::*endpoint)(const HttpRequest &, Responder),
                       const HttpRequest &request, const Responder &responder)
{
    onWriters(responder,
              [this, endpoint, request, responder] { (this->*endpoint)(request, responder); });
}

void ApiService::onWriters(const Responder &responder, std::function<void()> work)
{
    if (m_writesWaiting.fetch_add(1) >= m_config.writeQueueLimit) {
        --m_writesWaiting;
        return responder->send(HttpServer::busy());
    }
    m_writers.start([this, responder, work = std::move(work)] {
        --m_writesWaiting;
        if (!responder->clientGone())
            work();
    });
}

void ApiService::handle(const HttpRequest &request, HttpResponder responder)
{
    using Endpoint = void (ApiService::*)(const HttpRequest &, Responder);
    struct Route
    {
        QLatin1StringView path;
        QLatin1StringView method;
        Endpoint endpoint;
    };
    static const Route routes[] = {
        {"/api_registro.php"_L1, "POST"_L1, &ApiService::registro},
        {"/api_login.php"_L1, "POST"_L1, &ApiService::login},
        {"/api_logout.php"_L1, "POST"_L1, &ApiService::logout},
        {"/api_recuperar.php"_L1, "POST"_L1, &ApiService::recuperar},
        {"/api_restablecer.php"_L1, "POST"_L1, &ApiService::restablecer},
        {"/restablecer"_L1, "GET"_L1, &ApiService::restablecerPage},
        {"/api_confirmar_correo.php"_L1, "POST"_L1, &ApiService::confirmarCorreo},
        {"/confirmar-correo"_L1, "GET"_L1, &ApiService::confirmarCorreoPage},
        {"/api_paquetes.php"_L1, "GET"_L1, &ApiService::paquetes},
        {"/api_paquete.php"_L1, "GET"_L1, &ApiService::paquete},
        {"/api_novedades.php"_L1, "GET"_L1, &ApiService::novedades},
        {"/api_prealerta.php"_L1, "POST"_L1, &ApiService::prealerta},
        {"/api_avatar.php"_L1, "GET"_L1, &ApiService::avatar},
        {"/api_casillero.php"_L1, "POST"_L1, &ApiService::casillero},
        {"/api_cotizar.php"_L1, "POST"_L1, &ApiService::cotizar},
        {"/api_auto.php"_L1, "POST"_L1, &ApiService::importarAuto},
        {"/api_perfil.php"_L1, "POST"_L1, &ApiService::perfil},
    };
    auto shared = std::make_shared<HttpResponder>(std::move(responder));
    for (const Route &route : routes) {
        if (request.path != route.path)
            continue;
        if (request.method != QByteArrayView(route.method)) {
            HttpReply reply = errorReply(405, u"Método no permitido"_s);
            reply.headers.append({"Allow", QByteArray(route.method.data(), route.method.size())});
            shared->send(std::move(reply));
            return;
        }
        if (request.body.contains('\0')) {
            shared->send(malformed());
            return;
        }
        if (bodyHasNul(request.body)) {
            shared->send(errorReply(422, u"El texto no puede contener caracteres nulos"_s));
            return;
        }
        // A profile change goes to the photo pool first, which writes nothing.
        if (route.endpoint == &ApiService::perfil)
            return perfil(request, shared);
        if (route.method == "POST"_L1)
            return write(route.endpoint, request, shared);
        (this->*route.endpoint)(request, shared);
        return;
    }
    shared->send(errorReply(404, u"Recurso no encontrado"_s));
}

std::optional<HttpReply> ApiService::checkHead(const HttpRequest &request)
{
    // The endpoints whose body only a signed-in customer may send.
    static const QLatin1StringView customerBodies[]
        = {"/api_casillero.php"_L1, "/api_cotizar.php"_L1, "/api_auto.php"_L1, "/api_perfil.php"_L1,
           "/api_prealerta.php"_L1};
    if (request.method != "POST"
        || std::find(std::begin(customerBodies), std::end(customerBodies), request.path)
               == std::end(customerBodies))
        return std::nullopt;
    const Lookup<qint64> customer = sessionCustomer(request);
    if (customer.failed())
        return storeUnavailable();
    if (!customer)
        return errorReply(401, noSession);
    return std::nullopt;
}

Lookup<qint64> ApiService::sessionCustomer(const HttpRequest &request)
{
    const std::optional<QByteArray> tokenHash = cookieTokenHash(request);
    if (!tokenHash)
        return std::nullopt;
    return db().sessionCustomer(*tokenHash, nowMs() / 1000);
}

std::optional<HttpReply> ApiService::refuseUnlessOwner(const HttpRequest &request,
                                                       std::optional<qint64> userId)
{
    return refuseUnlessOwner(sessionCustomer(request), userId);
}

std::optional<HttpReply> ApiService::refuseUnlessOwner(const Lookup<qint64> &customer,
                                                       std::optional<qint64> userId)
{
    if (customer.failed())
        return storeUnavailable();
    if (!customer)
        return errorReply(401, noSession);
    if (!userId || *userId != *customer)
        return errorReply(403, notYours);
    return std::nullopt;
}

void ApiService::setPublicBaseUrl(const QString &url)
{
    const QMutexLocker lock(&m_publicUrlMutex);
    m_config.publicBaseUrl = url;
}

QString ApiService::publicBaseUrl() const
{
    const QMutexLocker lock(&m_publicUrlMutex);
    return m_config.publicBaseUrl;
}

QHostAddress ApiService::clientAddress(const HttpRequest &request) const
{
    // The server refuses a request from the proxy that names no client before it gets here.
    return ClientAddress::of(request, m_config.trustedProxy).value_or(request.peer);
}

QString ApiService::addressKey(const HttpRequest &request) const
{
    return ClientAddress::key(clientAddress(request));
}

HttpReply ApiService::startSession(const HttpRequest &request, qint64 customerId,
                                   const QString &nombre, const QString &message,
                                   const QByteArray &oldDeviceHash)
{
    const qint64 now = nowMs() / 1000;
    // A device that signs in again replaces its own session; other devices keep theirs.
    if (const QString old = cookieToken(request); !old.isEmpty())
        db().endSession(SecureToken::digest(old.toLatin1()));
    const QByteArray token = SecureToken::generate();
    if (!db().addSession(customerId, SecureToken::digest(token), now + sessionLifetimeSecs,
                         sessionsPerCustomer))
        return storeUnavailable();
    HttpReply reply
        = jsonReply(200, LoginResponse{u"success"_s, message, QString::number(customerId), nombre});
    reply.headers.append({"Set-Cookie", sessionCookie(request, token, sessionLifetimeSecs)});
    // Without a new device cookie the customer is signed in all the same, and the old one, if
    // any, still counts.
    const QByteArray device = SecureToken::generate();
    if (db().addDevice(customerId, SecureToken::digest(device), now + deviceLifetimeSecs,
                       sessionsPerCustomer)) {
        if (!oldDeviceHash.isEmpty())
            db().endDevice(oldDeviceHash);
        reply.headers.append(
            {"Set-Cookie", cookie(deviceCookieName, request, device, deviceLifetimeSecs)});
    }
    return reply;
}

QByteArray ApiService::sessionCookie(const HttpRequest &request, const QByteArray &token,
                                     qint64 maxAgeSecs) const
{
    return cookie(cookieName, request, token, maxAgeSecs);
}

QByteArray ApiService::cookie(QLatin1StringView name, const HttpRequest &request,
                              const QByteArray &token, qint64 maxAgeSecs) const
{
    QByteArray cookie = QByteArray(name.data(), name.size()) + '=' + token + "; Max-Age="
                        + QByteArray::number(maxAgeSecs) + "; Path=/; HttpOnly; SameSite=Strict";
    if (request.tls || m_config.secureCookies)
        cookie += "; Secure";
    return cookie;
}

void ApiService::registro(const HttpRequest &request, Responder responder)
{
    const auto body = JsonRecord::decode<RegistroRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    ServiceDatabase::NewCustomer customer{body->nombre.trimmed(),
                                          body->email.trimmed(),
                                          {},
                                          body->direccion.trimmed(),
                                          body->ciudad.trimmed()};
    const QString password = body->password.trimmed();
    if (customer.nombre.isEmpty() || customer.email.isEmpty() || password.isEmpty()
        || customer.direccion.isEmpty() || customer.ciudad.isEmpty())
        return responder->send(errorReply(422, u"Completa todos los campos"_s));
    if (!plausibleEmail(customer.email))
        return responder->send(errorReply(422, u"El correo electrónico no es válido"_s));
    if (!passwordAcceptable(password))
        return responder->send(passwordRefused());
    const std::optional<bool> overLimit = addressOverLimit(request, "registro-address"_L1);
    if (!overLimit)
        return responder->send(storeUnavailable());
    if (*overLimit)
        return responder->send(tooManyRequests());
    const Lookup<ServiceDatabase::Customer> taken = db().customerByEmail(customer.email);
    if (taken.failed())
        return responder->send(storeUnavailable());
    if (taken)
        return responder->send(errorReply(409, u"Ese correo ya está registrado"_s));

    const PasswordHasher hasher = m_hasher;
    offLoop<std::optional<QByteArray>>(
        request, responder, [hasher, password] { return hasher.hash(password); },
        [this, request, responder, customer](std::optional<QByteArray> hash) mutable {
            if (!hash)
                return responder->send(internalError());
            customer.passwordHash = *hash;
            qint64 id = 0;
            switch (db().createCustomer(customer, &id)) {
            case ServiceDatabase::Outcome::Ok:
                return responder->send(
                    startSession(request, id, customer.nombre, u"Registro exitoso"_s));
            case ServiceDatabase::Outcome::Conflict:
                return responder->send(errorReply(409, u"Ese correo ya está registrado"_s));
            default:
                return responder->send(storeUnavailable());
            }
        });
}

void ApiService::login(const HttpRequest &request, Responder responder)
{
    const auto body = JsonRecord::decode<LoginRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    const QString email = body->email.trimmed();
    const QString emailKey = EmailKey::of(email);
    const QString addressKey = this->addressKey(request);
    const qint64 now = nowMs();
    const Lookup<ServiceDatabase::Customer> customer = db().customerByEmail(email);
    if (customer.failed())
        return responder->send(storeUnavailable());

    // A device that signed in to this very account before is throttled on its own; every
    // other attempt by the e-mail from the client's address, and by that address over all
    // e-mails. So a guesser slows down only itself: the customer on a new device elsewhere is
    // not held back by someone else's failures.
    const QByteArray deviceHash = cookieTokenHash(request, deviceCookieName).value_or(QByteArray());
    const Lookup<qint64> device = customer && !deviceHash.isEmpty()
                                      ? db().deviceCustomer(deviceHash, now / 1000)
                                      : Lookup<qint64>();
    if (device.failed())
        return responder->send(storeUnavailable());
    const bool knownDevice = device && *device == customer->id;
    const LoginThrottle &throttle = knownDevice ? m_deviceThrottle : m_emailThrottle;
    const QString throttleKey
        = knownDevice ? QString::fromLatin1(deviceHash.toHex()) : emailKey + u' ' + addressKey;
    // The attempt is counted before its password is checked, so a burst of guesses gets no
    // more checks than the limit allows.
    const std::optional<bool> addressLocked
        = knownDevice ? std::optional(false) : m_addressThrottle.isLocked(db(), addressKey, now);
    const std::optional<bool> admitted = addressLocked && !*addressLocked
                                             ? throttle.admit(db(), throttleKey, now)
                                             : std::optional(false);
    if (!addressLocked || !admitted)
        return responder->send(storeUnavailable());
    if (!*admitted)
        return responder->send(errorReply(
            429, u"Demasiados intentos fallidos. Espera unos minutos e intenta de nuevo."_s));

    const QByteArray stored = customer ? customer->passwordHash : m_hasher.decoyHash();
    // Stored passwords never begin or end with white space (they are trimmed when set).
    const QString password = body->password.trimmed();
    offLoop<bool>(
        request, responder, [stored, password] { return PasswordHasher::verify(stored, password); },
        [this, request, responder, customer, knownDevice, &throttle, throttleKey, deviceHash,
         addressKey](bool matches) {
            if (customer && matches) {
                throttle.reset(db(), throttleKey);
                return responder->send(startSession(request, customer->id, customer->nombre,
                                                    u"Bienvenido"_s,
                                                    knownDevice ? deviceHash : QByteArray()));
            }
            // A failure the store could not count is not told as a wrong password either.
            if (!knownDevice && !m_addressThrottle.recordFailure(db(), addressKey, nowMs()))
                return responder->send(storeUnavailable());
            responder->send(errorReply(401, u"Correo o contraseña incorrectos"_s));
        });
}

// Ends the session of the request's cookie and tells the client to drop the cookie. Nothing
// is asked of the body, and a request without a live session gets the same answer: the outcome
// the client wants, no session, is there either way.
void ApiService::logout(const HttpRequest &request, Responder responder)
{
    const QString token = cookieToken(request);
    if (!token.isEmpty() && !db().endSession(SecureToken::digest(token.toLatin1())))
        return responder->send(storeUnavailable());
    HttpReply reply = successReply(u"Sesión cerrada"_s);
    reply.headers.append({"Set-Cookie", sessionCookie(request, {}, 0)});
    responder->send(std::move(reply));
}

void ApiService::recuperar(const HttpRequest &request, Responder responder)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto body = JsonRecord::decode<RecuperarRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    const std::optional<bool> overLimit = addressOverLimit(request, "recovery-address"_L1);
    if (!overLimit)
        return responder->send(storeUnavailable());
    if (*overLimit)
        return responder->send(tooManyRequests());

    // The same work and the same answer, at the same moment, whether or not the e-mail is
    // known: nothing tells a caller which addresses have an account.
    const QByteArray token = SecureToken::generate();
    const QByteArray tokenHash = SecureToken::digest(token);
    HttpReply reply = successReply(
        u"Si el correo está registrado, recibirás un enlace para cambiar tu contraseña."_s);
    // Every e-mail is counted, known or not; past the limit no further link is mailed, and the
    // answer stays the same.
    ServiceDatabase &database = db();
    const QString email = body->email.trimmed();
    const qint64 now = nowMs();
    const QString scope(recoveryScope);
    database.purgeAttempts(scope, now - recoveryWindowMs);
    const std::optional<int> recent
        = database.recordAttempt(scope, EmailKey::of(email), now, now - recoveryWindowMs + 1);
    const Lookup<ServiceDatabase::Customer> customer = recent && *recent <= recoveryMailsPerWindow
                                                           ? database.customerByEmail(email)
                                                           : Lookup<ServiceDatabase::Customer>();
    if (!recent || customer.failed()) {
        reply = storeUnavailable();
    } else if (customer) {
        ServiceDatabase::Mail mail;
        mail.recipient = customer->email;
        mail.subject = u"Cambia tu contraseña de Tarnovela"_s;
        mail.body = u"Hola %1:\n\n"
                    "Recibimos una solicitud para cambiar la contraseña de tu casillero %2.\n"
                    "Abre este enlace en la próxima hora para elegir una nueva:\n\n"
                    "%3restablecer?token=%4\n\n"
                    "El enlace sirve una sola vez. Si no pediste el cambio, ignora este "
                    "mensaje: tu contraseña sigue igual.\n"_s.arg(
                        customer->nombre, customer->casillero, publicBaseUrl(),
                        QString::fromLatin1(token));
        if (!database.addPasswordReset(customer->id, tokenHash, now / 1000 + resetLifetimeSecs,
                                       mail))
            reply = storeUnavailable();
        else if (m_config.mailQueued)
            m_config.mailQueued();
    }
    const qint64 wait = std::max<qint64>(0, m_config.recoveryMinDelay.count() - elapsed.elapsed());
    // The server's threads run no timers; this object's thread does.
    QMetaObject::invokeMethod(
        this,
        [this, wait, responder, reply = std::move(reply)]() mutable {
            QTimer::singleShot(std::chrono::milliseconds(wait), Qt::PreciseTimer, this,
                               [responder, reply = std::move(reply)]() mutable {
                                   responder->send(std::move(reply));
                               });
        },
        Qt::QueuedConnection);
}

void ApiService::restablecer(const HttpRequest &request, Responder responder)
{
    const auto body = JsonRecord::decode<ResetPasswordRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    const QString password = body->password.trimmed();
    if (!passwordAcceptable(password))
        return responder->send(passwordRefused());
    const QByteArray tokenHash = SecureToken::digest(body->token.toUtf8());
    // A link that cannot be used costs no hash; it is checked again when used, in case it was
    // used meanwhile.
    switch (db().passwordResetPending(tokenHash, nowMs() / 1000)) {
    case ServiceDatabase::Outcome::Ok:
        break;
    case ServiceDatabase::Outcome::NotFound:
        return responder->send(errorReply(400, u"El enlace no es válido o ya venció"_s));
    default:
        return responder->send(storeUnavailable());
    }
    const PasswordHasher hasher = m_hasher;
    offLoop<std::optional<QByteArray>>(
        request, responder, [hasher, password] { return hasher.hash(password); },
        [this, responder, tokenHash](std::optional<QByteArray> hash) {
            if (!hash)
                return responder->send(internalError());
            switch (db().consumePasswordReset(tokenHash, nowMs() / 1000, *hash)) {
            case ServiceDatabase::Outcome::Ok:
                return responder->send(successReply(u"Tu contraseña fue cambiada"_s));
            case ServiceDatabase::Outcome::NotFound:
                return responder->send(errorReply(400, u"El enlace no es válido o ya venció"_s));
            default:
                return responder->send(storeUnavailable());
            }
        });
}

// A page that a mailed link opens: its one script reads the token from the address and sends it
// to the endpoint with whatever the form holds; the policy allows that one script and nothing
// else, and no Referer carries the token anywhere.
static HttpReply linkPage(const QByteArray &title, const QByteArray &form, const QByteArray &script)
{
    const QByteArray page
        = "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>"
          + title
          + " - Tarnovela</title></head>"
            "<body style=\"font-family:sans-serif;max-width:28em;margin:3em auto;padding:0 1em\">"
            "<h1>"
          + title + "</h1><form id=\"f\">" + form
          + "</form><p id=\"m\" role=\"status\"></p><script>" + script + "</script></body></html>";
    const QByteArray policy
        = "default-src 'none'; script-src 'sha256-"
          + QCryptographicHash::hash(script, QCryptographicHash::Sha256).toBase64()
          + "'; style-src 'unsafe-inline'; connect-src 'self'; form-action 'none'; "
            "base-uri 'none'; frame-ancestors 'none'";
    HttpReply reply;
    reply.body = page;
    reply.contentType = "text/html; charset=utf-8";
    reply.headers = {{"Content-Security-Policy", policy},
                     {"Referrer-Policy", "no-referrer"},
                     {"X-Frame-Options", "DENY"}};
    return reply;
}

// The script of a link page: posts the link's token, and the fields named, to the endpoint and
// shows the reply's message.
static QByteArray linkScript(const QByteArray &endpoint, const QByteArray &fields)
{
    return "document.getElementById('f').addEventListener('submit',function(e){e.preventDefault();"
           "var m=document.getElementById('m');"
           "fetch('"
           + endpoint
           + "',{method:'POST',headers:{'Content-Type':'application/json'},"
             "body:JSON.stringify({token:new URLSearchParams(location.search).get('token')||''"
           + fields
           + "})})"
             ".then(function(r){return r.json();})"
             ".then(function(j){m.textContent=j.message||'';})"
             ".catch(function(){m.textContent='No se pudo conectar con el servicio';});});";
}

void ApiService::restablecerPage(const HttpRequest &, Responder responder)
{
    static const HttpReply reply = linkPage(
        QByteArrayLiteral("Cambiar contrase\xc3\xb1"
                          "a"),
        QByteArrayLiteral("<label>Nueva contrase\xc3\xb1"
                          "a (al menos 8 caracteres, una "
                          "may\xc3\xba"
                          "scula y un car\xc3\xa1"
                          "cter especial)<br>"
                          "<input id=\"p\" type=\"password\" autocomplete=\"new-password\" "
                          "required minlength=\"8\"></label><p><button>Cambiar</button></p>"),
        linkScript("api_restablecer.php", ",password:document.getElementById('p').value"));
    responder->send(HttpReply(reply));
}

void ApiService::confirmarCorreoPage(const HttpRequest &, Responder responder)
{
    // Opening the link changes nothing: a mail scanner that follows it approves nothing.
    static const HttpReply reply = linkPage(
        QByteArrayLiteral("Cambio de correo"),
        QByteArrayLiteral("<p>Pulsa el bot\xc3\xb3n para continuar con el cambio del correo de "
                          "tu cuenta.</p><p><button>Confirmar</button></p>"),
        linkScript("api_confirmar_correo.php", ""));
    responder->send(HttpReply(reply));
}

bool ApiService::requestEmailChange(const ServiceDatabase::Customer &customer,
                                    const QString &newEmail)
{
    ServiceDatabase &database = db();
    const qint64 now = nowMs();
    const QString scope(emailChangeScope);
    database.purgeAttempts(scope, now - recoveryWindowMs);
    const std::optional<int> recent = database.recordAttempt(scope, QString::number(customer.id),
                                                             now, now - recoveryWindowMs + 1);
    if (!recent)
        return false;
    // Past the limit nothing more is mailed, so nobody can flood the customer's mailbox.
    if (*recent > recoveryMailsPerWindow)
        return true;
    const QByteArray token = SecureToken::generate();
    ServiceDatabase::Mail mail;
    mail.recipient = customer.email;
    mail.subject = u"Aprueba el cambio de correo de tu cuenta Tarnovela"_s;
    mail.body = u"Hola %1:\n\n"
                "Se solicitó cambiar el correo de tu cuenta a %2; si no fuiste tú, ignora este "
                "mensaje: tu correo sigue igual y nadie más puede aprobar el cambio.\n\n"
                "Para aprobarlo, abre este enlace en las próximas 24 horas:\n\n"
                "%3confirmar-correo?token=%4\n\n"
                "Después te enviaremos a %2 un enlace para confirmar esa dirección. Hasta "
                "entonces inicias sesión con este correo.\n"_s.arg(
                    customer.nombre, newEmail, publicBaseUrl(), QString::fromLatin1(token));
    if (!database.addEmailChange(customer.id, newEmail, SecureToken::digest(token),
                                 now / 1000 + emailChangeLifetimeSecs, mail))
        return false;
    if (m_config.mailQueued)
        m_config.mailQueued();
    return true;
}

void ApiService::confirmarCorreo(const HttpRequest &request, Responder responder)
{
    const auto body = JsonRecord::decode<LinkTokenRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    const QByteArray tokenHash = SecureToken::digest(body->token.toUtf8());
    const qint64 now = nowMs() / 1000;
    bool ok = false;
    const auto change = db().emailChange(tokenHash, now, &ok);
    if (!ok)
        return responder->send(internalError());
    const HttpReply invalid = errorReply(400, u"El enlace no es válido o ya venció"_s);
    if (!change)
        return responder->send(invalid);
    if (change->approved) {
        switch (db().confirmEmailChange(tokenHash, now)) {
        case ServiceDatabase::Outcome::Ok:
            return responder->send(successReply(
                u"Listo: tu correo ahora es %1. Inicia sesión con él."_s.arg(change->newEmail)));
        case ServiceDatabase::Outcome::NotFound:
            return responder->send(invalid);
        case ServiceDatabase::Outcome::Conflict:
            return responder->send(errorReply(409, u"Ese correo ya está registrado"_s));
        default:
            return responder->send(internalError());
        }
    }
    const auto customer = db().customerById(change->customerId);
    if (!customer)
        return responder->send(internalError());
    const QByteArray token = SecureToken::generate();
    ServiceDatabase::Mail mail;
    mail.recipient = change->newEmail;
    mail.subject = u"Confirma tu nuevo correo de Tarnovela"_s;
    mail.body
        = u"Hola %1:\n\n"
          "Para que esta dirección sea el correo de tu casillero %2, abre este enlace:\n\n"
          "%3confirmar-correo?token=%4\n\n"
          "Si no pediste el cambio, ignora este mensaje.\n"_s.arg(
              customer->nombre, customer->casillero, publicBaseUrl(), QString::fromLatin1(token));
    switch (db().approveEmailChange(tokenHash, now, SecureToken::digest(token), mail)) {
    case ServiceDatabase::Outcome::Ok:
        if (m_config.mailQueued)
            m_config.mailQueued();
        return responder->send(successReply(
            u"Cambio aprobado. Te enviamos un enlace a %1 para confirmar la nueva dirección."_s.arg(
                change->newEmail)));
    case ServiceDatabase::Outcome::NotFound:
        return responder->send(invalid);
    default:
        return responder->send(internalError());
    }
}

// The session's own photo: no id is asked, so no customer can ask for another's.
void ApiService::avatar(const HttpRequest &request, Responder responder)
{
    const Lookup<qint64> customer = sessionCustomer(request);
    if (customer.failed())
        return responder->send(storeUnavailable());
    if (!customer)
        return responder->send(errorReply(401, noSession));
    bool ok = false;
    const QByteArray photo = db().avatar(*customer, &ok);
    if (!ok)
        return responder->send(storeUnavailable());
    if (photo.isEmpty())
        return responder->send(errorReply(404, u"Sin foto"_s));
    responder->send(AvatarReply::reply(photo, request.header("if-none-match")));
}

void ApiService::paquetes(const HttpRequest &request, Responder responder)
{
    const QStringList ids = request.query.allQueryItemValues(u"user_id"_s, QUrl::FullyDecoded);
    const std::optional<qint64> userId = ids.size() == 1 ? parseId(ids.first()) : std::nullopt;
    // A load that comes alone, none other having started for a while, has no look-ups to be
    // gathered with: its own round trip on this thread comes sooner than two hand-overs.
    const qint64 started = m_clock.nsecsElapsed();
    const bool alone = started - m_lastDashboard.exchange(started, std::memory_order_relaxed)
                       >= m_config.dashboardAloneAfter.count();
    if (m_sessionLookups && !alone) {
        // Where each look-up is a round trip, the session is asked for together with other
        // requests' and the load waits on no thread: a kept reply is sent from the answer, a
        // reply to read goes to the readers.
        const std::optional<QByteArray> tokenHash = cookieTokenHash(request);
        if (!tokenHash)
            return responder->send(errorReply(401, noSession));
        const auto answer = [this, userId, responder](const SessionLookups::Found &found) {
            const Lookup<qint64> customer = found.failed() ? Lookup<qint64>::failure()
                                            : found        ? Lookup<qint64>(found->customer)
                                                           : Lookup<qint64>();
            if (auto refusal = refuseUnlessOwner(customer, userId))
                return responder->send(std::move(*refusal));
            const ReplyCache::Version version = cacheVersion(found->version);
            if (sendKeptDashboard(*userId, version, responder))
                return;
            // The version was read before the rows are, so a reply kept under it is never
            // older than it.
            m_readers.start([this, customer = *userId, version, responder] {
                if (responder->clientGone())
                    return;
                ServiceDatabase &database = db();
                const ServiceDatabase::ReadScope snapshot(database);
                readDashboard(database, customer, version, responder);
            });
        };
        m_sessionLookups->lookUp(*tokenHash, nowMs() / 1000, answer);
        return;
    }
    ServiceDatabase &database = db();
    // Everything below reads one state of the store, so a kept reply is the one these reads
    // would make.
    const ServiceDatabase::ReadScope snapshot(database);
    if (auto refusal = refuseUnlessOwner(request, userId))
        return responder->send(std::move(*refusal));
    // The version is read before the rows: a reply is never older than the version it is
    // kept under.
    const std::optional<ServiceDatabase::ReplyVersion> version = database.replyVersion(*userId);
    if (version && sendKeptDashboard(*userId, cacheVersion(*version), responder))
        return;
    readDashboard(database, *userId, version ? std::optional(cacheVersion(*version)) : std::nullopt,
                  responder);
}

bool ApiService::sendKeptDashboard(qint64 userId, const ReplyCache::Version &version,
                                   const Responder &responder)
{
    HttpReply reply;
    reply.sharedBody = m_replies.find(userId, version);
    if (!reply.sharedBody)
        return false;
    responder->send(std::move(reply));
    return true;
}

void ApiService::readDashboard(ServiceDatabase &database, qint64 userId,
                               const std::optional<ReplyCache::Version> &cacheVersion,
                               const Responder &responder)
{
    HttpReply reply;
    // Quotes are read a page's worth of text at a time, as packages are: a customer with more
    // than that (old quotes could be long) gets the whole reply streamed.
    QByteArray text = DashboardJson::begin();
    DashboardStream::Position position;
    database.expectPackagesPage(userId, DashboardStream::pageSize);
    if (!DashboardStream::appendQuotes(database, userId, text, position))
        return responder->send(storeUnavailable());
    if (!position.quotes.done) {
        reply.stream = std::make_shared<DashboardStream>(m_databases, userId, std::move(text),
                                                         std::move(position));
        return responder->send(std::move(reply));
    }
    ServiceDatabase::PackageCursor &cursor = position.packages;
    const qsizetype packagesStart = text.size();
    int count = 0;
    const auto visit = [&](const ServiceDatabase::PackageRow &row) {
        DashboardStream::appendPackage(text, row, count++ == 0);
    };
    int page = database.visitPackagesPage(userId, &cursor, DashboardStream::pageSize, visit);
    // A reply of dozens of packages up to a couple of megabytes is kept for the next load,
    // read whole if it is more than a page, while the budget of such replies has room; a bigger
    // one is streamed, and a short one costs less to read again than to keep.
    bool keep = false;
    int limit = DashboardStream::pageSize;
    qint64 packages = 0;
    if (cacheVersion) {
        if (page == DashboardStream::pageSize) {
            packages = database.packageCount(userId);
            const qint64 estimate = qint64(text.size()) * packages / DashboardStream::pageSize;
            keep = packages > 0 && estimate <= keptReplyLimit && m_replies.makeRoom(estimate);
            // The rest in one read rather than a page at a time (a round trip each on a
            // server): as many as the count left, and a page's room for any that arrive. The
            // count is the store's own tally, a guess of the size only: however far off, the
            // reads go on until one comes back short.
            if (keep) {
                limit = int(std::max<qint64>(packages, DashboardStream::pageSize));
                // Room for the whole reply at once, rather than grown and copied as it fills.
                text.reserve(estimate + estimate / 16);
            }
        } else {
            keep = page >= database.keptRepliesFrom() && m_replies.makeRoom(text.size());
        }
    }
    if (keep && page == DashboardStream::pageSize) {
        // The listing from its months' blocks, the first page among them; read row by row
        // where the months do not add up.
        text.truncate(packagesStart);
        switch (appendPackagesByMonth(database, userId, packages, text)) {
        case ByMonth::Done:
            // The blocks kept on the way count against the budget too.
            keep = m_replies.makeRoom(text.size());
            page = 0;
            break;
        case ByMonth::Failed:
            page = -1;
            break;
        case ByMonth::NotByMonth:
            count = 0;
            cursor = {};
            page = database.visitPackagesPage(userId, &cursor, limit, visit);
            break;
        }
    }
    while (keep && page == limit)
        page = database.visitPackagesPage(userId, &cursor, limit, visit);
    if (page < 0)
        return responder->send(storeUnavailable());
    if (page < limit) {
        DashboardJson::end(text);
        if (keep) {
            reply.sharedBody = SharedReply::make(std::move(text));
            m_replies.keep(userId, *cacheVersion, reply.sharedBody);
        } else {
            reply.body = std::move(text);
        }
    } else {
        // A big customer's reply is read and written as the client takes it.
        position.packageWritten = true;
        reply.stream = std::make_shared<DashboardStream>(m_databases, userId, std::move(text),
                                                         std::move(position));
    }
    responder->send(std::move(reply));
}

// A big listing as the blocks of its months, newest first, each kept under the month's version
// (see the store's paquetes_meses): a change to a package reads its month again, not the
// listing. The months must hold as many packages as the store's count and be of the form a
// month is read by; otherwise (a date of another form, a month's row written by hand) the
// listing is not put together this way.
ApiService::ByMonth ApiService::appendPackagesByMonth(ServiceDatabase &database, qint64 userId,
                                                      qint64 packages, QByteArray &text)
{
    std::vector<ServiceDatabase::PackageMonth> months;
    if (!database.packageMonths(userId, &months))
        return ByMonth::Failed;
    qint64 total = 0;
    for (std::size_t i = 0; i < months.size(); ++i) {
        const ServiceDatabase::PackageMonth &month = months[i];
        if (!ServiceDatabase::isListedMonth(month.month) || month.packages < 0
            || (i > 0 && !(month.month < months[i - 1].month)))
            return ByMonth::NotByMonth;
        total += month.packages;
    }
    if (total != packages)
        return ByMonth::NotByMonth;
    months.erase(std::remove_if(months.begin(), months.end(),
                                [](const auto &month) { return month.packages == 0; }),
                 months.end());
    std::vector<std::shared_ptr<const QByteArray>> blocks(months.size());
    std::size_t stale = 0;
    qint64 stalePackages = 0;
    for (std::size_t i = 0; i < months.size(); ++i) {
        blocks[i] = m_replies.findPart(userId, months[i].month, months[i].version);
        if (!blocks[i]) {
            ++stale;
            stalePackages += months[i].packages;
        }
    }
    // A few months are read one by one; many (a first load, or blocks the budget let go) in
    // one pass over the listing, cut into months as the rows come: a statement per month
    // would be a round trip each on a server.
    const ByMonth read = stale <= maxMonthsReadAlone && stalePackages * 2 <= packages
                             ? readMonths(database, userId, months, blocks)
                             : readMonthsInOnePass(database, userId, packages, months, blocks);
    if (read != ByMonth::Done)
        return read;
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (i > 0)
            text += ',';
        text += *blocks[i];
    }
    return ByMonth::Done;
}

// The month's block from its encoded packages, kept while the budget, which it counts against
// from here on, holds it.
std::shared_ptr<const QByteArray>
ApiService::keepBlock(qint64 userId, const ServiceDatabase::PackageMonth &month, QByteArray bytes)
{
    std::shared_ptr<const QByteArray> block = SharedReply::make(std::move(bytes));
    if (m_replies.makeRoom(0))
        m_replies.keepPart(userId, month.month, month.version, block);
    return block;
}

ApiService::ByMonth ApiService::readMonths(ServiceDatabase &database, qint64 userId,
                                           const std::vector<ServiceDatabase::PackageMonth> &months,
                                           std::vector<std::shared_ptr<const QByteArray>> &blocks)
{
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (blocks[i])
            continue;
        QByteArray bytes;
        int visited = 0;
        const int read = database.visitPackagesOfMonth(
            userId, months[i].month, [&](const ServiceDatabase::PackageRow &row) {
                DashboardStream::appendPackage(bytes, row, visited++ == 0);
            });
        if (read < 0)
            return ByMonth::Failed;
        if (read != months[i].packages)
            return ByMonth::NotByMonth;
        blocks[i] = keepBlock(userId, months[i], std::move(bytes));
    }
    return ByMonth::Done;
}

ApiService::ByMonth
ApiService::readMonthsInOnePass(ServiceDatabase &database, qint64 userId, qint64 packages,
                                const std::vector<ServiceDatabase::PackageMonth> &months,
                                std::vector<std::shared_ptr<const QByteArray>> &blocks)
{
    std::vector<QByteArray> read(months.size());
    std::vector<qint64> counts(months.size(), 0);
    std::size_t at = 0;
    bool matches = true;
    const auto visit = [&](const ServiceDatabase::PackageRow &row) {
        // The month as the date's first seven characters, inside its literal when encoded.
        const QByteArrayView month
            = row.encoded ? row.fecha.sliced(std::min<qsizetype>(1, row.fecha.size())) : row.fecha;
        while (at < months.size() && !month.startsWith(months[at].month))
            ++at;
        if (at == months.size()) {
            matches = false;
            return;
        }
        DashboardStream::appendPackage(read[at], row, counts[at]++ == 0);
    };
    ServiceDatabase::PackageCursor cursor;
    const int limit = int(std::max<qint64>(packages, DashboardStream::pageSize));
    int page = limit;
    while (page == limit)
        page = database.visitPackagesPage(userId, &cursor, limit, visit);
    if (page < 0)
        return ByMonth::Failed;
    for (std::size_t i = 0; matches && i < months.size(); ++i)
        matches = counts[i] == months[i].packages;
    if (!matches)
        return ByMonth::NotByMonth;
    for (std::size_t i = 0; i < months.size(); ++i)
        blocks[i] = keepBlock(userId, months[i], std::move(read[i]));
    return ByMonth::Done;
}

void ApiService::paquete(const HttpRequest &request, Responder responder)
{
    const Lookup<qint64> customer = sessionCustomer(request);
    if (customer.failed())
        return responder->send(storeUnavailable());
    if (!customer)
        return responder->send(errorReply(401, noSession));
    const QStringList values = request.query.allQueryItemValues(u"tracking"_s, QUrl::FullyDecoded);
    const QString tracking = values.size() == 1 ? values.first().trimmed() : QString();
    if (tracking.isEmpty() || tracking.size() > maxTrackingLength)
        return responder->send(errorReply(400, u"Falta el número de rastreo"_s));
    ServiceDatabase::PackageDetail detail;
    switch (db().packageDetail(*customer, tracking, &detail)) {
    case ServiceDatabase::Outcome::Ok:
        break;
    case ServiceDatabase::Outcome::NotFound:
        // The same answer whether another customer has the number or nobody does.
        return responder->send(errorReply(404, u"No encontramos ese paquete en tu casillero"_s));
    default:
        return responder->send(storeUnavailable());
    }
    PaqueteResponse reply;
    reply.status = u"success"_s;
    reply.tracking = detail.tracking;
    reply.descripcion = detail.descripcion;
    reply.estado = detail.estado;
    reply.fecha_recibido = detail.fechaRecibido;
    QList<PaqueteResponse::Movimiento> historial;
    historial.reserve(detail.historial.size());
    for (const ServiceDatabase::Movement &movement : std::as_const(detail.historial)) {
        PaqueteResponse::Movimiento movimiento;
        movimiento.estado = movement.estado;
        movimiento.fecha
            = QDateTime::fromSecsSinceEpoch(movement.at, Qt::UTC).toString(Qt::ISODate);
        historial.append(std::move(movimiento));
    }
    reply.historial = std::move(historial);
    reply.prealerta = detail.prealerta;
    reply.factura = detail.facturaNombre.has_value();
    reply.factura_nombre = detail.facturaNombre;
    responder->send(jsonReply(200, reply));
}

// The session's own feed of changes. The cursor is its ETag: an idle poll that names it in
// If-None-Match costs the session's look-up and one look into the index of the customer's
// changes, and gets 304 with no body.
void ApiService::novedades(const HttpRequest &request, Responder responder)
{
    ServiceDatabase &database = db();
    const ServiceDatabase::ReadScope snapshot(database);
    const Lookup<qint64> customer = sessionCustomer(request);
    if (customer.failed())
        return responder->send(storeUnavailable());
    if (!customer)
        return responder->send(errorReply(401, noSession));
    std::optional<qint64> desde;
    if (request.query.hasQueryItem(u"desde"_s)) {
        static const QRegularExpression digits(u"^[0-9]{1,18}$"_s);
        const QStringList values = request.query.allQueryItemValues(u"desde"_s, QUrl::FullyDecoded);
        if (values.size() != 1 || !digits.match(values.first()).hasMatch())
            return responder->send(errorReply(400, u"Cursor de novedades inválido"_s));
        desde = values.first().toLongLong();
    }
    const Lookup<qint64> latest = database.latestChange(*customer);
    if (latest.failed())
        return responder->send(storeUnavailable());
    QList<ServiceDatabase::Change> changes;
    bool more = false;
    // Without a cursor, or with one at or past the newest change, the reply is the newest
    // change's id alone; a cursor past it (a database restored from a backup) comes back to it.
    if (desde && *desde < *latest) {
        Lookup<QList<ServiceDatabase::Change>> read
            = database.changesAfter(*customer, *desde, changesPerReply + 1);
        if (read.failed())
            return responder->send(storeUnavailable());
        changes = std::move(*read);
        more = changes.size() > changesPerReply;
        if (more)
            changes.resize(changesPerReply);
    }
    const qint64 cursor = changes.isEmpty() ? *latest : changes.constLast().id;
    const QPair<QByteArray, QByteArray> etag{"ETag", '"' + QByteArray::number(cursor) + '"'};
    if (const QByteArray held = request.header("if-none-match");
        !held.isEmpty() && AvatarReply::matches(held, etag.second)) {
        HttpReply notModified;
        notModified.status = 304;
        notModified.headers.append(etag);
        return responder->send(std::move(notModified));
    }
    NovedadesResponse body;
    body.status = u"success"_s;
    body.cursor = cursor;
    body.mas = more;
    QList<NovedadesResponse::Novedad> list;
    list.reserve(changes.size());
    for (const ServiceDatabase::Change &change : std::as_const(changes)) {
        NovedadesResponse::Novedad novedad;
        novedad.id = change.id;
        if (change.cotizacionId != 0)
            novedad.cotizacion_id = change.cotizacionId;
        else
            novedad.tracking = change.tracking;
        novedad.descripcion = change.descripcion;
        novedad.estado = change.estado;
        novedad.fecha = QDateTime::fromSecsSinceEpoch(change.at, Qt::UTC).toString(Qt::ISODate);
        list.append(std::move(novedad));
    }
    body.novedades = std::move(list);
    HttpReply reply = jsonReply(200, body);
    reply.headers.append(etag);
    responder->send(std::move(reply));
}

void ApiService::prealerta(const HttpRequest &request, Responder responder)
{
    const auto body = JsonRecord::decode<PrealertaRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    if (auto refusal = refuseUnlessOwner(request, body->user_id))
        return responder->send(std::move(*refusal));

    ServiceDatabase::NewPrealert prealert;
    prealert.tracking = body->tracking.trimmed();
    prealert.tienda = body->tienda.trimmed();
    prealert.valor = body->valor;
    prealert.descripcion = body->descripcion.trimmed();
    // Printable ASCII, as carriers print their numbers, in groups apart by single spaces as
    // labels and shops' pages show them: the same on both stores when matched (trackingKey()).
    static const QRegularExpression trackingPattern(u"^[!-~]+( [!-~]+)*$"_s);
    if (prealert.tracking.size() > maxTrackingLength
        || !trackingPattern.match(prealert.tracking).hasMatch())
        return responder->send(errorReply(422, u"El número de rastreo no es válido"_s));
    if (!(prealert.valor >= 0) || prealert.valor > maxDeclaredValue)
        return responder->send(errorReply(422, u"El valor declarado no es válido"_s));
    if (prealert.tienda.size() > 200 || prealert.descripcion.size() > 1000)
        return responder->send(errorReply(422, u"La tienda o la descripción son muy largas"_s));

    const bool withInvoice = !body->factura_nombre.isEmpty() || !body->factura_tipo.isEmpty()
                             || !body->factura_base64.isEmpty();
    QString nombre;
    if (withInvoice) {
        // The name is the customer's word for the file, kept and shown, never used as a path.
        nombre = body->factura_nombre;
        nombre = nombre.mid(std::max(nombre.lastIndexOf(u'/'), nombre.lastIndexOf(u'\\')) + 1)
                     .trimmed();
        const bool nameUsable = !nombre.isEmpty() && nombre.size() <= 255
                                && std::none_of(nombre.begin(), nombre.end(), [](QChar c) {
                                       return c.category() == QChar::Other_Control
                                              || c.category() == QChar::Other_Format;
                                   });
        if (body->factura_base64.isEmpty() || body->factura_tipo.isEmpty() || !nameUsable)
            return responder->send(errorReply(400, u"La factura llegó incompleta"_s));
        if (!InvoiceCheck::knownType(body->factura_tipo))
            return responder->send(errorReply(400, u"La factura debe ser un PDF, JPEG o PNG"_s));
        if (body->factura_base64.size() > (InvoiceCheck::maxBytes + 2) / 3 * 4)
            return responder->send(errorReply(413, u"La factura pesa más de 10 MB"_s));
    }

    // Counted before the invoice is looked at, so that a flood of files costs no more checks
    // than the limit allows.
    const qint64 now = nowMs();
    ServiceDatabase &database = db();
    const QString scope(prealertScope);
    database.purgeAttempts(scope, now - prealertWindowMs);
    const std::optional<int> recent = database.recordAttempt(scope, QString::number(body->user_id),
                                                             now, now - prealertWindowMs + 1);
    if (!recent)
        return responder->send(internalError());
    if (*recent > m_config.prealertsPerHour)
        return responder->send(errorReply(
            429, u"Enviaste muchas prealertas en la última hora. Intenta de nuevo más tarde."_s));

    if (withInvoice) {
        const auto decoded = QByteArray::fromBase64Encoding(
            body->factura_base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || body->factura_base64.size() % 4 != 0)
            return responder->send(errorReply(400, u"La factura no está bien codificada"_s));
        if (const auto refusal
            = InvoiceCheck::refusal(decoded.decoded, body->factura_tipo, m_config.invoiceLimits))
            return responder->send(errorReply(refusal->status, refusal->message));
        prealert.factura = ServiceDatabase::Invoice{nombre, body->factura_tipo, decoded.decoded};
    }
    prealert.at = now / 1000;
    switch (database.addPrealert(body->user_id, prealert)) {
    case ServiceDatabase::Outcome::Ok:
        return responder->send(successReply(u"Prealerta registrada"_s));
    case ServiceDatabase::Outcome::Conflict:
        return responder->send(errorReply(
            409, u"Ese paquete ya llegó a la bodega; su prealerta ya no se puede cambiar"_s));
    default:
        return responder->send(internalError());
    }
}

void ApiService::casillero(const HttpRequest &request, Responder responder)
{
    const auto body = JsonRecord::decode<CasilleroRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    if (auto refusal = refuseUnlessOwner(request, parseId(body->user_id)))
        return responder->send(std::move(*refusal));
    // The session's customer is there while the session is, so not finding it is a failure.
    const auto customer = db().customerById(*parseId(body->user_id));
    if (!customer)
        return responder->send(storeUnavailable());
    responder->send(jsonReply(200, CasilleroResponse{u"success"_s,
                                                     customer->nombre + u' ' + customer->casillero,
                                                     std::nullopt}));
}

void ApiService::cotizar(const HttpRequest &request, Responder responder)
{
    // A weight or value that is missing or not a number fails the decoding already.
    const auto body = JsonRecord::decode<CotizacionRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    if (auto refusal = refuseUnlessOwner(request, body->user_id))
        return responder->send(std::move(*refusal));
    const auto positive = [](double number) {
        return std::isfinite(number) && number > 0;
    };
    if (!positive(body->peso) || !positive(body->valor))
        return responder->send(
            errorReply(422, u"El peso y el valor deben ser números positivos"_s));
    if (body->tipo != u"aereo"_s && body->tipo != u"maritimo"_s)
        return responder->send(errorReply(422, u"El tipo de envío no es válido"_s));
    ServiceDatabase::Quote quote;
    quote.tipo = body->tipo;
    quote.origen = body->origen.trimmed();
    quote.destino = body->destino.trimmed();
    quote.peso = body->peso;
    quote.valor = body->valor;
    quote.descripcion = body->descripcion.trimmed();
    if (auto refusal = refuseLongText({{"La descripción"_L1, &quote.descripcion},
                                       {"El origen"_L1, &quote.origen},
                                       {"El destino"_L1, &quote.destino}}))
        return responder->send(std::move(*refusal));
    if (auto refusal = refuseQuoteOverLimit(body->user_id))
        return responder->send(std::move(*refusal));
    if (!db().addQuote(body->user_id, quote))
        return responder->send(storeUnavailable());
    responder->send(successReply(u"Cotización recibida"_s));
}

void ApiService::importarAuto(const HttpRequest &request, Responder responder)
{
    const auto body = JsonRecord::decode<AutoRequest>(request.body);
    if (!body)
        return responder->send(malformed());
    if (auto refusal = refuseUnlessOwner(request, body->user_id))
        return responder->send(std::move(*refusal));
    ServiceDatabase::Quote quote;
    quote.tipo = u"auto"_s;
    quote.marca = body->marca.trimmed();
    quote.modelo = body->modelo.trimmed();
    quote.anio = body->anio.trimmed();
    quote.origen = body->ubicacion.trimmed();
    quote.destino = u"Panamá"_s;
    if (quote.marca.isEmpty() || quote.modelo.isEmpty())
        return responder->send(errorReply(422, u"Indica la marca y el modelo del vehículo"_s));
    if (auto refusal = refuseLongText({{"La marca"_L1, &quote.marca},
                                       {"El modelo"_L1, &quote.modelo},
                                       {"El año"_L1, &quote.anio},
                                       {"La ubicación"_L1, &quote.origen}}))
        return responder->send(std::move(*refusal));
    if (auto refusal = refuseQuoteOverLimit(body->user_id))
        return responder->send(std::move(*refusal));
    if (!db().addQuote(body->user_id, quote))
        return responder->send(storeUnavailable());
    responder->send(successReply(u"Solicitud de importación recibida"_s));
}

struct ApiService::CheckedProfile
{
    PerfilRequest body;
    QByteArray photo;
};

void ApiService::perfil(const HttpRequest &request, Responder responder)
{
    // Here, on the server's thread: whose place on the photo pool the change takes.
    const Lookup<qint64> customer = sessionCustomer(request);
    if (customer.failed())
        return responder->send(storeUnavailable());
    if (!customer)
        return responder->send(errorReply(401, noSession));
    const auto check = [this, request, responder, customer = *customer](PhotoPool::Place place) {
        if (responder->clientGone())
            return;
        auto checked = checkProfile(request, customer);
        // The place is given back before anything is answered: a client that sends its next
        // change as soon as this one is answered must not find it still taken.
        place.reset();
        if (auto *refusal = std::get_if<HttpReply>(&checked))
            return responder->send(std::move(*refusal));
        HttpRequest head = request;
        head.body.clear();
        onWriters(responder, [this, head, responder, change = std::get<CheckedProfile>(checked)] {
            saveProfile(head, responder, change.body, change.photo);
        });
    };
    switch (m_photos.start(*customer, check)) {
    case PhotoPool::Admission::Queued:
        return;
    case PhotoPool::Admission::Full:
        return responder->send(HttpServer::busy());
    case PhotoPool::Admission::OneAlready: {
        HttpReply reply = errorReply(
            429, u"Ya estamos revisando un cambio de tu perfil. Espera a que termine."_s);
        reply.headers.append({QByteArray("Retry-After"), QByteArray("2")});
        return responder->send(std::move(reply));
    }
    }
}

std::variant<HttpReply, ApiService::CheckedProfile>
ApiService::checkProfile(const HttpRequest &request, qint64 customer)
{
    auto body = JsonRecord::decode<PerfilRequest>(request.body);
    if (!body)
        return malformed();
    // The session is looked at again when the change is written.
    if (body->user_id != customer)
        return errorReply(403, notYours);
    if (const QString email = body->email.trimmed(); !email.isEmpty() && !plausibleEmail(email))
        return errorReply(422, u"El correo electrónico no es válido"_s);
    // The app's profile has no password box and always sends it empty. A password given here
    // could come from anyone holding a copied session cookie, so it is changed only through a
    // reset link, which goes to the customer's own mailbox.
    if (!body->password.trimmed().isEmpty())
        return errorReply(422,
                          u"La contraseña no se cambia desde el perfil. Cierra la sesión y usa "
                          "«¿Olvidaste tu contraseña?» para recibir un enlace en tu correo."_s);
    QByteArray photo;
    if (!body->avatar_base64.isEmpty()) {
        // Too long a text is too big a photo, told before it is decoded.
        if (body->avatar_base64.size() > (maxPhotoBytes + 2) / 3 * 4)
            return errorReply(413, u"La foto es demasiado grande"_s);
        const auto decoded = QByteArray::fromBase64Encoding(
            body->avatar_base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return errorReply(422, u"La foto no es válida"_s);
        if (decoded.decoded.size() > maxPhotoBytes)
            return errorReply(413, u"La foto es demasiado grande"_s);
        if (!PhotoCheck::headerAcceptable(decoded.decoded) || !m_config.photoCheck(decoded.decoded))
            return errorReply(422, u"La foto no es una imagen válida o es demasiado grande"_s);
        photo = decoded.decoded;
        body->avatar_base64.clear();
    }
    return CheckedProfile{std::move(*body), photo};
}

void ApiService::saveProfile(const HttpRequest &request, const Responder &responder,
                             const PerfilRequest &body, const QByteArray &photo)
{
    if (auto refusal = refuseUnlessOwner(request, body.user_id))
        return responder->send(std::move(*refusal));
    // An empty field leaves the stored value as it is. A new e-mail waits for the approval of
    // the current address and the confirmation of the new one: a copied session cookie is not
    // enough to take the account.
    ServiceDatabase::ProfileChange change;
    QString newEmail;
    if (const QString nombre = body.nombre.trimmed(); !nombre.isEmpty())
        change.nombre = nombre;
    if (const QString email = body.email.trimmed(); !email.isEmpty()) {
        const auto owner = db().customerByEmail(email);
        if (owner.failed())
            return responder->send(storeUnavailable());
        if (owner && owner->id != body.user_id)
            return responder->send(errorReply(409, u"Ese correo ya está registrado"_s));
        if (!owner)
            newEmail = email;
    }
    if (!photo.isEmpty())
        change.avatar = photo;
    if (!newEmail.isEmpty()) {
        const auto customer = db().customerById(body.user_id);
        if (customer.failed())
            return responder->send(storeUnavailable());
        if (!customer || !requestEmailChange(*customer, newEmail))
            return responder->send(internalError());
    }
    applyProfile(responder, body.user_id, change);
}

void ApiService::applyProfile(const Responder &responder, qint64 userId,
                              const ServiceDatabase::ProfileChange &change)
{
    switch (db().updateProfile(userId, change)) {
    case ServiceDatabase::Outcome::Ok:
        return responder->send(successReply(u"Perfil actualizado"_s));
    case ServiceDatabase::Outcome::Conflict:
        return responder->send(errorReply(409, u"Ese correo ya está registrado"_s));
    default:
        return responder->send(storeUnavailable());
    }
}
