#include "store/PostgresPipeline.h"

#include <libpq-fe.h>

#include <QtEndian>

#include <type_traits>

template <typename Number>
PostgresPipeline::Values &PostgresPipeline::Values::number(Number value)
{
    Q_ASSERT(m_count < capacity);
    qToBigEndian(value, m_numbers[m_count].data());
    m_views[m_count] = nullptr;
    m_lengths[m_count++] = int(sizeof(Number));
    return *this;
}

PostgresPipeline::Values &PostgresPipeline::Values::int8(qint64 value)
{
    return number(value);
}

PostgresPipeline::Values &PostgresPipeline::Values::int4(qint32 value)
{
    return number(value);
}

PostgresPipeline::Values &PostgresPipeline::Values::bytes(QByteArrayView value)
{
    Q_ASSERT(m_count < capacity);
    // An empty value is still a value, not NULL.
    m_views[m_count] = value.data() ? value.data() : "";
    m_lengths[m_count++] = int(value.size());
    return *this;
}

void PostgresPipeline::Rows::Clear::operator()(pg_result *result) const
{
    PQclear(result);
}

int PostgresPipeline::Rows::count() const
{
    return PQntuples(m_result.get());
}

bool PostgresPipeline::Rows::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column);
}

QByteArrayView PostgresPipeline::Rows::bytes(int row, int column) const
{
    return {PQgetvalue(m_result.get(), row, column),
            qsizetype(PQgetlength(m_result.get(), row, column))};
}

qint64 PostgresPipeline::Rows::int8(int row, int column) const
{
    // A NULL, or a column of another type, reads as 0 rather than past its bytes.
    if (PQgetlength(m_result.get(), row, column) != 8)
        return 0;
    return qFromBigEndian<qint64>(PQgetvalue(m_result.get(), row, column));
}

bool PostgresPipeline::send(pg_conn *connection, const Use &use)
{
    static constexpr std::array<int, Values::capacity> binary{1, 1, 1, 1};
    std::array<const char *, Values::capacity> data{};
    for (int i = 0; i < use.values.m_count; ++i)
        data[i] = use.values.data(i);
    return PQsendQueryPrepared(connection, use.statement.name, use.values.m_count, data.data(),
                               use.values.m_lengths.data(), binary.data(), 1);
}

bool PostgresPipeline::succeeded(const Rows &rows)
{
    const ExecStatusType status = PQresultStatus(rows.m_result.get());
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

void PostgresPipeline::reset()
{
    m_connection = nullptr;
    m_prepared.clear();
}

void PostgresPipeline::drain(pg_conn *connection)
{
    // Each statement's results end in a null; the pipeline's end is its sync. A connection
    // that broke owes nothing more.
    while (PQpipelineStatus(connection) != PQ_PIPELINE_OFF) {
        if (PQstatus(connection) == CONNECTION_BAD)
            return;
        PGresult *result = PQgetResult(connection);
        if (!result) {
            if (PQexitPipelineMode(connection))
                return;
            continue;
        }
        const bool synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (synced && PQexitPipelineMode(connection))
            return;
    }
}

std::optional<std::vector<PostgresPipeline::Rows>>
PostgresPipeline::run(pg_conn *connection, std::initializer_list<Use> uses)
{
    if (!connection || PQstatus(connection) != CONNECTION_OK)
        return std::nullopt;
    // Qt's driver leaves the end of its last statement's results unread until its next
    // statement; a statement of the driver's still being read has its rest dropped here, as the
    // driver's own next statement would.
    while (PGresult *left = PQgetResult(connection))
        PQclear(left);
    if (connection != m_connection) {
        m_prepared.clear();
        m_connection = connection;
    }
    // Qt's driver may have left libpq set to hand the next rows over one at a time (its last
    // statement's setting, which lasts until libpq starts another). A statement sent outside
    // pipeline mode starts afresh; in pipeline mode the first one takes the setting, unless a
    // Prepare or a sync goes first.
    const Use &first = *uses.begin();
    if (uses.size() == 1 && m_prepared.contains(std::string_view(first.statement.name))) {
        Rows result;
        if (send(connection, first)) {
            result.m_result.reset(PQgetResult(connection));
            if (result.m_result && PQgetResult(connection) != nullptr)
                result.m_result.reset();
        }
        while (PGresult *left = PQgetResult(connection))
            PQclear(left);
        if (!result.m_result || !succeeded(result))
            return std::nullopt;
        std::vector<Rows> rows;
        rows.push_back(std::move(result));
        return rows;
    }
    if (!PQenterPipelineMode(connection))
        return std::nullopt;
    const bool syncFirst = m_prepared.contains(std::string_view(first.statement.name));
    bool sent = !syncFirst || PQpipelineSync(connection);
    // What the server answers, in order: a Prepare's result where one is sent, then each
    // statement's rows.
    std::vector<std::string_view> preparing;
    for (const Use &use : uses) {
        const Statement &statement = use.statement;
        Q_ASSERT(int(statement.types.size()) == use.values.m_count);
        const std::string_view name(statement.name);
        if (!m_prepared.contains(name)) {
            static_assert(std::is_same_v<Type, Oid>);
            sent = sent
                   && PQsendPrepare(connection, statement.name, statement.sql,
                                    int(statement.types.size()), statement.types.data());
            preparing.push_back(name);
        } else {
            preparing.push_back({});
        }
        sent = sent && send(connection, use);
    }
    sent = sent && PQpipelineSync(connection);
    std::vector<Rows> rows;
    rows.reserve(uses.size());
    bool ok = sent;
    if (ok && syncFirst) {
        const std::unique_ptr<pg_result, Rows::Clear> synced(PQgetResult(connection));
        ok = synced && PQresultStatus(synced.get()) == PGRES_PIPELINE_SYNC;
    }
    for (std::size_t i = 0; ok && i < uses.size(); ++i) {
        for (int part = preparing[i].empty() ? 1 : 0; ok && part < 2; ++part) {
            Rows result;
            result.m_result.reset(PQgetResult(connection));
            // Every statement's results end in a null.
            ok = result.m_result && PQgetResult(connection) == nullptr;
            if (!ok)
                break;
            const ExecStatusType status = PQresultStatus(result.m_result.get());
            if (part == 0) {
                ok = status == PGRES_COMMAND_OK;
                if (ok)
                    m_prepared.insert(preparing[i]);
            } else {
                ok = succeeded(result);
                if (ok)
                    rows.push_back(std::move(result));
            }
        }
    }
    drain(connection);
    if (!ok || PQpipelineStatus(connection) != PQ_PIPELINE_OFF)
        return std::nullopt;
    return rows;
}
