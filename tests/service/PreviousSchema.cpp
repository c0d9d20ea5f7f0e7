#include "PreviousSchema.h"

#include "store/ServiceDatabase.h"

#include <QSqlQuery>
#include <QVariant>

using namespace Qt::Literals::StringLiterals;

namespace {

bool run(QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            *error = statement;
            return false;
        }
    }
    return true;
}

} // namespace

bool PreviousSchema::undoPackageMonths(QSqlDatabase &db, bool postgres, QString *error)
{
    return run(db,
               postgres
                   ? QStringList{u"DROP TABLE paquetes_meses"_s,
                                 u"DROP FUNCTION paquetes_por_mes() CASCADE"_s,
                                 u"DELETE FROM migraciones WHERE version = 12"_s}
                   : QStringList{u"DROP TRIGGER paquetes_mes_alta"_s,
                                 u"DROP TRIGGER paquetes_mes_baja"_s,
                                 u"DROP TRIGGER paquetes_mes_cambio"_s,
                                 u"DROP TABLE paquetes_meses"_s, u"PRAGMA user_version = 11"_s},
               error);
}

bool PreviousSchema::undoPackageCounts(QSqlDatabase &db, bool postgres, QString *error)
{
    if (!undoPackageMonths(db, postgres, error))
        return false;
    return run(db,
               postgres
                   ? QStringList{u"DROP TABLE paquetes_cuentas"_s,
                                 u"DROP FUNCTION paquetes_contar() CASCADE"_s,
                                 u"DELETE FROM migraciones WHERE version = 11"_s}
                   : QStringList{u"DROP TRIGGER paquetes_cuenta_alta"_s,
                                 u"DROP TRIGGER paquetes_cuenta_baja"_s,
                                 u"DROP TRIGGER paquetes_cuenta_cambio"_s,
                                 u"DROP TABLE paquetes_cuentas"_s, u"PRAGMA user_version = 10"_s},
               error);
}

bool PreviousSchema::undoPackageRecords(QSqlDatabase &db, bool postgres, QString *error)
{
    if (!undoPackageCounts(db, postgres, error))
        return false;
    const QString listing = postgres ? u"CREATE INDEX paquetes_lista ON paquetes(cliente_id, "
                                       "fecha_recibido, id) INCLUDE (tracking, descripcion, "
                                       "estado)"_s
                                     : u"CREATE INDEX paquetes_lista ON paquetes(cliente_id, "
                                       "fecha_recibido, id, tracking, descripcion, estado)"_s;
    return run(db,
               postgres ? QStringList{u"DROP INDEX paquetes_registros"_s, listing,
                                      u"ALTER TABLE paquetes DROP COLUMN registro"_s,
                                      u"DELETE FROM migraciones WHERE version = 10"_s}
                        : QStringList{u"DROP TRIGGER paquetes_registro_alta"_s,
                                      u"DROP TRIGGER paquetes_registro_cambio"_s,
                                      u"DROP INDEX paquetes_registros"_s, listing,
                                      u"ALTER TABLE paquetes DROP COLUMN registro"_s,
                                      u"PRAGMA user_version = 9"_s},
               error);
}

bool PreviousSchema::undoEmailKeys(QSqlDatabase &db, bool postgres, QString *error)
{
    if (!undoPackageRecords(db, postgres, error))
        return false;
    const QStringList statements
        = postgres ? QStringList{u"DROP INDEX clientes_email_clave"_s,
                                 u"ALTER TABLE clientes DROP COLUMN email_clave"_s,
                                 u"CREATE UNIQUE INDEX clientes_email ON clientes (lower(email))"_s,
                                 u"DELETE FROM migraciones WHERE version = 9"_s}
                   : QStringList{u"DROP INDEX clientes_email_clave"_s,
                                 u"ALTER TABLE clientes DROP COLUMN email_clave"_s,
                                 u"PRAGMA user_version = 8"_s};
    return run(db, statements, error);
}

QList<qint64> PreviousSchema::beforeEmailKeys(const QString &location, bool postgres,
                                              const QStringList &emails, QString *error)
{
    ServiceDatabase db;
    if (!db.open(location)) {
        *error = db.error();
        return {};
    }
    QList<qint64> ids;
    if (!undoEmailKeys(db.connection(), postgres, error))
        return {};
    {
        QSqlQuery query(db.connection());
        query.prepare(u"INSERT INTO clientes (nombre, email, password_hash, direccion, ciudad) "
                      "VALUES ('Cliente', ?, '$argon2id$stub', 'Calle 1', 'Panamá') "
                      "RETURNING id"_s);
        for (const QString &email : emails) {
            query.addBindValue(email);
            if (!query.exec() || !query.next()) {
                *error = u"could not add "_s + email;
                return {};
            }
            ids.append(query.value(0).toLongLong());
            query.finish();
        }
    }
    db.connection().close();
    return ids;
}
