#include "ServiceCli.h"

#include "api/ApiService.h"
#include "http/HttpServer.h"
#include "mail/MailMessage.h"
#include "mail/OutboxSender.h"
#include "security/PasswordHasher.h"
#include "store/DemoSeed.h"
#include "store/ServiceDatabase.h"
#include "store/ThreadDatabases.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Options = QHash<QString, QString>;

struct Command
{
    QLatin1StringView name;
    QStringList required;
    QStringList optional;
    int (*run)(const Options &);
};

void printOut(const QString &text)
{
    QTextStream out(stdout);
    out << text << Qt::endl;
}

void printErr(const QString &text)
{
    QTextStream err(stderr);
    err << text << Qt::endl;
}

int fail(const QString &message)
{
    printErr(u"tarnovela-service: "_s + message);
    return 1;
}

int usageError(const QString &message)
{
    printErr(u"tarnovela-service: "_s + message + u"\n\n"_s + ServiceCli::usage());
    return 2;
}

// A customer's text on one line of a listing: no control character of it reaches the
// terminal, and no tab or line break splits its columns.
QString oneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return line;
}

bool openDatabase(ServiceDatabase &db, const Options &options)
{
    if (db.open(options.value(u"db"_s)))
        return true;
    fail(db.error());
    return false;
}

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// "127.0.0.1:8080" or "[::1]:8080".
bool parseListen(const QString &text, QHostAddress *address, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    if (!ok || value > 65535 || !address->setAddress(host))
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

std::optional<HttpServer::Tls> loadTls(const QString &certPath, const QString &keyPath,
                                       QString *error)
{
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = u"no se pudo leer el certificado o la clave"_s;
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = keyFile.readAll();
    QSslKey key(keyPem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = u"el certificado o la clave no son PEM válidos"_s;
        return std::nullopt;
    }
    QByteArray chainPem;
    for (const QSslCertificate &certificate : chain)
        chainPem += certificate.toPem();
    return HttpServer::Tls{chainPem, key.toPem()};
}

// The service logs nothing: no message of Qt or of an image decoder can carry a request's
// data to a log.
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

int serve(const Options &options)
{
    qInstallMessageHandler(discardMessage);
    QHostAddress address;
    quint16 port = 0;
    if (!parseListen(options.value(u"listen"_s), &address, &port))
        return usageError(u"--listen espera HOST:PUERTO, por ejemplo 127.0.0.1:8080"_s);
    const bool tlsWanted = options.contains(u"tls-cert"_s) || options.contains(u"tls-key"_s);
    if (tlsWanted && !(options.contains(u"tls-cert"_s) && options.contains(u"tls-key"_s)))
        return usageError(u"--tls-cert y --tls-key van juntos"_s);
    std::optional<QUrl> publicUrl;
    if (options.contains(u"public-url"_s)) {
        publicUrl = QUrl(options.value(u"public-url"_s), QUrl::StrictMode);
        if (!publicUrl->isValid() || publicUrl->host().isEmpty()
            || (publicUrl->scheme() != u"https"_s && publicUrl->scheme() != u"http"_s)
            || !publicUrl->path().endsWith(u'/') || publicUrl->hasQuery()
            || publicUrl->hasFragment() || !publicUrl->userInfo().isEmpty()) {
            return usageError(
                u"--public-url espera una URL http o https terminada en /, por ejemplo "
                "https://api.tarnovela.com/"_s);
        }
    }
    std::optional<QHostAddress> trustedProxy;
    if (options.contains(u"trusted-proxy"_s)) {
        trustedProxy = QHostAddress(options.value(u"trusted-proxy"_s));
        if (trustedProxy->isNull())
            return usageError(u"--trusted-proxy espera una dirección IP"_s);
    }
    int requestsPerAddress = ServiceConfig().requestsPerAddress;
    int connectionsPerAddress = HttpServer::Limits().connectionsPerAddress;
    for (const auto &[name, value] :
         {std::pair{u"requests-per-address"_s, &requestsPerAddress},
          std::pair{u"connections-per-address"_s, &connectionsPerAddress}}) {
        if (!options.contains(name))
            continue;
        bool ok = false;
        *value = options.value(name).toInt(&ok);
        if (!ok || *value < 1)
            return usageError(u"--"_s + name + u" espera un número entero positivo"_s);
    }
    std::optional<SmtpSettings> smtp;
    if (options.contains(u"smtp"_s)) {
        smtp.emplace();
        smtp->relay = QUrl(options.value(u"smtp"_s), QUrl::StrictMode);
        if (const std::optional<QString> problem = SmtpSettings::check(smtp->relay))
            return usageError(*problem);
        smtp->from = options.value(u"mail-from"_s).trimmed();
        if (!MailMessage::headerSafeAddress(smtp->from))
            return usageError(u"--smtp necesita --mail-from DIRECCIÓN, por ejemplo "
                              "no-responder@tarnovela.com"_s);
        smtp->caFile = options.value(u"smtp-ca"_s);
        if (options.contains(u"smtp-credentials"_s)) {
            QString error;
            if (!smtp->readCredentials(options.value(u"smtp-credentials"_s), &error))
                return fail(error);
        }
    } else if (options.contains(u"mail-from"_s) || options.contains(u"smtp-credentials"_s)
               || options.contains(u"smtp-ca"_s)) {
        return usageError(u"--mail-from, --smtp-credentials y --smtp-ca van con --smtp"_s);
    }
    std::optional<HttpServer::Tls> tls;
    if (tlsWanted) {
        QString error;
        tls = loadTls(options.value(u"tls-cert"_s), options.value(u"tls-key"_s), &error);
        if (!tls)
            return fail(error);
    }

    // Opening it here first brings the schema up to date before any request thread opens its
    // own connection.
    ThreadDatabases::configureLibrary();
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    ThreadDatabases databases(options.value(u"db"_s));
    // Every connection costs a descriptor: allow as many as the system lets this process have.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::signal(SIGPIPE, SIG_IGN);
    ServiceConfig config;
    config.secureCookies = tls.has_value() || (publicUrl && publicUrl->scheme() == u"https"_s);
    config.trustedProxy = trustedProxy;
    config.requestsPerAddress = requestsPerAddress;
    std::unique_ptr<OutboxSender> sender;
    if (smtp) {
        sender = std::make_unique<OutboxSender>(options.value(u"db"_s), *smtp, config);
        config.mailQueued = [mailer = sender.get()] {
            mailer->wake();
        };
    }
    ApiService api(databases, config);
    HttpServer::Limits limits;
    limits.trustedProxy = trustedProxy;
    limits.connectionsPerAddress = connectionsPerAddress;
    HttpServer listener(
        [&api](const HttpRequest &request, HttpResponder responder) {
            api.handle(request, std::move(responder));
        },
        &ApiService::bodyLimit, limits);
    listener.setHeadCheck([&api](const HttpRequest &request) { return api.checkHead(request); });
    if (!listener.listen(address, port, tls))
        return fail(u"no se pudo escuchar en "_s + options.value(u"listen"_s));

    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    const QString origin = host + u':' + QString::number(listener.port());
    // Reset links point at the public URL, or at the service itself: never at a Host header a
    // caller chose.
    api.setPublicBaseUrl(publicUrl ? publicUrl->toString()
                                   : (tls ? u"https://"_s : u"http://"_s) + origin + u'/');

    if (::pipe(signalPipe) != 0)
        return fail(u"no se pudo preparar la señal de parada"_s);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    if (sender) {
        QString error;
        if (!sender->start(&error))
            return fail(error);
    }
    std::fputs(qPrintable(u"listening on "_s + origin + u'\n'), stdout);
    std::fputs(qPrintable(sender ? u"correo: se envía por "_s + smtp->relay.host() + u':'
                                       + QString::number(smtp->relay.port(
                                           smtp->relay.scheme() == u"smtps"_s ? 465 : 25))
                                       + u" como "_s + smtp->from + u'\n'
                                 : u"correo: NO se envía (falta --smtp); los correos esperan en "
                                   "la bandeja de salida (tarnovela-service outbox)\n"_s),
               stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int seedDemo(const Options &options)
{
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    const ServiceConfig config;
    const PasswordHasher hasher(config.pwhashOps, config.pwhashMem);
    QString summary;
    if (!DemoSeed::seed(db, hasher, &summary))
        return fail(u"no se pudieron crear los datos de demostración"_s);
    printOut(summary);
    return 0;
}

int receivePackage(const Options &options)
{
    const QString fecha = options.value(u"fecha"_s, QDate::currentDate().toString(Qt::ISODate));
    if (!QDate::fromString(fecha, u"yyyy-MM-dd"_s).isValid())
        return usageError(u"--fecha espera una fecha AAAA-MM-DD"_s);
    const QString tracking = options.value(u"tracking"_s).trimmed();
    const QString estado = options.value(u"estado"_s, u"recibido"_s).trimmed();
    if (tracking.isEmpty() || estado.isEmpty())
        return usageError(u"--tracking y --estado no pueden estar vacíos"_s);
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    bool prealerted = false;
    switch (db.receivePackage(options.value(u"email"_s).trimmed(), tracking,
                              options.value(u"descripcion"_s).trimmed(), estado, fecha,
                              &prealerted)) {
    case ServiceDatabase::Outcome::Ok:
        printOut(u"Paquete "_s + tracking + u" registrado"_s
                 + (prealerted ? u", con la prealerta del cliente"_s : QString()));
        return 0;
    case ServiceDatabase::Outcome::NotFound:
        return fail(u"no hay ningún cliente con ese correo"_s);
    case ServiceDatabase::Outcome::Conflict:
        return fail(u"ya existe un paquete con ese número de rastreo"_s);
    default:
        return fail(u"no se pudo guardar el paquete"_s);
    }
}

int setPackageState(const Options &options)
{
    const QString estado = options.value(u"estado"_s).trimmed();
    if (estado.isEmpty())
        return usageError(u"--estado no puede estar vacío"_s);
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    switch (db.setPackageState(options.value(u"tracking"_s).trimmed(), estado)) {
    case ServiceDatabase::Outcome::Ok:
        printOut(u"Estado del paquete actualizado"_s);
        return 0;
    case ServiceDatabase::Outcome::NotFound:
        return fail(u"no hay ningún paquete con ese número de rastreo"_s);
    default:
        return fail(u"no se pudo actualizar el paquete"_s);
    }
}

int setQuoteState(const Options &options)
{
    bool ok = false;
    const qint64 id = options.value(u"quote-id"_s).toLongLong(&ok);
    const QString estado = options.value(u"estado"_s).trimmed();
    if (!ok || id <= 0)
        return usageError(u"--quote-id espera un número"_s);
    if (estado.isEmpty())
        return usageError(u"--estado no puede estar vacío"_s);
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    switch (db.setQuoteState(id, estado)) {
    case ServiceDatabase::Outcome::Ok:
        printOut(u"Estado de la cotización actualizado"_s);
        return 0;
    case ServiceDatabase::Outcome::NotFound:
        return fail(u"no hay ninguna cotización con ese número"_s);
    default:
        return fail(u"no se pudo actualizar la cotización"_s);
    }
}

int outbox(const Options &options)
{
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    bool ok = false;
    const QList<ServiceDatabase::Mail> mails = db.outbox(&ok);
    if (!ok)
        return fail(u"no se pudo leer la bandeja de salida"_s);
    QTextStream out(stdout);
    for (const ServiceDatabase::Mail &mail : mails) {
        // The body keeps its lines; what a customer typed into it reaches no terminal as a
        // control sequence.
        QStringList lines = mail.body.split(u'\n');
        for (QString &line : lines)
            line = oneLine(line);
        out << "Para: " << oneLine(mail.recipient) << '\n'
            << "Asunto: " << oneLine(mail.subject) << '\n'
            << "Fecha: " << mail.created << " UTC\n\n"
            << lines.join(u'\n') << "\n----\n";
    }
    out.flush();
    return 0;
}

int listQuotes(const Options &options)
{
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    bool ok = false;
    const QList<ServiceDatabase::QuoteEntry> quotes = db.allQuotes(&ok);
    if (!ok)
        return fail(u"no se pudieron leer las cotizaciones"_s);
    QTextStream out(stdout);
    for (const ServiceDatabase::QuoteEntry &quote : quotes) {
        out << quote.id << '\t' << oneLine(quote.email) << '\t' << oneLine(quote.tipo) << '\t'
            << oneLine(quote.estado) << '\t' << oneLine(quote.descripcion) << '\n';
    }
    out.flush();
    return 0;
}

int listPrealerts(const Options &options)
{
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    bool ok = false;
    const QList<ServiceDatabase::PrealertEntry> prealerts = db.allPrealerts(&ok);
    if (!ok)
        return fail(u"no se pudieron leer las prealertas"_s);
    QTextStream out(stdout);
    for (const ServiceDatabase::PrealertEntry &entry : prealerts) {
        const QString factura = entry.facturaNombre.isEmpty()
                                    ? u"sin factura"_s
                                    : oneLine(entry.facturaNombre) + u" ("_s + entry.facturaTipo
                                          + u", "_s + QString::number(entry.facturaBytes)
                                          + u" bytes)"_s;
        out << entry.id << '\t' << oneLine(entry.email) << '\t' << oneLine(entry.tracking) << '\t'
            << (entry.recibido ? "recibido" : "pendiente") << '\t'
            << QDateTime::fromSecsSinceEpoch(entry.creado, Qt::UTC).toString(Qt::ISODate) << '\t'
            << oneLine(entry.tienda) << '\t' << QString::number(entry.valor, 'f', 2) << '\t'
            << factura << '\t' << oneLine(entry.descripcion) << '\n';
    }
    out.flush();
    return 0;
}

int showInvoice(const Options &options)
{
    bool ok = false;
    const qint64 id = options.value(u"prealert-id"_s).toLongLong(&ok);
    if (!ok || id <= 0)
        return usageError(u"--prealert-id espera un número"_s);
    ServiceDatabase db;
    if (!openDatabase(db, options))
        return 1;
    ServiceDatabase::StoredInvoice stored;
    switch (db.invoice(id, &stored)) {
    case ServiceDatabase::Outcome::Ok:
        break;
    case ServiceDatabase::Outcome::NotFound:
        return fail(u"esa prealerta no existe o no tiene factura"_s);
    default:
        return fail(u"no se pudo leer la factura"_s);
    }
    const QByteArray digest
        = QCryptographicHash::hash(stored.factura.contenido, QCryptographicHash::Sha256);
    if (digest != stored.sha256)
        return fail(u"la factura guardada no coincide con su huella SHA-256"_s);
    if (options.contains(u"out"_s)) {
        // The courier names the file; the customer's file name is only shown.
        QFile file(options.value(u"out"_s));
        // Created readable by the courier alone from the start, never over another file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            || file.write(stored.factura.contenido) != stored.factura.contenido.size()
            || !file.flush()) {
            if (file.isOpen())
                file.remove();
            return fail(u"no se pudo escribir "_s + options.value(u"out"_s) + u" (¿ya existe?)"_s);
        }
    }
    QTextStream out(stdout);
    out << "Prealerta: " << id << '\n'
        << "Cliente: " << oneLine(stored.email) << '\n'
        << "Rastreo: " << oneLine(stored.tracking) << '\n'
        << "Archivo: " << oneLine(stored.factura.nombre) << '\n'
        << "Tipo: " << stored.factura.tipo << '\n'
        << "Tamaño: " << stored.factura.contenido.size() << " bytes\n"
        << "SHA-256: " << digest.toHex() << '\n';
    if (options.contains(u"out"_s))
        out << "Guardada en: " << options.value(u"out"_s) << '\n';
    out.flush();
    return 0;
}

const QList<Command> &commands()
{
    static const QList<Command> list = {
        {"serve"_L1,
         {u"listen"_s, u"db"_s},
         {u"tls-cert"_s, u"tls-key"_s, u"public-url"_s, u"trusted-proxy"_s,
          u"requests-per-address"_s, u"connections-per-address"_s, u"smtp"_s, u"mail-from"_s,
          u"smtp-credentials"_s, u"smtp-ca"_s},
         &serve},
        {"seed-demo"_L1, {u"db"_s}, {}, &seedDemo},
        {"receive-package"_L1,
         {u"db"_s, u"email"_s, u"tracking"_s, u"descripcion"_s},
         {u"estado"_s, u"fecha"_s},
         &receivePackage},
        {"set-package-state"_L1, {u"db"_s, u"tracking"_s, u"estado"_s}, {}, &setPackageState},
        {"set-quote-state"_L1, {u"db"_s, u"quote-id"_s, u"estado"_s}, {}, &setQuoteState},
        {"list-quotes"_L1, {u"db"_s}, {}, &listQuotes},
        {"list-prealerts"_L1, {u"db"_s}, {}, &listPrealerts},
        {"show-invoice"_L1, {u"db"_s, u"prealert-id"_s}, {u"out"_s}, &showInvoice},
        {"outbox"_L1, {u"db"_s}, {}, &outbox},
    };
    return list;
}

} // namespace

QString ServiceCli::usage()
{
    return uR"(Uso: tarnovela-service ORDEN [OPCIONES]

Órdenes:
  serve --listen HOST:PUERTO --db ARCHIVO [--tls-cert ARCHIVO --tls-key ARCHIVO]
        [--public-url URL] [--trusted-proxy DIRECCIÓN] [--requests-per-address N]
        [--connections-per-address N]
        [--smtp smtp://SERVIDOR:PUERTO|smtps://SERVIDOR:PUERTO --mail-from DIRECCIÓN
         [--smtp-credentials ARCHIVO] [--smtp-ca ARCHIVO]]
      Atiende la API. Con PUERTO 0 elige un puerto libre. La primera línea de la salida
      es "listening on HOST:PUERTO". Con --tls-cert y --tls-key (PEM) habla HTTPS.
      Detrás de un proxy: --public-url es la dirección por la que llegan los clientes
      (los enlaces de los correos la usan, y con https las cookies llevan Secure);
      --trusted-proxy es la dirección del proxy, el único cuyo X-Forwarded-For se cree.
      --requests-per-address N: registros y pedidos de recuperación por hora desde una
      misma dirección (20 si falta).
      --connections-per-address N: conexiones abiertas a la vez desde una misma dirección
      (32 si falta; las del proxy de confianza solo cuentan en el total).
      --smtp: el servidor de correo por el que salen los correos de la bandeja de salida,
      con remitente --mail-from. smtp:// exige STARTTLS salvo en una dirección local;
      smtps:// usa TLS desde el inicio; el certificado siempre se verifica (contra
      --smtp-ca si se da). --smtp-credentials: archivo (chmod 600) con el usuario en la
      primera línea y la contraseña en la segunda. Sin --smtp no se envía correo.
      Se detiene con SIGINT o SIGTERM.
  seed-demo --db ARCHIVO
      Crea el cliente de demostración demo@tarnovela.com (contraseña Demo-2026) con
      paquetes y cotizaciones. Repetirlo no cambia nada.
  receive-package --db ARCHIVO --email CORREO --tracking NÚMERO --descripcion TEXTO
                  [--estado ESTADO] [--fecha AAAA-MM-DD]
      Registra un paquete recibido en bodega (estado "recibido" y fecha de hoy si faltan)
      y lo anota en su historial; si el cliente lo había prealertado, une la prealerta
      (y su factura) al paquete.
  set-package-state --db ARCHIVO --tracking NÚMERO --estado ESTADO
      Cambia el estado de un paquete ("en tránsito", "en aduana", "entregado", ...) y
      anota el cambio, con su hora, en el historial del paquete.
  set-quote-state --db ARCHIVO --quote-id N --estado ESTADO
      Cambia el estado de una cotización o importación de vehículo y anota el cambio.
  list-quotes --db ARCHIVO
      Lista las cotizaciones: número, correo del cliente, tipo, estado y descripción,
      separados por tabuladores.
  list-prealerts --db ARCHIVO
      Lista las prealertas: número, correo del cliente, rastreo, estado ("pendiente" o
      "recibido"), fecha, tienda, valor declarado, factura y descripción, separados por
      tabuladores.
  show-invoice --db ARCHIVO --prealert-id N [--out ARCHIVO]
      Muestra la factura de una prealerta (nombre, tipo, tamaño y huella SHA-256) y, con
      --out, la guarda en ese archivo nuevo (no sobrescribe uno que exista).
  outbox --db ARCHIVO
      Muestra los correos pendientes de envío.
  help
      Muestra esta ayuda.

--db ARCHIVO es la ruta de una base de datos SQLite, o una dirección de PostgreSQL:
  postgresql://USUARIO@SERVIDOR:PUERTO/BASE[?PARÁMETRO=VALOR...]
Lo que la dirección no diga lo toma libpq de su entorno (PGHOST, PGUSER, PGPASSWORD...) y de
su archivo de contraseñas ~/.pgpass. Varias instancias de serve pueden compartir una base de
datos PostgreSQL.)"_s;
}

int ServiceCli::run(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return usageError(u"falta la orden"_s);
    const QString name = arguments.at(1);
    if (name == u"help"_s || name == u"--help"_s || name == u"-h"_s) {
        printOut(usage());
        return 0;
    }
    const auto command = std::find_if(commands().begin(), commands().end(),
                                      [&](const Command &c) { return c.name == name; });
    if (command == commands().end())
        return usageError(u"orden desconocida: "_s + name);

    Options options;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        QString flag = arguments.at(i);
        if (!flag.startsWith(u"--"_s))
            return usageError(u"argumento inesperado: "_s + flag);
        flag = flag.mid(2);
        QString value;
        if (const qsizetype equals = flag.indexOf(u'='); equals >= 0) {
            value = flag.mid(equals + 1);
            flag = flag.left(equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            return usageError(u"falta el valor de --"_s + flag);
        }
        if (!command->required.contains(flag) && !command->optional.contains(flag))
            return usageError(u"opción desconocida para "_s + name + u": --"_s + flag);
        if (options.contains(flag))
            return usageError(u"opción repetida: --"_s + flag);
        options.insert(flag, value);
    }
    for (const QString &flag : command->required) {
        if (!options.contains(flag))
            return usageError(u"falta --"_s + flag + u" para "_s + name);
    }
    return command->run(options);
}
