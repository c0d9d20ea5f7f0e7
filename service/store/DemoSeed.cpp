#include "store/DemoSeed.h"

#include "security/PasswordHasher.h"
#include "store/ServiceDatabase.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

bool DemoSeed::seed(ServiceDatabase &db, const PasswordHasher &hasher, QString *summary)
{
    Lookup<ServiceDatabase::Customer> customer = db.customerByEmail(email);
    if (customer.failed())
        return false;
    const bool existed = customer.has_value();
    if (!customer) {
        const auto hash = hasher.hash(password);
        if (!hash)
            return false;
        qint64 id = 0;
        if (db.createCustomer({u"Ana Demo Rodríguez"_s, email, *hash,
                               u"Calle 50, Edificio Global, Apto 12B"_s, u"Ciudad de Panamá"_s},
                              &id)
            != ServiceDatabase::Outcome::Ok)
            return false;
        customer = db.customerById(id);
        if (!customer)
            return false;
    }

    struct Package
    {
        QString tracking;
        QString descripcion;
        QString estado;
        int daysAgo;
    };
    const Package packages[] = {
        {u"1Z999AA10123456784"_s, u"Zapatos deportivos"_s, u"recibido"_s, 1},
        {u"9400111899223344556677"_s, u"Audífonos inalámbricos"_s, u"en tránsito"_s, 5},
        {u"TBA123456789000"_s, u"Libros (3)"_s, u"en aduana"_s, 9},
        {u"9261290100130435082738"_s, u"Repuestos de bicicleta"_s, u"listo para retirar"_s, 12},
        {u"1Z999AA10198765432"_s, u"Cargador de laptop"_s, u"entregado"_s, 21},
    };
    const QDate today = QDate::currentDate();
    for (const Package &package : packages) {
        const auto outcome
            = db.receivePackage(email, package.tracking, package.descripcion, package.estado,
                                today.addDays(-package.daysAgo).toString(Qt::ISODate));
        if (outcome != ServiceDatabase::Outcome::Ok
            && outcome != ServiceDatabase::Outcome::Conflict)
            return false;
    }

    bool ok = false;
    if (db.quotes(customer->id, &ok).isEmpty() && ok) {
        struct Seeded
        {
            ServiceDatabase::Quote quote;
            QString estado;
        };
        ServiceDatabase::Quote air{
            u"aereo"_s, u"Miami, USA"_s, u"Panamá"_s, 4.5, 120, u"Ropa y accesorios"_s, {}, {}, {}};
        ServiceDatabase::Quote sea{u"maritimo"_s,
                                   u"Miami, USA"_s,
                                   u"Panamá"_s,
                                   60,
                                   850,
                                   u"Muebles de jardín"_s,
                                   {},
                                   {},
                                   {}};
        ServiceDatabase::Quote car{u"auto"_s, u"Copart, Miami FL"_s, u"Panamá"_s,  0,        0,
                                   {},        u"Toyota"_s,           u"Corolla"_s, u"2019"_s};
        const Seeded quotes[]
            = {{car, u"en revisión"_s}, {sea, u"cotizada"_s}, {air, u"pendiente"_s}};
        for (const Seeded &seeded : quotes) {
            const auto id = db.addQuote(customer->id, seeded.quote);
            if (!id || db.setQuoteState(*id, seeded.estado) != ServiceDatabase::Outcome::Ok)
                return false;
        }
    } else if (!ok) {
        return false;
    }
    *summary = existed ? u"El cliente de demostración ya existía: "_s + email
                       : u"Cliente de demostración creado: "_s + email;
    return true;
}
