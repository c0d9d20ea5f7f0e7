#include "api/DashboardStream.h"

#include "api/DashboardJson.h"
#include "store/ThreadDatabases.h"

#include <algorithm>
#include <cstring>

DashboardStream::DashboardStream(ThreadDatabases &databases, qint64 customerId, QByteArray start,
                                 ServiceDatabase::PackageCursor cursor)
    : m_databases(databases)
    , m_customerId(customerId)
    , m_pending(std::move(start))
    , m_cursor(std::move(cursor))
{
    m_pending.reserve(256 * 1024);
}

bool DashboardStream::readPage()
{
    const int count = m_databases.local().visitPackagesPage(
        m_customerId, &m_cursor, pageSize,
        [this](QByteArrayView tracking, QByteArrayView descripcion, QByteArrayView estado,
               QByteArrayView fecha) {
            DashboardJson::appendPackage(m_pending, tracking, descripcion, estado, fecha, false);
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
