#include "api/DashboardStream.h"

#include "api/DashboardJson.h"
#include "store/ThreadDatabases.h"

#include <algorithm>
#include <cstring>

DashboardStream::DashboardStream(ThreadDatabases &databases, qint64 customerId, QByteArray start,
                                 Position position)
    : m_databases(databases)
    , m_customerId(customerId)
    , m_pending(std::move(start))
    , m_position(std::move(position))
{
    m_pending.reserve(pageBytes);
}

bool DashboardStream::appendQuotes(ServiceDatabase &database, qint64 customerId, QByteArray &out,
                                   Position &position)
{
    const auto visit
        = [&](QByteArrayView origen, QByteArrayView descripcion, QByteArrayView estado) {
              DashboardJson::appendQuote(out, origen, descripcion, estado, !position.quoteWritten);
              position.quoteWritten = true;
              return out.size() < pageBytes;
          };
    while (!position.quotes.done && out.size() < pageBytes) {
        if (database.visitQuotesPage(customerId, &position.quotes, quotePageSize, visit) < 0)
            return false;
    }
    if (position.quotes.done)
        DashboardJson::endQuotes(out);
    return true;
}

void DashboardStream::appendPackage(QByteArray &out, const ServiceDatabase::PackageRow &row,
                                    bool first)
{
    if (row.encoded)
        DashboardJson::appendPackageLiterals(out, row.tracking, row.descripcion, row.estado,
                                             row.fecha, first);
    else
        DashboardJson::appendPackage(out, row.tracking, row.descripcion, row.estado, row.fecha,
                                     first);
}

bool DashboardStream::readPage()
{
    ServiceDatabase &database = m_databases.local();
    if (!m_position.quotes.done)
        return appendQuotes(database, m_customerId, m_pending, m_position);
    const int count
        = database.visitPackagesPage(m_customerId, &m_position.packages, pageSize,
                                     [this](const ServiceDatabase::PackageRow &row) {
                                         appendPackage(m_pending, row, !m_position.packageWritten);
                                         m_position.packageWritten = true;
                                     });
    if (count < 0)
        return false;
    if (count < pageSize) {
        DashboardJson::end(m_pending);
        m_complete = true;
    }
    return true;
}

qsizetype DashboardStream::read(char *buffer, qsizetype max)
{
    qsizetype written = 0;
    while (written < max) {
        if (m_offset == m_pending.size()) {
            if (m_complete)
                break;
            // The page's buffer is reused: its capacity stays.
            m_pending.resize(0);
            m_offset = 0;
            if (!readPage())
                return -1;
            continue;
        }
        const qsizetype count = std::min(max - written, m_pending.size() - m_offset);
        std::memcpy(buffer + written, m_pending.constData() + m_offset, std::size_t(count));
        written += count;
        m_offset += count;
    }
    return written;
}
