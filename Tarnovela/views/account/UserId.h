// The user id of a login or registration reply. The reply carries it as decimal text: an
// optional single leading "+" or "-" followed by one or more ASCII digits and nothing else, whose
// value fits a signed 64-bit integer. Any other text (empty, spaces, letters, out of range), and
// an absent id, give 0: nobody logged in.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace UserId {

qint64 fromText(QStringView text);
qint64 fromReply(const std::optional<QString> &id);

} // namespace UserId
