#include "data/RowReader.h"

#include "data/Connection.h"
#include "data/DatabaseFailure.h"
#include "data/DriverHandle.h"
#include "data/KundoraError.h"
#include "data/SqlDialect.h"

#include <QByteArray>
#include <QDate>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace {

// Whether the bytes are UTF-8 that decodes without a replacement: only then do they stand
// for themselves, as the driver's way through UTF-16 would give them back.
bool isCleanUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // overlong forms, surrogates, beyond U+10FFFF
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF))
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

class SqliteRowReader final : public RowReader
{
public:
    SqliteRowReader(Connection &connection, const QString &sql, const QVariantList &values)
        : m_setting(connection.setting())
        , m_limits(connection.limits())
    {
        m_db = DriverHandle::sqlite(connection.database());
        if (!m_db)
            throw KundoraError::dataAccess(
                QStringLiteral("Die SQLite-Verbindung gibt keinen Zugriff auf die Datenbank."));
        // Rows read in an index's order lie all over the table: through the page cache each
        // would be a read of its page from the file, mapped it is a look into memory.
        m_mapped = mapSize();
        if (m_mapped >= 0 && m_mapped < MappedBytes)
            setMapSize(MappedBytes);
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr)
            != SQLITE_OK) {
            const KundoraError error = failure();
            restoreMapSize();
            throw error;
        }
        for (qsizetype i = 0; i < values.size(); ++i)
            bind(int(i) + 1, values.at(i));
    }

    ~SqliteRowReader() override
    {
        sqlite3_finalize(m_statement);
        restoreMapSize();
    }

    bool next() override
    {
        const int stepped = sqlite3_step(m_statement);
        if (stepped == SQLITE_ROW) {
            // before any conversion of a value, after which SQLite may tell another type
            m_types.resize(size_t(sqlite3_column_count(m_statement)));
            for (int i = 0; i < int(m_types.size()); ++i)
                m_types[size_t(i)] = sqlite3_column_type(m_statement, i);
            return true;
        }
        if (stepped == SQLITE_DONE)
            return false;
        throw failure();
    }

    bool isNull(int column) const override { return type(column) == SQLITE_NULL; }

    QByteArrayView text(int column) override
    {
        switch (type(column)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            // SQLite's text of a whole number is the decimal one, as QString::number's
            return bytes(column);
        case SQLITE_TEXT: {
            const QByteArrayView utf8 = bytes(column);
            if (isCleanUtf8(utf8))
                return utf8;
            break;
        }
        default:
            break;
        }
        m_spare = value(column).toString().toUtf8();
        return m_spare;
    }

    // As Qt's SQLite driver reads each storage class.
    QVariant value(int column) override
    {
        switch (type(column)) {
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(m_statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_statement, column);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                sqlite3_column_bytes(m_statement, column));
        default:
            return QString(static_cast<const QChar *>(sqlite3_column_text16(m_statement, column)),
                sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar)));
        }
    }

private:
    static constexpr qint64 MappedBytes = qint64(1) << 30;

    int type(int column) const { return m_types.at(size_t(column)); }

    // -1 when it cannot be read.
    qint64 mapSize() const
    {
        sqlite3_stmt *query = nullptr;
        qint64 size = -1;
        if (sqlite3_prepare_v2(m_db, "PRAGMA mmap_size", -1, &query, nullptr) == SQLITE_OK
            && sqlite3_step(query) == SQLITE_ROW)
            size = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
        return size;
    }

    void setMapSize(qint64 size)
    {
        const QByteArray sql = "PRAGMA mmap_size = " + QByteArray::number(size);
        sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    }

    void restoreMapSize()
    {
        if (m_mapped >= 0 && m_mapped < MappedBytes)
            setMapSize(m_mapped);
    }

    QByteArrayView bytes(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return { data, sqlite3_column_bytes(m_statement, column) };
    }

    void bind(int parameter, const QVariant &value)
    {
        int result = SQLITE_OK;
        if (value.isNull()) {
            result = sqlite3_bind_null(m_statement, parameter);
        } else {
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UInt:
            case QMetaType::Bool:
                result = sqlite3_bind_int64(m_statement, parameter, value.toLongLong());
                break;
            case QMetaType::Double:
                result = sqlite3_bind_double(m_statement, parameter, value.toDouble());
                break;
            default: {
                const QByteArray text = value.toString().toUtf8();
                result = sqlite3_bind_text(
                    m_statement, parameter, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (result != SQLITE_OK)
            throw failure();
    }

    KundoraError failure() const { return DatabaseFailure::ofSqlite(m_db, m_setting, m_limits); }

    ConnectionSetting m_setting;
    ConnectionLimits m_limits;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    qint64 m_mapped = -1; // the map's size before
    std::vector<int> m_types; // of the current row's columns
    QByteArray m_spare;
};

// libpq's type numbers (pg_type.h) of what Qt's driver reads as other than text.
enum TypeOid : Oid {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    NumericOid = 1700,
};

// The rows come through a cursor in batches, the next one asked for before the rows of the
// last are handed out, so that the server reads while the program writes; a row each (libpq's
// single-row mode) costs the program more than the server's reading. Outside a transaction the
// cursor gets one of its own, read only. A server that does not answer within the reply limit
// is given up as any other wait is (the socket shut down, the connection left broken for the
// next use to mend).
class PostgresRowReader final : public RowReader
{
public:
    static constexpr int BatchRows = 20000;

    PostgresRowReader(Connection &connection, const QString &sql, const QVariantList &values)
        : m_connection(connection)
        , m_setting(connection.setting())
        , m_limits(connection.limits())
    {
        m_conn = DriverHandle::postgres(connection.database());
        if (!m_conn)
            throw KundoraError::dataAccess(
                QStringLiteral("Die PostgreSQL-Verbindung gibt keinen Zugriff auf den Server."));
        std::vector<QByteArray> texts;
        texts.reserve(size_t(values.size()));
        std::vector<const char *> pointers;
        for (const QVariant &value : values) {
            if (value.isNull()) {
                pointers.push_back(nullptr);
                continue;
            }
            texts.push_back(value.typeId() == QMetaType::Bool
                    ? QByteArray(value.toBool() ? "t" : "f")
                    : value.toString().toUtf8());
            pointers.push_back(texts.back().constData());
        }
        m_ownTransaction = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
        if (m_ownTransaction)
            command("BEGIN READ ONLY", {});
        try {
            command("DECLARE kundora_rows NO SCROLL CURSOR FOR " + numbered(sql), pointers);
            fetch();
        } catch (...) {
            end();
            throw;
        }
    }

    ~PostgresRowReader() override
    {
        PQclear(m_batch);
        end();
    }

    bool next() override
    {
        if (m_batch && ++m_row < PQntuples(m_batch))
            return true;
        PQclear(m_batch);
        m_batch = nullptr;
        m_row = 0;
        if (!m_fetching)
            return false;
        m_fetching = false;
        m_batch = answer();
        if (m_types.empty()) {
            for (int i = 0; i < PQnfields(m_batch); ++i)
                m_types.push_back(PQftype(m_batch, i));
        }
        // a short batch is the last
        if (PQntuples(m_batch) == BatchRows)
            fetch();
        return PQntuples(m_batch) > 0;
    }

    bool isNull(int column) const override
    {
        return !m_batch || PQgetisnull(m_batch, m_row, column);
    }

    QByteArrayView text(int column) override
    {
        if (isNull(column))
            return {};
        switch (m_types.at(size_t(column))) {
        case DateOid:
            // yyyy-MM-dd, as QDate gives it, but for dates outside the years 1000 to 9999
            if (PQgetlength(m_batch, m_row, column) == 10
                && PQgetvalue(m_batch, m_row, column)[0] != '0')
                return { PQgetvalue(m_batch, m_row, column), 10 };
            m_spare = value(column).toString().toUtf8();
            return m_spare;
        case BoolOid:
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            m_spare = value(column).toString().toUtf8();
            return m_spare;
        default:
            // A UTF-8 database holds nothing but clean UTF-8, and whole numbers are decimal.
            return { PQgetvalue(m_batch, m_row, column), PQgetlength(m_batch, m_row, column) };
        }
    }

    // As Qt's PostgreSQL driver reads each type.
    QVariant value(int column) override
    {
        if (isNull(column))
            return QVariant(QMetaType::fromType<QString>());
        const char *raw = PQgetvalue(m_batch, m_row, column);
        switch (m_types.at(size_t(column))) {
        case BoolOid:
            return raw[0] == 't';
        case Int2Oid:
        case Int4Oid:
        case Int8Oid:
            return QByteArray(raw).toLongLong();
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            return QByteArray(raw).toDouble();
        case DateOid:
            return QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
        default:
            return QString::fromUtf8(raw, PQgetlength(m_batch, m_row, column));
        }
    }

private:
    // Qt's placeholders as libpq's $1, $2, …; a ? inside quotes stays.
    static QByteArray numbered(const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        QByteArray result;
        result.reserve(text.size() + 16);
        char quote = 0;
        int parameter = 0;
        for (const char c : text) {
            if (quote) {
                if (c == quote)
                    quote = 0;
                result.append(c);
            } else if (c == '\'' || c == '"') {
                quote = c;
                result.append(c);
            } else if (c == '?') {
                result.append('$').append(QByteArray::number(++parameter));
            } else {
                result.append(c);
            }
        }
        return result;
    }

    void send(const QByteArray &sql, const std::vector<const char *> &values)
    {
        if (PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                nullptr, nullptr, 0)
            != 1)
            throw failure(PQerrorMessage(m_conn));
    }

    void fetch()
    {
        send("FETCH FORWARD " + QByteArray::number(BatchRows) + " FROM kundora_rows", {});
        m_fetching = true;
    }

    // A statement without rows, waited for.
    void command(const QByteArray &sql, const std::vector<const char *> &values)
    {
        send(sql, values);
        PQclear(answer());
    }

    // The answer of the statement sent last, once it is complete; a failure throws.
    PGresult *answer()
    {
        PGresult *result = take();
        if (!result)
            throw lost();
        // what follows the answer: nothing, which ends it
        while (PGresult *more = take())
            PQclear(more);
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            return result;
        const KundoraError error
            = failure(PQresultErrorMessage(result), PQresultErrorField(result, PG_DIAG_SQLSTATE));
        PQclear(result);
        throw error;
    }

    // The next result; waits for it at most the reply limit. Null at the end of an answer, and
    // when the connection is lost.
    PGresult *take()
    {
        while (PQisBusy(m_conn)) {
            pollfd socket { PQsocket(m_conn), POLLIN, 0 };
            if (socket.fd < 0)
                return nullptr;
            int ready = 0;
            while ((ready = poll(&socket, 1, m_limits.replySeconds * 1000)) < 0) {
                if (errno != EINTR)
                    return nullptr;
            }
            if (ready == 0) {
                m_noReply = true;
                ::shutdown(socket.fd, SHUT_RDWR);
                PQconsumeInput(m_conn);
                return nullptr;
            }
            if (PQconsumeInput(m_conn) != 1)
                return nullptr;
        }
        return PQgetResult(m_conn);
    }

    // The batch still on its way is read away, and the cursor closed with its transaction,
    // or on its own inside the caller's; never throws.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (PQstatus(m_conn) == CONNECTION_BAD)
            return;
        while (PGresult *result = take())
            PQclear(result);
        const char *closing = m_ownTransaction ? "ROLLBACK" : "CLOSE kundora_rows";
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR && !m_ownTransaction)
            return; // the caller's rollback ends it
        if (PQsendQuery(m_conn, closing) == 1) {
            while (PGresult *result = take())
                PQclear(result);
        }
    }

    KundoraError lost()
    {
        m_fetching = false;
        return failure(PQerrorMessage(m_conn));
    }

    KundoraError failure(const char *message, const char *state = nullptr) const
    {
        return DatabaseFailure::ofServer(message, state, PQstatus(m_conn) == CONNECTION_BAD,
            m_noReply || m_connection.gaveUpWaiting(), m_setting, m_limits);
    }

    Connection &m_connection;
    ConnectionSetting m_setting;
    ConnectionLimits m_limits;
    pg_conn *m_conn = nullptr;
    PGresult *m_batch = nullptr;
    int m_row = 0;
    std::vector<Oid> m_types;
    bool m_ownTransaction = false;
    bool m_fetching = false;
    bool m_ended = false;
    bool m_noReply = false;
    QByteArray m_spare;
};

} // namespace

std::unique_ptr<RowReader> RowReader::create(
    Connection &connection, const QString &sql, const QVariantList &values)
{
    if (connection.dialect().kind() == SqlDialect::Kind::PostgreSQL)
        return std::make_unique<PostgresRowReader>(connection, sql, values);
    return std::make_unique<SqliteRowReader>(connection, sql, values);
}
