// The text of one outbox mail as it goes to the relay (RFC 5322 with MIME): Date, From, To, a
// Message-ID that stays the same on every attempt at the same mail, the subject as UTF-8
// encoded words, and the body as one text/plain UTF-8 part in base64, so that no line is too
// long and no byte of it can be read as a header or the end of the data.
#pragma once

#include "store/Store.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace MailMessage {

// Empty when the recipient or the sender is not an address that can be written into a header.
std::optional<QByteArray> compose(const StoreRecords::Mail &mail, const QString &from,
                                  const QDateTime &date);

// True for an address of the form local@domain with no white space, control character or
// angle bracket anywhere.
bool headerSafeAddress(const QString &address);

} // namespace MailMessage
