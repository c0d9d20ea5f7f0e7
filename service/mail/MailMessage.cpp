#include "mail/MailMessage.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// RFC 2047: each encoded word at most 75 characters, a UTF-8 sequence never split between two.
QByteArray encodedWords(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min<qsizetype>(start + 45, utf8.size());
        while (end < utf8.size() && end > start && (quint8(utf8.at(end)) & 0xC0) == 0x80)
            --end;
        words.append("=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=");
        start = end;
    }
    return words.join("\r\n ");
}

QByteArray wrappedBase64(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        out += encoded.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

bool MailMessage::headerSafeAddress(const QString &address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0 || at == address.size() - 1 || address.size() > 254)
        return false;
    return std::none_of(address.begin(), address.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c == u'<' || c == u'>'
               || c == u'"' || c == u'\\' || c == u',' || c == u';' || c == u':';
    });
}

std::optional<QByteArray> MailMessage::compose(const StoreRecords::Mail &mail, const QString &from,
                                               const QDateTime &date)
{
    if (!headerSafeAddress(mail.recipient) || !headerSafeAddress(from))
        return std::nullopt;
    const QString domain = from.mid(from.lastIndexOf(u'@') + 1);
    // The same mail keeps its Message-ID on every attempt, so a receiver can tell a repeat.
    const QByteArray tag
        = QCryptographicHash::hash(
              (QString::number(mail.id) + u'\n' + mail.created + u'\n' + mail.recipient).toUtf8(),
              QCryptographicHash::Sha256)
              .toHex()
              .left(24);
    QString body = mail.body;
    body.replace(u"\r\n"_s, u"\n"_s);
    body.replace(u'\n', u"\r\n"_s);
    const QByteArray dateText
        = QLocale::c().toString(date.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss '+0000'"_s).toLatin1();
    QByteArray text;
    text += "Date: " + dateText + "\r\n";
    text += "From: Tarnovela <" + from.toUtf8() + ">\r\n";
    text += "To: <" + mail.recipient.toUtf8() + ">\r\n";
    text += "Subject: " + encodedWords(mail.subject) + "\r\n";
    text += "Message-ID: <tnv." + QByteArray::number(mail.id) + '.' + tag + '@' + domain.toUtf8()
            + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "Auto-Submitted: auto-generated\r\n";
    text += "\r\n";
    text += wrappedBase64(body.toUtf8());
    return text;
}
