// What a successful login or registration writes to the session: the id, the name and the
// e-mail, in that order. The stored photo belongs to whoever used the app before; it is
// cleared first unless the same customer (the same e-mail, in any letter case) signs in again,
// so that one customer's photo is never shown to another. The dashboard fetches the new
// customer's own photo from the service.
#pragma once

#include <QString>

namespace SignIn {

enum class Customer { Returning, New };

// Whether the e-mail is the one stored by the last login or registration.
Customer whoSignsIn(const QString &email);

void writeSession(Customer customer, qint64 id, const QString &nombre, const QString &email);

} // namespace SignIn
