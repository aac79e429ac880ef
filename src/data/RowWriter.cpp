#include "data/RowWriter.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/DatabaseTask.h"
#include "data/DriverHandle.h"
#include "data/KundoraError.h"
#include "data/SqlDialect.h"

#include <QByteArray>
#include <QSqlError>
#include <QStringEncoder>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <optional>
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
    {
        m_db = DriverHandle::sqlite(connection.database());
        if (!m_db)
            throw KundoraError::dataAccess(
                QStringLiteral("Die SQLite-Verbindung gibt keinen Zugriff auf die Datenbank."));
        const QByteArray sql = connection.dialect().bulkLoad().insert(table).toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_insert, nullptr)
            != SQLITE_OK)
            throw failure();
        m_texts.resize(size_t(m_types.size()));
        m_dates.resize(size_t(m_types.size()));
    }

    ~SqliteRowWriter() override { sqlite3_finalize(m_insert); }

    void write(const QList<FieldValue> &row) override
    {
        if (cancelledAt(m_written))
            throw DatabaseTask::cancelledError();
        for (int i = 0; i < int(m_types.size()); ++i) {
            const FieldValue &value = row.at(m_types.at(i).index);
            const int parameter = i + 1;
            int result = SQLITE_OK;
            if (value.isNull()) {
                result = sqlite3_bind_null(m_insert, parameter);
            } else {
                switch (m_types.at(i).type) {
                case ColumnType::Date: {
                    QByteArray &date = m_dates[size_t(i)];
                    date = SqlDialect::isoDate(value.toDate().date());
                    result = sqlite3_bind_text(
                        m_insert, parameter, date.constData(), int(date.size()), SQLITE_STATIC);
                    break;
                }
                case ColumnType::Currency:
                    result = sqlite3_bind_int64(
                        m_insert, parameter, value.toCurrency().tenThousandths());
                    break;
                case ColumnType::Int16:
                    result = sqlite3_bind_int(m_insert, parameter, value.toInt16());
                    break;
                case ColumnType::Key:
                case ColumnType::WholeNumber:
                case ColumnType::Reference:
                    result = sqlite3_bind_int(m_insert, parameter, value.toInt32());
                    break;
                case ColumnType::Text:
                case ColumnType::PostalCode: {
                    // As UTF-8, the encoding of the files the program makes, into a buffer kept
                    // from row to row and held until the step, so SQLite need not copy it.
                    const QString text = value.toText();
                    QByteArray &utf8 = m_texts[size_t(i)];
                    utf8.resize(m_encoder.requiredSpace(text.size()));
                    const qsizetype length
                        = m_encoder.appendToBuffer(utf8.data(), text) - utf8.constData();
                    result = sqlite3_bind_text(
                        m_insert, parameter, utf8.constData(), int(length), SQLITE_STATIC);
                    break;
                }
                }
            }
            if (result != SQLITE_OK)
                throw failure();
        }
        const int stepped = sqlite3_step(m_insert);
        if (stepped != SQLITE_DONE) {
            const KundoraError error = failure();
            sqlite3_reset(m_insert);
            throw error;
        }
        sqlite3_reset(m_insert);
    }

    void finish() override { }

private:
    // In the same words as every other database failure, SQLite's own text as the details.
    KundoraError failure() const
    {
        const QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(m_db)),
            QSqlError::StatementError, QString::number(sqlite3_errcode(m_db)));
        const auto kind = DatabaseFailure::classify(
            false, error, DatabaseFailure::Phase::Statement, false, false);
        return DatabaseFailure::error(kind, m_setting, m_limits, DatabaseFailure::details(error));
    }

    QList<ValueColumn> m_types;
    ConnectionSetting m_setting;
    ConnectionLimits m_limits;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    int m_written = 0;
    QStringEncoder m_encoder { QStringEncoder::Utf8, QStringConverter::Flag::Stateless };
    std::vector<QByteArray> m_texts;
    std::vector<QByteArray> m_dates;
};

// The rows go out as prepared statements of the extended protocol in libpq's pipeline mode,
// with a sync point every SyncEvery rows; answers are read whenever they have arrived, so the
// program never waits for a round trip. The first error aborts the server's transaction; it is
// reported at the next write or at finish().
class PostgresRowWriter final : public RowWriter
{
public:
    static constexpr int SyncEvery = 1000;

    PostgresRowWriter(Connection &connection, Table table)
        : m_types(valueColumns(table))
        , m_connection(connection)
        , m_setting(connection.setting())
        , m_limits(connection.limits())
    {
        m_conn = DriverHandle::postgres(connection.database());
        if (!m_conn)
            throw KundoraError::dataAccess(
                QStringLiteral("Die PostgreSQL-Verbindung gibt keinen Zugriff auf den Server."));
        if (PQenterPipelineMode(m_conn) != 1)
            throw failure();
        m_wasNonBlocking = PQisnonblocking(m_conn) == 1;
        if (PQsetnonblocking(m_conn, 1) != 0) {
            const KundoraError error = failure();
            PQexitPipelineMode(m_conn);
            throw error;
        }
        const QByteArray sql = connection.dialect().bulkLoad().insert(table).toUtf8();
        if (PQsendPrepare(m_conn, "", sql.constData(), int(m_types.size()), nullptr) != 1) {
            const KundoraError error = failure();
            abandon();
            throw error;
        }
        m_sinceSync = 1; // the statement's own preparation
        m_text.resize(size_t(m_types.size()));
        m_values.resize(size_t(m_types.size()));
    }

    ~PostgresRowWriter() override { abandon(); }

    void write(const QList<FieldValue> &row) override
    {
        if (m_failed)
            throwFailure();
        if (cancelledAt(m_written))
            throw DatabaseTask::cancelledError();
        for (int i = 0; i < int(m_types.size()); ++i) {
            const FieldValue &value = row.at(m_types.at(i).index);
            if (value.isNull()) {
                m_values[size_t(i)] = nullptr;
                continue;
            }
            QByteArray &text = m_text[size_t(i)];
            switch (m_types.at(i).type) {
            case ColumnType::Date:
                text = SqlDialect::isoDate(value.toDate().date());
                break;
            case ColumnType::Currency:
                text = value.toCurrency().toDecimalText().toLatin1();
                break;
            case ColumnType::Int16:
                text = QByteArray::number(value.toInt16());
                break;
            case ColumnType::Key:
            case ColumnType::WholeNumber:
            case ColumnType::Reference:
                text = QByteArray::number(value.toInt32());
                break;
            case ColumnType::Text:
            case ColumnType::PostalCode:
                text = value.toText().toUtf8();
                break;
            }
            m_values[size_t(i)] = text.constData();
        }
        if (PQsendQueryPrepared(
                m_conn, "", int(m_types.size()), m_values.data(), nullptr, nullptr, 0)
            != 1)
            fail(PQerrorMessage(m_conn));
        // Answers are taken in at each sync point only: a look at the socket after every row
        // would cost more than the row itself.
        if (++m_sinceSync >= SyncEvery) {
            sync();
            pump(false);
        }
        if (m_failed)
            throwFailure();
    }

    void finish() override
    {
        if (!m_active)
            return;
        // After a failure too: pipeline mode can only be left once every statement has had
        // its answer.
        if (m_sinceSync > 0)
            sync();
        while (m_active && m_pendingSyncs > 0)
            pump(true);
        leavePipeline();
        if (m_failed)
            throwFailure();
    }

private:
    // In the same words as every other database failure, the server's own text as the details.
    KundoraError failure(const char *message, const char *state = nullptr) const
    {
        const QSqlError error(QString(), QString::fromUtf8(message).trimmed(),
            QSqlError::StatementError, QString::fromLatin1(state ? state : ""));
        const bool broken = PQstatus(m_conn) == CONNECTION_BAD;
        // The connection's own watch may have given up first, while the rows were going out.
        const bool noReply = m_noReply || m_connection.gaveUpWaiting();
        const auto kind = DatabaseFailure::classify(
            true, error, DatabaseFailure::Phase::Statement, broken, noReply);
        return DatabaseFailure::error(kind, m_setting, m_limits, DatabaseFailure::details(error));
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

    void sync()
    {
        if (PQpipelineSync(m_conn) != 1) {
            fail(PQerrorMessage(m_conn));
            // Nothing more arrives on a connection that cannot even queue a sync.
            m_active = false;
            return;
        }
        ++m_pendingSyncs;
        m_sinceSync = 0;
    }

    // Sends what is queued and takes in every answer that has arrived; with wait, first waits
    // until the socket has something to read or room to write.
    void pump(bool wait)
    {
        const int flushed = PQflush(m_conn);
        if (flushed < 0) {
            lost();
            return;
        }
        if (wait) {
            pollfd socket { PQsocket(m_conn), short(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0 };
            if (socket.fd < 0) {
                lost();
                return;
            }
            // A server that does not answer at all is given up like any other wait, and so is
            // one the user gave up on: the socket is shut down, which leaves the connection
            // broken for the next use to mend.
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
                    return;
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
                return;
            }
        }
        if (PQconsumeInput(m_conn) != 1) {
            lost();
            return;
        }
        int ends = 0;
        while (m_pendingSyncs > 0 && PQisBusy(m_conn) == 0) {
            if (PQstatus(m_conn) == CONNECTION_BAD) {
                lost();
                return;
            }
            PGresult *result = PQgetResult(m_conn);
            if (!result) {
                // The end of one statement's answers; two in a row would mean nothing is owed.
                if (++ends > 1)
                    break;
                continue;
            }
            ends = 0;
            switch (PQresultStatus(result)) {
            case PGRES_PIPELINE_SYNC:
                --m_pendingSyncs;
                break;
            case PGRES_COMMAND_OK:
            case PGRES_PIPELINE_ABORTED:
                break;
            default:
                fail(PQresultErrorMessage(result), PQresultErrorField(result, PG_DIAG_SQLSTATE));
                break;
            }
            PQclear(result);
        }
    }

    void lost()
    {
        fail(PQerrorMessage(m_conn));
        m_active = false;
    }

    void leavePipeline()
    {
        if (m_conn && PQpipelineStatus(m_conn) != PQ_PIPELINE_OFF) {
            if (PQexitPipelineMode(m_conn) != 1)
                fail(PQerrorMessage(m_conn));
            PQsetnonblocking(m_conn, m_wasNonBlocking ? 1 : 0);
        }
        m_active = false;
    }

    // Reads every answer still owed, so the connection is idle again for the rollback.
    void abandon() noexcept
    {
        if (!m_conn)
            return;
        if (m_active) {
            m_failed = true; // nothing more is sent
            if (m_sinceSync > 0)
                sync();
            while (m_active && m_pendingSyncs > 0)
                pump(true);
        }
        leavePipeline();
        m_conn = nullptr;
    }

    QList<ValueColumn> m_types;
    const Connection &m_connection;
    ConnectionSetting m_setting;
    ConnectionLimits m_limits;
    PGconn *m_conn = nullptr;
    bool m_noReply = false;
    bool m_wasNonBlocking = false;
    bool m_active = true;
    bool m_failed = false;
    std::optional<KundoraError> m_error;
    int m_sinceSync = 0;
    int m_pendingSyncs = 0;
    int m_written = 0;
    std::vector<QByteArray> m_text;
    std::vector<const char *> m_values;
};

} // namespace

std::unique_ptr<RowWriter> RowWriter::create(Connection &connection, Table table)
{
    if (connection.dialect().kind() == SqlDialect::Kind::SQLite)
        return std::make_unique<SqliteRowWriter>(connection, table);
    return std::make_unique<PostgresRowWriter>(connection, table);
}
