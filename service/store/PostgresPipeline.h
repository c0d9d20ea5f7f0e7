// Statements of the hot paths sent straight through libpq, on the connection that Qt's driver
// holds (one connection, one transaction state): one or several statements go in one round trip
// (libpq's pipeline mode), each is prepared once per connection (its first use sends the
// Prepare in the same round trip), values are bound and rows read in binary, and text columns
// are read as views of the result's own bytes, with no QVariant in between.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

class PostgresPipeline
{
public:
    // A statement's fixed text and the types of its parameters ($1, $2, ...). The name is
    // unique among the statements of the process and stays the same for its SQL.
    // libpq's Oid of each type.
    using Type = unsigned int;
    static constexpr Type int8Type = 20, int4Type = 23, textType = 25, byteaType = 17;
    struct Statement
    {
        const char *name;
        const char *sql;
        std::span<const Type> types;
    };

    // The values of one use of a statement, in the order of its parameters. Views must outlive
    // the run.
    class Values
    {
    public:
        Values &int8(qint64 value);
        Values &int4(qint32 value);
        // Text as UTF-8, or a bytea's bytes: both are sent as they are.
        Values &bytes(QByteArrayView value);

    private:
        friend class PostgresPipeline;
        template <typename Number>
        Values &number(Number value);
        static constexpr int capacity = 4;
        // The bytes each value is sent from: its own number here (null in m_views), or a view.
        // Pointers into m_numbers are only taken when it is sent, so a copy stays whole.
        const char *data(int i) const { return m_views[i] ? m_views[i] : m_numbers[i].data(); }
        int m_count = 0;
        std::array<std::array<char, 8>, capacity> m_numbers{};
        std::array<const char *, capacity> m_views{};
        std::array<int, capacity> m_lengths{};
    };

    // The rows of one statement, all columns in binary.
    class Rows
    {
    public:
        int count() const;
        bool isNull(int row, int column) const;
        // A text or bytea column's bytes, valid while these rows live.
        QByteArrayView bytes(int row, int column) const;
        qint64 int8(int row, int column) const;

    private:
        friend class PostgresPipeline;
        struct Clear
        {
            void operator()(pg_result *result) const;
        };
        std::unique_ptr<pg_result, Clear> m_result;
    };

    struct Use
    {
        const Statement &statement;
        const Values &values;
    };

    // Forgets what was prepared: the connection has been opened again.
    void reset();
    // Runs the statements in order in one round trip and returns the rows of each; nothing when
    // any of them failed or the connection is not there. One statement prepared already goes
    // on its own, outside pipeline mode. Inside the caller's transaction, if
    // one is open; otherwise they run as one transaction of their own.
    std::optional<std::vector<Rows>> run(pg_conn *connection, std::initializer_list<Use> uses);

private:
    // Reads what the server still owes for the pipeline and leaves pipeline mode.
    static void drain(pg_conn *connection);
    // Sends one use of a prepared statement, its rows asked for in binary.
    static bool send(pg_conn *connection, const Use &use);
    static bool succeeded(const Rows &rows);

    pg_conn *m_connection = nullptr;
    std::set<std::string_view> m_prepared; // views of the statements' static names
};
