#include "data/RowWriter.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/DatabaseTask.h"
#include "data/DriverHandle.h"
#include "data/KundoraError.h"
#include "data/SqlDialect.h"

#include <QByteArray>
#include <QStringEncoder>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The columns of a table but its key, in column order, as BulkLoadSql::insert() binds them: where
// each value is in the row, and its type.
struct ValueColumn
{
    qsizetype index;
    ColumnType type;
};

// A step cancelled by the user gives up within this many rows.
constexpr int CancelCheckRows = 256;

bool cancelledAt(int &written)
{
    return ++written % CancelCheckRows == 0 && DatabaseTask::cancelRequested();
}

QList<ValueColumn> valueColumns(Table table)
{
    QList<ValueColumn> result;
    const TableInfo &info = Schema::table(table);
    for (qsizetype i = 0; i < info.columns.size(); ++i) {
        if (i != info.keyIndex())
            result.append({ i, info.columns.at(i).type });
    }
    return result;
}

class SqliteRowWriter final : public RowWriter
{
public:
    SqliteRowWriter(Connection &connection, Table table)
        : m_types(valueColumns(table))
        , m_setting(connection.setting())
        , m_limits(connection.limits())
        , m_sortKeys(table == Table::Kunden && connection.hasCustomerSortKey())
        , m_table(table)
        , m_bulkLoad(connection.dialect().bulkLoad())
    {
        m_db = DriverHandle::sqlite(connection.database());
        if (!m_db)
            throw KundoraError::dataAccess(
                QStringLiteral("Die SQLite-Verbindung gibt keinen Zugriff auf die Datenbank."));
        const int perRow = int(m_types.size());
        const int variables = sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
        m_rowsPerStatement = std::clamp(variables / std::max(perRow, 1), 1, SqliteRowsPerStatement);
        m_insert = prepare(m_rowsPerStatement);
        m_cells.resize(size_t(m_rowsPerStatement) * size_t(perRow));
    }

    ~SqliteRowWriter() override { sqlite3_finalize(m_insert); }

    void write(const QList<FieldValue> &row) override
    {
        if (cancelledAt(m_written))
            throw DatabaseTask::cancelledError();
        Cell *cell = &m_cells[size_t(m_pending) * size_t(m_types.size())];
        for (const ValueColumn &column : m_types)
            take(*cell++, column.type, row.at(column.index));
        if (++m_pending == m_rowsPerStatement)
            store(m_insert);
    }

    void finish() override
    {
        if (m_pending == 0)
            return;
        sqlite3_stmt *rest = prepare(m_pending);
        try {
            store(rest);
        } catch (...) {
            sqlite3_finalize(rest);
            throw;
        }
        sqlite3_finalize(rest);
    }

private:
    // A value as it is bound: texts (and dates) as UTF-8, the encoding of the files the
    // program makes, in a buffer kept from row to row and held until the step, so SQLite need
    // not copy it.
    struct Cell
    {
        enum class Kind { Null, Integer, Text } kind = Kind::Null;
        qint64 integer = 0;
        QByteArray text;
    };

    // The sort keys come with the row: written after it by the trigger, the row and each of
    // the list's indexes would be written twice.
    sqlite3_stmt *prepare(int rows) const
    {
        const QByteArray sql
            = (m_sortKeys ? m_bulkLoad.insertWithSortKeys(rows) : m_bulkLoad.insert(m_table, rows))
                  .toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr)
            != SQLITE_OK)
            throw failure();
        return statement;
    }

    void take(Cell &cell, ColumnType type, const FieldValue &value)
    {
        if (value.isNull()) {
            cell.kind = Cell::Kind::Null;
            return;
        }
        cell.kind = Cell::Kind::Integer;
        switch (type) {
        case ColumnType::Date:
            cell.kind = Cell::Kind::Text;
            cell.text = SqlDialect::isoDate(value.toDate().date());
            break;
        case ColumnType::Currency:
            cell.integer = value.toCurrency().tenThousandths();
            break;
        case ColumnType::Int16:
            cell.integer = value.toInt16();
            break;
        case ColumnType::Key:
        case ColumnType::WholeNumber:
        case ColumnType::Reference:
            cell.integer = value.toInt32();
            break;
        case ColumnType::Text:
        case ColumnType::PostalCode: {
            cell.kind = Cell::Kind::Text;
            const QString text = value.toText();
            cell.text.resize(m_encoder.requiredSpace(text.size()));
            cell.text.truncate(
                m_encoder.appendToBuffer(cell.text.data(), text) - cell.text.constData());
            break;
        }
        }
    }

    // The rows held so far, in one statement made for as many; they are gone afterwards,
    // stored or not: a failure must not store them twice.
    void store(sqlite3_stmt *statement)
    {
        const int count = std::exchange(m_pending, 0) * int(m_types.size());
        for (int i = 0; i < count; ++i) {
            const Cell &cell = m_cells[size_t(i)];
            int result = SQLITE_OK;
            switch (cell.kind) {
            case Cell::Kind::Null:
                result = sqlite3_bind_null(statement, i + 1);
                break;
            case Cell::Kind::Integer:
                result = sqlite3_bind_int64(statement, i + 1, cell.integer);
                break;
            case Cell::Kind::Text:
                result = sqlite3_bind_text(
                    statement, i + 1, cell.text.constData(), int(cell.text.size()), SQLITE_STATIC);
                break;
            }
            if (result != SQLITE_OK)
                throw failure();
        }
        const int stepped = sqlite3_step(statement);
        if (stepped != SQLITE_DONE) {
            const KundoraError error = failure();
            sqlite3_reset(statement);
            throw error;
        }
        sqlite3_reset(statement);
    }

    KundoraError failure() const { return DatabaseFailure::ofSqlite(m_db, m_setting, m_limits); }

    QList<ValueColumn> m_types;
    ConnectionSetting m_setting;
    ConnectionLimits m_limits;
    bool m_sortKeys;
    Table m_table;
    const BulkLoadSql &m_bulkLoad;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    int m_rowsPerStatement = 1;
    int m_pending = 0; // rows held in m_cells, not yet sent
    int m_written = 0;
    QStringEncoder m_encoder { QStringEncoder::Utf8, QStringConverter::Flag::Stateless };
    std::vector<Cell> m_cells; // row after row, each value column of a row after another
};

// The rows go out as COPY FROM STDIN in the server's text format, where values are data and
// never SQL; a new COPY every RowsPerStatement rows. The socket is non-blocking and every wait
// bounded, as for any answer. A row the server refuses fails its COPY, which is told at the
// COPY's end: at a later write or at finish(). Triggers, checks and generated columns apply as
// to an INSERT; rules do not.
class PostgresRowWriter final : public RowWriter
{
public:
    // Rows are handed to libpq in parts of about this size.
    static constexpr qsizetype SendBytes = 1 << 16;

    PostgresRowWriter(Connection &connection, Table table)
        : m_types(valueColumns(table))
        , m_connection(connection)
        , m_setting(connection.setting())
        , m_limits(connection.limits())
        , m_copy(connection.dialect().bulkLoad().copy(table).toUtf8())
    {
        m_conn = DriverHandle::postgres(connection.database());
        if (!m_conn)
            throw KundoraError::dataAccess(
                QStringLiteral("Die PostgreSQL-Verbindung gibt keinen Zugriff auf den Server."));
        m_wasNonBlocking = PQisnonblocking(m_conn) == 1;
        if (PQsetnonblocking(m_conn, 1) != 0)
            throw failure();
        m_buffer.reserve(SendBytes + 1024);
    }

    ~PostgresRowWriter() override { abandon(); }

    void write(const QList<FieldValue> &row) override
    {
        if (m_failed)
            throwFailure();
        if (cancelledAt(m_written))
            throw DatabaseTask::cancelledError();
        if (!m_copying)
            begin();
        if (m_failed)
            throwFailure();
        append(row);
        if (m_buffer.size() >= SendBytes)
            send();
        if (++m_rowsInCopy >= RowsPerStatement)
            end();
        if (m_failed)
            throwFailure();
    }

    void finish() override
    {
        if (m_copying && !m_failed)
            end();
        abandon();
        if (m_failed)
            throwFailure();
    }

private:
    KundoraError failure(const char *message, const char *state = nullptr) const
    {
        // The connection's own watch may have given up first, while the rows were going out.
        return DatabaseFailure::ofServer(message, state, PQstatus(m_conn) == CONNECTION_BAD,
            m_noReply || m_connection.gaveUpWaiting(), m_setting, m_limits);
    }
    KundoraError failure() const { return failure(PQerrorMessage(m_conn)); }

    [[noreturn]] void throwFailure() const { throw *m_error; }

    void fail(const char *message, const char *state = nullptr)
    {
        if (!m_failed) {
            m_failed = true;
            m_error = failure(message, state);
        }
    }

    // Nothing more is said on a connection that cannot even take a message.
    void lost()
    {
        fail(PQerrorMessage(m_conn));
        m_broken = true;
        m_copying = false;
    }

    // Waits until the socket can be written or has something to read, and takes that in. A
    // server that does not answer at all is given up like any other wait, and so is one the
    // user gave up on: the socket is shut down, which leaves the connection broken for the
    // next use to mend.
    bool wait(short events)
    {
        pollfd socket { PQsocket(m_conn), events, 0 };
        if (socket.fd < 0) {
            lost();
            return false;
        }
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::seconds(m_limits.replySeconds);
        int ready = 0;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            ready = poll(&socket, 1, int(std::min<qint64>(left.count(), 100)));
            if (ready < 0 && errno != EINTR) {
                lost();
                return false;
            }
            ready = std::max(ready, 0);
            if (ready > 0 || DatabaseTask::cancelRequested())
                break;
        }
        if (ready == 0) {
            m_noReply = true;
            ::shutdown(socket.fd, SHUT_RDWR);
            PQconsumeInput(m_conn);
            lost();
            return false;
        }
        if (PQconsumeInput(m_conn) != 1) {
            lost();
            return false;
        }
        return true;
    }

    // Sends everything libpq holds; it reads meanwhile, so a server busy telling us something
    // is never stuck.
    bool flush()
    {
        for (;;) {
            const int flushed = PQflush(m_conn);
            if (flushed == 0)
                return true;
            if (flushed < 0) {
                lost();
                return false;
            }
            if (!wait(POLLIN | POLLOUT))
                return false;
        }
    }

    // The next answer, or none when the statement's answers are all in or the connection is
    // lost.
    PGresult *next()
    {
        if (!flush())
            return nullptr;
        while (PQisBusy(m_conn) != 0) {
            if (!wait(POLLIN))
                return nullptr;
        }
        return PQgetResult(m_conn);
    }

    // Takes in the answers of the statement, the first refusal kept.
    void answers()
    {
        while (PGresult *result = next()) {
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_COMMAND_OK && status != PGRES_COPY_IN)
                fail(PQresultErrorMessage(result), PQresultErrorField(result, PG_DIAG_SQLSTATE));
            PQclear(result);
            if (status == PGRES_COPY_IN) {
                m_copying = true;
                return;
            }
        }
    }

    void begin()
    {
        m_rowsInCopy = 0;
        if (PQsendQuery(m_conn, m_copy.constData()) != 1) {
            lost();
            return;
        }
        answers();
        if (!m_copying)
            fail("COPY");
    }

    // Repeats a put of libpq's (data or the end of a COPY) until the connection takes it; false
    // when the connection is lost or the wait gives up.
    template <typename Put> bool putWhole(Put put)
    {
        for (;;) {
            const int taken = put();
            if (taken == 1)
                return true;
            if (taken < 0) {
                lost();
                return false;
            }
            if (!wait(POLLIN | POLLOUT))
                return false;
        }
    }

    // Hands over the rows collected so far.
    void send()
    {
        if (m_buffer.isEmpty() || !m_copying)
            return;
        if (!putWhole(
                [&] { return PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())); }))
            return;
        m_buffer.resize(0);
        flush();
    }

    // Ends the COPY, with a reason when it is given up (nullptr: every row is to be stored).
    void end(const char *givenUp = nullptr)
    {
        if (!givenUp)
            send();
        m_buffer.resize(0);
        if (!m_copying)
            return;
        if (!putWhole([&] { return PQputCopyEnd(m_conn, givenUp); }))
            return;
        m_copying = false;
        answers();
    }

    void append(const QList<FieldValue> &row)
    {
        for (int i = 0; i < int(m_types.size()); ++i) {
            if (i > 0)
                m_buffer += '\t';
            const FieldValue &value = row.at(m_types.at(i).index);
            if (value.isNull()) {
                m_buffer += "\\N";
                continue;
            }
            switch (m_types.at(i).type) {
            case ColumnType::Date:
                m_buffer += SqlDialect::isoDate(value.toDate().date());
                break;
            case ColumnType::Currency:
                m_buffer += value.toCurrency().toDecimalText().toLatin1();
                break;
            case ColumnType::Int16:
                m_buffer += QByteArray::number(value.toInt16());
                break;
            case ColumnType::Key:
            case ColumnType::WholeNumber:
            case ColumnType::Reference:
                m_buffer += QByteArray::number(value.toInt32());
                break;
            case ColumnType::Text:
            case ColumnType::PostalCode:
                appendText(value.toText().toUtf8());
                break;
            }
        }
        m_buffer += '\n';
    }

    // A backslash and the three characters that end a value or a row are escaped. A text
    // ends at a NUL character, as it did as a bound value, which libpq takes as a C string.
    void appendText(const QByteArray &utf8)
    {
        for (const char c : utf8) {
            switch (c) {
            case '\0':
                return;
            case '\\':
                m_buffer += "\\\\";
                break;
            case '\t':
                m_buffer += "\\t";
                break;
            case '\n':
                m_buffer += "\\n";
                break;
            case '\r':
                m_buffer += "\\r";
                break;
            default:
                m_buffer += c;
                break;
            }
        }
    }

    // Gives up a COPY under way and takes in every answer still owed, so the connection is
    // idle again for the rollback; never throws.
    void abandon() noexcept
    {
        if (!m_conn)
            return;
        if (m_copying)
            end("abgebrochen");
        PQsetnonblocking(m_conn, m_wasNonBlocking ? 1 : 0);
        m_conn = nullptr;
    }

    QList<ValueColumn> m_types;
    const Connection &m_connection;
    ConnectionSetting m_setting;
    ConnectionLimits m_limits;
    QByteArray m_copy;
    PGconn *m_conn = nullptr;
    bool m_noReply = false;
    bool m_wasNonBlocking = false;
    bool m_copying = false;
    bool m_broken = false;
    bool m_failed = false;
    std::optional<KundoraError> m_error;
    int m_rowsInCopy = 0;
    int m_written = 0;
    QByteArray m_buffer;
};

} // namespace

std::unique_ptr<RowWriter> RowWriter::create(Connection &connection, Table table)
{
    if (connection.dialect().kind() == SqlDialect::Kind::SQLite)
        return std::make_unique<SqliteRowWriter>(connection, table);
    return std::make_unique<PostgresRowWriter>(connection, table);
}
