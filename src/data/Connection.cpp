#include "data/Connection.h"

#include "data/KundoraError.h"
#include "data/SchemaStep.h"
#include "data/SqlDialect.h"
#include "data/SqliteFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("kundora-%1").arg(++counter);
}

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty() && driver.isEmpty())
        return QStringLiteral("Die Datenbank hat einen Fehler ohne Beschreibung gemeldet; die Verbindung ist vielleicht unterbrochen.");
    if (text.isEmpty())
        return driver;
    if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    return text;
}

// The settings whose database the schema step has prepared in this program run.
struct Prepared
{
    ConnectionSetting setting;
    DatabaseStatus status;
};

std::mutex preparedLock;

QList<Prepared> &preparedDatabases()
{
    static QList<Prepared> list;
    return list;
}

std::optional<DatabaseStatus> preparedStatus(const ConnectionSetting &setting)
{
    const std::lock_guard guard(preparedLock);
    for (const Prepared &entry : std::as_const(preparedDatabases())) {
        if (entry.setting == setting)
            return entry.status;
    }
    return std::nullopt;
}

void rememberPrepared(const ConnectionSetting &setting, DatabaseStatus status)
{
    const std::lock_guard guard(preparedLock);
    for (Prepared &entry : preparedDatabases()) {
        if (entry.setting == setting) {
            entry.status = status;
            return;
        }
    }
    preparedDatabases().append({ setting, status });
}

void forgetPrepared(const ConnectionSetting &setting)
{
    const std::lock_guard guard(preparedLock);
    preparedDatabases().removeIf([&setting](const Prepared &entry) { return entry.setting == setting; });
}

// No stray -wal and -shm files beside a file we may only read: without a write-ahead log
// in use the file cannot change under us, so SQLite need not coordinate with writers.
QString sqliteUri(const QString &path, const QString &mode, bool readOnly)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), mode);
    if (readOnly && !QFileInfo::exists(path + QStringLiteral("-wal")))
        query.addQueryItem(QStringLiteral("immutable"), QStringLiteral("1"));
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

Connection::Connection(const ConnectionSetting &setting)
    : Connection(setting, Purpose::Work)
{
}

Connection::Connection(const ConnectionSetting &setting, Purpose purpose)
    : m_setting(setting),
      m_name(nextConnectionName()),
      m_dialect(SqlDialect::create(setting.isEmbedded() ? SqlDialect::Kind::SQLite : SqlDialect::Kind::PostgreSQL))
{
    if (purpose == Purpose::Work) {
        const auto status = preparedStatus(m_setting);
        m_readOnly = status ? status->readOnly : prepareDatabase(m_setting).readOnly;
    }
    open(purpose);
}

Connection::~Connection()
{
    close();
}

DatabaseStatus Connection::prepareDatabase(const ConnectionSetting &setting)
{
    try {
        Connection connection(setting, Purpose::SchemaStep);
        SchemaStep::run(connection);
        const DatabaseStatus status { connection.isReadOnly() };
        connection.close();
        rememberPrepared(setting, status);
        return status;
    } catch (...) {
        // a refused database stays refused for every later command, not only the first
        forgetPrepared(setting);
        throw;
    }
}

void Connection::openDriver(Purpose purpose)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
    if (m_setting.isEmbedded()) {
        const QString path = m_setting.sqlitePath();
        const QFileInfo file(path);
        QString mode = m_readOnly ? QStringLiteral("ro") : QStringLiteral("rw");
        if (purpose == Purpose::SchemaStep) {
            if (file.exists()) {
                m_readOnly = !file.isWritable() || !QFileInfo(file.absolutePath()).isWritable();
                mode = m_readOnly ? QStringLiteral("ro") : QStringLiteral("rw");
            } else {
                // Only the schema step makes a new file; later connections never do, so a file
                // removed while the program runs is reported instead of silently made anew.
                if (!QDir().mkpath(file.absolutePath())) {
                    throw KundoraError::dataAccess(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: der Ordner %2 lässt sich nicht anlegen.")
                                                           .arg(m_setting.description(), QDir::toNativeSeparators(file.absolutePath())));
                }
                mode = QStringLiteral("rwc");
            }
        } else if (!file.exists()) {
            throw KundoraError::dataAccess(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: die Datei ist nicht mehr da.")
                                                   .arg(m_setting.description()));
        }
        db.setDatabaseName(sqliteUri(path, mode, m_readOnly));
    } else {
        db.setHostName(m_setting.host);
        if (m_setting.port > 0)
            db.setPort(m_setting.port);
        db.setDatabaseName(ConnectionSetting::Catalog);
        // HighPrecision hands NUMERIC over as text, so amounts stay exact.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    }
    db.setConnectOptions(m_dialect->connectOptions());
    if (!db.open(QString(), QString())) {
        throw KundoraError::dataAccess(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: %2")
                                               .arg(m_setting.description(), errorText(db.lastError())));
    }
}

void Connection::open(Purpose purpose)
{
    try {
        openDriver(purpose);
        if (m_dialect->kind() == SqlDialect::Kind::SQLite && !SqliteFunctions::install(database()))
            throw KundoraError::dataAccess(QStringLiteral("Die SQLite-Verbindung lässt sich nicht einrichten."));
        for (const QString &sql : m_dialect->sessionSetup())
            run(sql);
    } catch (...) {
        close();
        throw;
    }
}

KundoraError Connection::failure(const QSqlError &error) const
{
    if (m_dialect->kind() == SqlDialect::Kind::SQLite) {
        bool isNumber = false;
        // extended result codes carry the primary code in their low byte
        const int code = error.nativeErrorCode().toInt(&isNumber) & 0xff;
        if (isNumber && code == SQLITE_READONLY) {
            return KundoraError::dataAccess(QStringLiteral("Die Datei %1 kann nicht geschrieben werden, sie ist nur zum Lesen geöffnet. Es wurde nichts gespeichert.")
                                                    .arg(m_setting.description()));
        }
        if (isNumber && code == SQLITE_NOTADB) {
            return KundoraError::dataAccess(QStringLiteral("Die Datei %1 ist keine Kundora-Datenbank (keine SQLite-Datenbank). Kundora hat nichts an ihr geändert.")
                                                    .arg(m_setting.description()));
        }
    }
    return KundoraError::dataAccess(errorText(error));
}

void Connection::close()
{
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (m_inTransaction && db.isOpen())
            db.rollback();
        m_inTransaction = false;
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
}

bool Connection::isOpen() const
{
    return !m_name.isEmpty();
}

QSqlDatabase Connection::database() const
{
    if (m_name.isEmpty())
        throw KundoraError::dataAccess(QStringLiteral("Die Verbindung zur Datenbank ist geschlossen."));
    return QSqlDatabase::database(m_name, false);
}

QSqlQuery Connection::prepare(const QString &sql)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw failure(query.lastError());
    return query;
}

void Connection::run(const QString &sql)
{
    QSqlQuery query(database());
    if (!query.exec(sql))
        throw failure(query.lastError());
}

void Connection::exec(QSqlQuery &query)
{
    if (!query.exec())
        throw failure(query.lastError());
}

FieldValue Connection::value(Statement statement)
{
    QSqlQuery query = prepare(m_dialect->statement(statement));
    exec(query);
    if (!query.next())
        return FieldValue();
    return SqlDialect::fromGeneric(query.value(0));
}

void Connection::execute(Statement statement)
{
    QSqlQuery query = prepare(m_dialect->statement(statement));
    exec(query);
}

void Connection::beginTransaction()
{
    if (!database().transaction())
        throw failure(database().lastError());
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!database().commit())
        throw failure(database().lastError());
    m_inTransaction = false;
}

void Connection::rollback()
{
    if (!m_name.isEmpty() && m_inTransaction)
        QSqlDatabase::database(m_name, false).rollback();
    m_inTransaction = false;
}
