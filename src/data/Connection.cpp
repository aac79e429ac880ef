#include "data/Connection.h"

#include "data/KundoraError.h"
#include "data/SqlDialect.h"
#include "data/SqliteFunctions.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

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

} // namespace

Connection::Connection(const ConnectionSetting &setting)
    : m_setting(setting),
      m_name(nextConnectionName()),
      m_dialect(SqlDialect::create(setting.isEmbedded() ? SqlDialect::Kind::SQLite : SqlDialect::Kind::PostgreSQL))
{
    open();
}

Connection::~Connection()
{
    close();
}

void Connection::open()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
        if (m_setting.isEmbedded()) {
            const QString path = m_setting.sqlitePath();
            QDir().mkpath(QFileInfo(path).absolutePath());
            db.setDatabaseName(path);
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
            const QString text = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            m_name.clear();
            throw KundoraError::dataAccess(QStringLiteral("Die Datenbank %1 kann nicht geöffnet werden: %2")
                                                   .arg(m_setting.description(), text));
        }
    }
    try {
        if (m_dialect->kind() == SqlDialect::Kind::SQLite && !SqliteFunctions::install(database()))
            throw KundoraError::dataAccess(QStringLiteral("Die SQLite-Verbindung lässt sich nicht einrichten."));
        for (const QString &sql : m_dialect->sessionSetup())
            run(sql);
        createMissingTables();
    } catch (...) {
        close();
        throw;
    }
}

void Connection::createMissingTables()
{
    for (Table table : Schema::allTables()) {
        for (const QString &sql : m_dialect->createTable(table))
            run(sql);
    }
}

void Connection::recreateTables()
{
    for (auto it = Schema::allTables().crbegin(); it != Schema::allTables().crend(); ++it)
        run(m_dialect->dropTable(*it));
    createMissingTables();
}

void Connection::close()
{
    if (m_name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (m_inTransaction)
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
        throw KundoraError::dataAccess(errorText(query.lastError()));
    return query;
}

// Statements without parameters that a database may refuse to prepare (schema, settings).
void Connection::run(const QString &sql)
{
    QSqlQuery query(database());
    if (!query.exec(sql))
        throw KundoraError::dataAccess(errorText(query.lastError()));
}

void Connection::exec(QSqlQuery &query)
{
    if (!query.exec())
        throw KundoraError::dataAccess(errorText(query.lastError()));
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
        throw KundoraError::dataAccess(errorText(database().lastError()));
    m_inTransaction = true;
}

void Connection::beginWriteTransaction()
{
    run(m_dialect->beginWriteTransaction());
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!database().commit())
        throw KundoraError::dataAccess(errorText(database().lastError()));
    m_inTransaction = false;
}

void Connection::rollback()
{
    if (!m_name.isEmpty() && m_inTransaction)
        QSqlDatabase::database(m_name, false).rollback();
    m_inTransaction = false;
}
