// The rest of a big dashboard reply, read from the database a page at a time as the client
// takes the text: the quotes that are left, then the packages. A page of packages is at most
// pageSize of them; a page of quotes stops at pageBytes of text (old quotes may be long), so a
// reply of any size holds about one page in memory. It runs on the thread that serves the
// connection, with that thread's database connection.
#pragma once

#include "http/HttpBodySource.h"
#include "store/ServiceDatabase.h"

#include <QByteArray>

class ThreadDatabases;

class DashboardStream : public HttpBodySource
{
public:
    static constexpr int pageSize = 500;
    static constexpr int quotePageSize = 64;
    static constexpr qsizetype pageBytes = 256 * 1024;

    // Where the text so far ends: after the quotes up to quotes, and once they are done,
    // after the packages up to packages. written* tell whether a list has any item yet.
    struct Position
    {
        ServiceDatabase::QuoteCursor quotes;
        bool quoteWritten = false;
        ServiceDatabase::PackageCursor packages;
        bool packageWritten = false;
    };

    DashboardStream(ThreadDatabases &databases, qint64 customerId, QByteArray start,
                    Position position);

    qsizetype read(char *buffer, qsizetype max) override;

    // Appends one package as the store lists it: its literals as they are, or its fields
    // encoded when it comes without.
    static void appendPackage(QByteArray &out, const ServiceDatabase::PackageRow &row, bool first);

    // Appends quotes past the cursor to out until they are done or out holds pageBytes;
    // then, once they are done, the end of their list. False when the store failed.
    static bool appendQuotes(ServiceDatabase &database, qint64 customerId, QByteArray &out,
                             Position &position);

private:
    bool readPage();

    ThreadDatabases &m_databases;
    qint64 m_customerId;
    QByteArray m_pending;
    qsizetype m_offset = 0;
    Position m_position;
    bool m_complete = false;
};
