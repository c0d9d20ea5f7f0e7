#include "views/account/SignIn.h"

#include "core/SessionStore.h"

namespace SignIn {

Customer whoSignsIn(const QString &email)
{
    const QString stored = SessionStore::instance().userEmail().trimmed();
    return !stored.isEmpty() && stored.compare(email.trimmed(), Qt::CaseInsensitive) == 0
               ? Customer::Returning
               : Customer::New;
}

void writeSession(Customer customer, qint64 id, const QString &nombre, const QString &email)
{
    SessionStore &session = SessionStore::instance();
    if (customer == Customer::New && !session.userAvatar().isEmpty())
        session.setUserAvatar({});
    session.setUserId(id);
    session.setUserNombre(nombre);
    session.setUserEmail(email);
}

} // namespace SignIn
