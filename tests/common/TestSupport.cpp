#include "TestSupport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs before every test's main body: German formats, and data folders of a test's own.
void prepareTestProcess()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStandardPaths::setTestModeEnabled(true);
}
Q_COREAPP_STARTUP_FUNCTION(prepareTestProcess)

QTemporaryDir &scratchFolder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

namespace TestSupport {

QString engineName(Engine engine)
{
    return engine == Engine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

QList<Engine> engines()
{
    return { Engine::SQLite, Engine::PostgreSQL };
}

QTestData &newRow(Engine engine, const char *name)
{
    const QByteArray rowName = engineName(engine).toUtf8() + ": " + name;
    return QTest::newRow(rowName.constData()) << engine;
}

void addEngineRows(const char *name)
{
    QTest::addColumn<Engine>("engine");
    for (Engine engine : engines())
        newRow(engine, name);
}

bool postgresRequired()
{
    return qEnvironmentVariableIntValue("KUNDORA_TEST_REQUIRE_PG") != 0;
}

std::optional<ConnectionSetting> freshDatabase(Engine engine)
{
    static int counter = 0;
    ConnectionSetting setting;
    if (engine == Engine::SQLite) {
        setting.sqliteFile = scratchFolder().filePath(QStringLiteral("test-%1.sqlite").arg(++counter));
    } else {
        setting.host = qEnvironmentVariable("KUNDORA_TEST_PG_HOST");
        setting.port = qEnvironmentVariableIntValue("KUNDORA_TEST_PG_PORT");
        if (setting.host.isEmpty())
            return std::nullopt;
        try {
            Connection connection(setting);
            connection.recreateTables();
        } catch (const KundoraError &error) {
            qWarning("PostgreSQL test server: %s", error.what());
            return std::nullopt;
        }
    }
    ConnectionSetting::setCurrent(setting);
    return setting;
}

ConnectionLimits shortLimits()
{
    ConnectionLimits limits;
    limits.connectSeconds = 2; // libpq's least
    limits.statementSeconds = 2;
    limits.lockSeconds = 1;
    limits.replySeconds = 3;
    limits.busyMilliseconds = 1500;
    limits.busyNoticeMilliseconds = 300;
    return limits;
}

namespace {

QSqlQuery runRaw(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql); // some statements cannot be prepared
    } else {
        query.prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values.at(i));
        done = query.exec();
    }
    if (!done)
        qWarning("test statement failed: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query;
}

} // namespace

qint64 backendPid(Connection &connection)
{
    QSqlQuery query = runRaw(connection.database(), QStringLiteral("SELECT pg_backend_pid()"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

namespace {

// A plain driver connection: the program's own would wait for the schema's locks, which the
// session about to be ended may hold.
template <typename Work> void asAdministrator(const ConnectionSetting &setting, Work work)
{
    const QString name = QStringLiteral("kundora-test-admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(setting.host);
        if (setting.port > 0)
            db.setPort(setting.port);
        db.setDatabaseName(ConnectionSetting::Catalog);
        if (db.open())
            work(db);
        else
            qWarning("test administrator: %s", qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void terminateBackend(const ConnectionSetting &setting, qint64 pid)
{
    asAdministrator(setting, [pid](QSqlDatabase db) {
        runRaw(db, QStringLiteral("SELECT pg_terminate_backend(?)"), { pid });
        // The server ends the process a moment later; wait until it is gone.
        for (int i = 0; i < 100; ++i) {
            QSqlQuery alive = runRaw(
                db, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), { pid });
            if (alive.next() && alive.value(0).toInt() == 0)
                return;
            QTest::qSleep(20);
        }
    });
}

QList<qint64> programSessions(const ConnectionSetting &setting)
{
    QList<qint64> pids;
    asAdministrator(setting, [&pids](QSqlDatabase db) {
        QSqlQuery query = runRaw(db,
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                           "AND application_name = 'Kundora' AND pid <> pg_backend_pid()"));
        while (query.next())
            pids.append(query.value(0).toLongLong());
    });
    return pids;
}

int terminateProgramSessions(const ConnectionSetting &setting)
{
    const QList<qint64> pids = programSessions(setting);
    for (qint64 pid : pids)
        terminateBackend(setting, pid);
    return int(pids.size());
}

SilentServer::SilentServer()
    : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The kernel completes the connections in the backlog; nobody ever reads from them.
    if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::listen(m_socket, 16) == 0
        && ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

SilentServer::~SilentServer()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

ConnectionSetting SilentServer::setting() const
{
    ConnectionSetting setting;
    setting.host = QStringLiteral("127.0.0.1");
    setting.port = m_port;
    return setting;
}

WriterHoldingLock::WriterHoldingLock(const ConnectionSetting &setting)
    : m_connection(std::make_unique<Connection>(setting))
{
    m_connection->beginTransaction();
    if (setting.isEmbedded())
        runRaw(m_connection->database(), QStringLiteral("DELETE FROM \"Bestellungen\" WHERE 0 = 1"));
    else
        runRaw(m_connection->database(), QStringLiteral("LOCK TABLE \"Kunden\", \"Artikel\", \"Bestellungen\" IN EXCLUSIVE MODE"));
}

WriterHoldingLock::~WriterHoldingLock()
{
    m_connection->rollback();
}

QStringList snapshot(Connection &connection, Table table)
{
    QStringList rows;
    Recordset rs(connection, table);
    while (!rs.eof()) {
        QStringList fields;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const FieldValue value = rs.field(i);
            fields << (value.isNull() ? QStringLiteral("NULL") : value.toText());
        }
        rows << fields.join(u'|');
        rs.moveNext();
    }
    return rows;
}

} // namespace TestSupport
