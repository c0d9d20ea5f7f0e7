// The rest of a big dashboard reply, read from the database a page of packages at a time as
// the client takes the text, so a reply of any size holds one page in memory. It runs on the
// thread that serves the connection, with that thread's database connection.
#pragma once

#include "http/HttpBodySource.h"
#include "store/ServiceDatabase.h"

#include <QByteArray>

class ThreadDatabases;

class DashboardStream : public HttpBodySource
{
public:
    static constexpr int pageSize = 500;

    // start is the text so far, ending after the packages up to the cursor.
    DashboardStream(ThreadDatabases &databases, qint64 customerId, QByteArray start,
                    ServiceDatabase::PackageCursor cursor);

    qsizetype read(char *buffer, qsizetype max) override;

private:
    bool readPage();

    ThreadDatabases &m_databases;
    qint64 m_customerId;
    QByteArray m_pending;
    qsizetype m_offset = 0;
    ServiceDatabase::PackageCursor m_cursor;
    bool m_complete = false;
};
