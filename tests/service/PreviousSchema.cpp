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

// Undoes a step that made a table kept by the triggers "<trigger>_alta", "_baja" and
// "_cambio" on paquetes: on PostgreSQL through their one function.
bool undoKeptTable(QSqlDatabase &db, bool postgres, int step, const QString &table,
                   const QString &trigger, const QString &function, QString *error)
{
    return run(db,
               postgres
                   ? QStringList{u"DROP TABLE "_s + table,
                                 u"DROP FUNCTION %1() CASCADE"_s.arg(function),
                                 u"DELETE FROM migraciones WHERE version = %1"_s.arg(step)}
                   : QStringList{u"DROP TRIGGER %1_alta"_s.arg(trigger),
                                 u"DROP TRIGGER %1_baja"_s.arg(trigger),
                                 u"DROP TRIGGER %1_cambio"_s.arg(trigger), u"DROP TABLE "_s + table,
                                 u"PRAGMA user_version = %1"_s.arg(step - 1)},
               error);
}

} // namespace

bool PreviousSchema::undoPackageMonths(QSqlDatabase &db, bool postgres, QString *error)
{
    return undoKeptTable(db, postgres, 12, u"paquetes_meses"_s, u"paquetes_mes"_s,
                         u"paquetes_por_mes"_s, error);
}

bool PreviousSchema::undoPackageCounts(QSqlDatabase &db, bool postgres, QString *error)
{
    return undoPackageMonths(db, postgres, error)
           && undoKeptTable(db, postgres, 11, u"paquetes_cuentas"_s, u"paquetes_cuenta"_s,
                            u"paquetes_contar"_s, error);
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
