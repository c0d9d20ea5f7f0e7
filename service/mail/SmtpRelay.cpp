#include "mail/SmtpRelay.h"

#include <QFile>
#include <QHostAddress>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<Upload *>(userData);
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

int progress(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *stop = static_cast<const std::atomic<bool> *>(userData);
    return stop && stop->load() ? 1 : 0;
}

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::optional<QString> SmtpSettings::check(const QUrl &relay)
{
    if (!relay.isValid() || (relay.scheme() != u"smtp"_s && relay.scheme() != u"smtps"_s)
        || relay.host().isEmpty() || !relay.userInfo().isEmpty()
        || (!relay.path().isEmpty() && relay.path() != u"/"_s) || relay.hasQuery()
        || relay.hasFragment())
        return u"--smtp espera smtp://SERVIDOR:PUERTO o smtps://SERVIDOR:PUERTO, sin usuario "
               "ni contraseña (van en --smtp-credentials)"_s;
    return std::nullopt;
}

bool SmtpSettings::isLoopback(const QUrl &relay)
{
    const QString host = relay.host();
    if (host == u"localhost"_s)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool SmtpSettings::readCredentials(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"no se pudo leer el archivo de credenciales SMTP"_s;
        return false;
    }
    if (file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther)) {
        *error = u"el archivo de credenciales SMTP no debe ser legible por otros usuarios "
                 "(chmod 600)"_s;
        return false;
    }
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    user = QString::fromUtf8(lines.value(0)).trimmed();
    password = QString::fromUtf8(lines.value(1));
    if (password.endsWith(u'\r'))
        password.chop(1);
    if (user.isEmpty()) {
        *error = u"el archivo de credenciales SMTP no tiene usuario en su primera línea"_s;
        return false;
    }
    return true;
}

SmtpRelay::SmtpRelay(SmtpSettings settings)
    : m_settings(std::move(settings))
{
    initialiseCurl();
}

bool SmtpRelay::send(const QString &recipient, const QByteArray &message,
                     const std::atomic<bool> *stop, QString *error) const
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   &curl_easy_cleanup);
    if (!curl) {
        *error = u"libcurl could not start"_s;
        return false;
    }
    CURL *handle = curl.get();
    const QByteArray url = m_settings.relay.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray from = '<' + m_settings.from.toUtf8() + '>';
    const QByteArray to = '<' + recipient.toUtf8() + '>';
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(m_settings.caFile);
    curl_slist *recipients = curl_slist_append(nullptr, to.constData());
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(
        recipients, &curl_slist_free_all);
    Upload upload{&message};
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // A relay elsewhere must speak TLS; one on this machine is trusted to see the mail.
    curl_easy_setopt(handle, CURLOPT_USE_SSL,
                     SmtpSettings::isLoopback(m_settings.relay) ? long(CURLUSESSL_TRY)
                                                                : long(CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(m_settings.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     long(std::min<qint64>(m_settings.timeout.count(), 20'000)));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, stop);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK)
        return true;
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    *error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
    if (code != 0)
        *error += u" (SMTP "_s + QString::number(code) + u')';
    return false;
}
