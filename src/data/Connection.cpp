#include "data/Connection.h"

#include "data/BulkLoadSql.h"
#include "data/CustomerListSql.h"
#include "data/DatabaseTask.h"
#include "data/DatabaseWait.h"
#include "data/DriverHandle.h"
#include "data/KundoraError.h"
#include "data/ReplyWatchdog.h"
#include "data/Schema.h"
#include "data/SchemaSql.h"
#include "data/SchemaStep.h"
#include "data/SqlDialect.h"
#include "data/SqliteFunctions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace {

std::atomic<bool> loginsEnded { false };

// What gives up this thread's waits besides a cancelled step (Connection::GiveUpWhen).
thread_local const std::function<bool()> *givingUp = nullptr;

// A wait for a login or another program's lock goes no further.
bool waitGivenUp()
{
    return DatabaseTask::cancelRequested() || loginsEnded || (givingUp && (*givingUp)());
}

} // namespace

// How a SQLite statement waits for another program's write: in short sleeps, telling the user
// interface after a while, until the limit.
struct SqliteWait
{
    int limitMs = 0;
    int noticeMs = 0;
    QElapsedTimer waited;
    qint64 lastNotice = -1;
    bool noticeShown = false;
    // While shared, the statements' waits count against one limit together: what the ones
    // before waited, and what the latest has waited so far.
    bool shared = false;
    qint64 spentBefore = 0;
    qint64 spent = 0;

    static int handler(void *context, int count)
    {
        auto *wait = static_cast<SqliteWait *>(context);
        if (count == 0) {
            wait->waited.start();
            wait->lastNotice = -1;
            if (wait->shared)
                wait->spentBefore += std::exchange(wait->spent, 0);
        }
        const qint64 elapsed = wait->waited.elapsed();
        wait->spent = elapsed;
        const qint64 left = wait->limitMs - elapsed - (wait->shared ? wait->spentBefore : 0);
        if (left <= 0 || waitGivenUp())
            return 0;
        if (elapsed >= wait->noticeMs
            && (wait->lastNotice < 0 || elapsed - wait->lastNotice >= 200)) {
            wait->noticeShown = true;
            wait->lastNotice = elapsed;
            DatabaseWait::waiting(int(elapsed));
        }
        QThread::msleep(ulong(std::clamp<qint64>(left, 1, 25)));
        return 1;
    }
};

namespace {

// libpq's login waits for the server with no way to stop it but its own time limit
// (connect_timeout), so it runs on a thread of its own, and whoever waits for it may give up at
// once. A login given up ends by itself later and lets go of its connection on its thread.
struct ServerLogin
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool givenUp = false;
    bool opened = false;
    QSqlError error;
};

std::atomic<int> loginThreads { 0 };

// A login given up runs on until libpq's connect limit; a process that ends before it (a test,
// unlike the program, ends by returning from main) must not tear down Qt's SQL globals under it.
void awaitLoginThreads()
{
    QElapsedTimer waiting;
    waiting.start();
    while (loginThreads > 0 && waiting.elapsed() < 30'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Made before the handler is registered, Qt's list of connections and its driver loader are
// torn down after it has run.
void awaitLoginThreadsAtExit()
{
    static const bool registered = [] {
        QSqlDatabase::drivers();
        QSqlDatabase::connectionNames();
        return std::atexit(awaitLoginThreads) == 0;
    }();
    Q_UNUSED(registered);
}

KundoraError endingError(const ConnectionSetting &setting)
{
    return KundoraError::dataAccess(
        QStringLiteral("Kundora wird beendet; die Verbindung zu %1 wird nicht mehr hergestellt.")
            .arg(setting.serverDescription()));
}

QString nextConnectionName()
{
    static std::atomic<int> counter { 0 };
    return QStringLiteral("kundora-%1").arg(++counter);
}

bool isRead(const QString &sql)
{
    return sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
}

// SQLite keeps the index of its write-ahead log in a -shm file beside the database, made when
// the first connection opens and removed, with the log, when the last one closes. One idle
// handle held from the schema step until the program ends keeps that file in place: on a full
// disk a new connection could not make it, and not even a read would work.
using SqliteKeeper = std::shared_ptr<sqlite3>;

SqliteKeeper keepOpen(const QString &uri)
{
    sqlite3 *handle = nullptr;
    const int opened = sqlite3_open_v2(
        uri.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    SqliteKeeper keeper(handle, sqlite3_close);
    // a read maps the log's index, so that the file has its full size from now on
    if (opened != SQLITE_OK
        || sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)
            != SQLITE_OK)
        return nullptr;
    return keeper;
}

// The settings whose database the schema step has prepared in this program run.
struct Prepared
{
    ConnectionSetting setting;
    DatabaseStatus status;
    SqliteKeeper keeper;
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

void rememberPrepared(const ConnectionSetting &setting, DatabaseStatus status, SqliteKeeper keeper)
{
    const std::lock_guard guard(preparedLock);
    for (Prepared &entry : preparedDatabases()) {
        if (entry.setting == setting) {
            entry.status = status;
            if (keeper)
                entry.keeper = std::move(keeper);
            return;
        }
    }
    preparedDatabases().append({ setting, status, std::move(keeper) });
}

void forgetPrepared(const ConnectionSetting &setting)
{
    SqliteKeeper keeper; // closed outside the lock
    const std::lock_guard guard(preparedLock);
    QList<Prepared> &list = preparedDatabases();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).setting == setting) {
            keeper = std::move(list[i].keeper);
            list.removeAt(i);
            return;
        }
    }
}

// Reading or writing failed: when hardly any space is left where the file lies, that is why.
bool nearlyFull(const QString &path)
{
    constexpr qint64 Little = 1 << 20;
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() && storage.bytesAvailable() < Little;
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
{ }

Connection::Connection(const ConnectionSetting &setting, Purpose purpose)
    : m_setting(setting)
    , m_limits(ConnectionLimits::current())
    , m_name(nextConnectionName())
    , m_dialect(SqlDialect::create(
          setting.isEmbedded() ? SqlDialect::Kind::SQLite : SqlDialect::Kind::PostgreSQL))
    , m_idle(std::make_unique<QObject>())
{
    if (m_dialect->kind() == SqlDialect::Kind::PostgreSQL)
        m_watchdog = std::make_unique<ReplyWatchdog>();
    else
        m_sqliteWait = std::make_unique<SqliteWait>();
    if (purpose == Purpose::Work) {
        const auto remembered = preparedStatus(m_setting);
        const DatabaseStatus status = remembered ? *remembered : prepareDatabase(m_setting);
        m_readOnly = status.readOnly;
        m_customerSearchText = status.customerSearchText;
        m_articleSearchText = status.articleSearchText;
        m_customerSortKey = status.customerSortKey;
        m_orderLinePrices = status.orderLinePrices;
    }
    open(purpose);
}

Connection::~Connection()
{
    close();
}

DatabaseStatus Connection::prepareDatabase(const ConnectionSetting &setting)
{
    DatabaseStatus status;
    prepareAndOpen(setting, status)->close();
    return status;
}

std::unique_ptr<Connection> Connection::prepareAndOpen(
    const ConnectionSetting &setting, DatabaseStatus &status)
{
    try {
        std::unique_ptr<Connection> connection(new Connection(setting, Purpose::SchemaStep));
        status = SchemaStep::run(*connection);
        // handed on for work, it knows what any later connection knows
        connection->m_customerSearchText = status.customerSearchText;
        connection->m_articleSearchText = status.articleSearchText;
        connection->m_customerSortKey = status.customerSortKey;
        connection->m_orderLinePrices = status.orderLinePrices;
        if (status.customerSortKey) {
            for (const QString &sql : connection->dialect().customerList().sortKeyUpkeep())
                connection->run(sql);
        }
        for (const QString &sql : connection->dialect().shortSessionSetup())
            connection->run(sql);
        SqliteKeeper keeper;
        if (setting.isEmbedded() && !status.readOnly && !preparedStatus(setting))
            keeper = keepOpen(sqliteUri(setting.sqlitePath(), QStringLiteral("rw"), false));
        rememberPrepared(setting, status, std::move(keeper));
        return connection;
    } catch (...) {
        // a refused database stays refused for every later command, not only the first
        forgetPrepared(setting);
        throw;
    }
}

DatabaseStatus Connection::checkFile(const ConnectionSetting &setting)
{
    if (!setting.isEmbedded())
        throw KundoraError::program(QStringLiteral("Nur eine SQLite-Datei lässt sich so prüfen."));
    Connection connection(setting, Purpose::Check);
    const DatabaseStatus status = SchemaStep::run(connection);
    connection.close();
    return status;
}

Connection::Access Connection::checkServer(const ConnectionSetting &setting)
{
    // A file is opened through the schema step alone, which may make it.
    if (setting.isEmbedded())
        return Access::Ready;
    Connection connection(setting, Purpose::SchemaStep);
    const QString sql = SchemaSql::of(connection.dialect().kind()).accessRights();
    if (sql.isEmpty())
        return Access::Ready;
    QSqlQuery query = connection.prepare(sql);
    connection.exec(query);
    if (!query.next())
        throw connection.failure(query.lastError());
    const QString schema = query.value(0).toString();
    const bool mayCreate = query.value(1).toBool();
    const int tables = query.value(2).toInt();
    const bool mayWrite = query.value(3).toBool();
    connection.close();
    const int needed = int(Schema::allTables().size());
    const bool ready = !schema.isEmpty() && mayWrite && (tables == needed || mayCreate);
    if (!ready) {
        const auto yesNo
            = [](bool value) { return value ? QStringLiteral("ja") : QStringLiteral("nein"); };
        const QString details = schema.isEmpty()
            ? QStringLiteral("Kein Schema im Suchpfad, das dieser Benutzer verwenden darf.")
            : QStringLiteral("Schema %1: %2 von %3 Tabellen vorhanden; Tabellen anlegen: %4; "
                             "Zeilen lesen und schreiben: %5.")
                  .arg(schema)
                  .arg(tables)
                  .arg(needed)
                  .arg(yesNo(mayCreate), yesNo(mayWrite));
        throw DatabaseFailure::error(
            DatabaseFailure::Kind::NoPermission, setting, connection.limits(), details);
    }
    return tables == needed ? Access::Ready : Access::TablesToBeMade;
}

void Connection::openDriver(Purpose purpose)
{
    if (!m_setting.isEmbedded()) {
        logIn();
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(m_dialect->driverName(), m_name);
    const QString path = m_setting.sqlitePath();
    const QFileInfo file(path);
    QString mode = m_readOnly ? QStringLiteral("ro") : QStringLiteral("rw");
    if (purpose == Purpose::Check && file.exists()) {
        m_readOnly = true;
        mode = QStringLiteral("ro");
    } else if (purpose == Purpose::SchemaStep) {
        if (file.exists()) {
            m_readOnly = !file.isWritable() || !QFileInfo(file.absolutePath()).isWritable();
            mode = m_readOnly ? QStringLiteral("ro") : QStringLiteral("rw");
        } else {
            // Only the schema step makes a new file; later connections never do, so a file
            // removed while the program runs is reported instead of silently made anew.
            // A folder that is not there is made only for the default file: a path given
            // with a typing error would otherwise look like a database without customers.
            if (!m_setting.sqliteFile.isEmpty() && !QFileInfo(file.absolutePath()).isDir()) {
                throw KundoraError::dataAccess(
                    QStringLiteral(
                        "Die Datenbank „%1“ kann nicht angelegt werden, den Ordner „%2“ gibt es "
                        "nicht; bitte prüfen Sie den Pfad (--database-file oder „sqliteFile“ in "
                        "den Einstellungen) oder legen Sie den Ordner an.")
                        .arg(m_setting.description(),
                            KundoraError::echo(QDir::toNativeSeparators(file.absolutePath()),
                                KundoraError::NameLength)));
            }
            if (!QDir().mkpath(file.absolutePath())) {
                throw KundoraError::dataAccess(
                    QStringLiteral(
                        "Die Datenbank „%1“ kann nicht geöffnet werden: Der Ordner „%2“ lässt sich "
                        "nicht anlegen; bitte wählen Sie einen Ort, an dem Sie schreiben dürfen.")
                        .arg(m_setting.description(),
                            QDir::toNativeSeparators(file.absolutePath())));
            }
            mode = QStringLiteral("rwc");
        }
    } else if (!file.exists()) {
        throw KundoraError::dataAccess(QStringLiteral(
            "Die Datenbank „%1“ kann nicht geöffnet werden: Die Datei ist nicht mehr da; bitte "
            "stellen Sie sie wieder her oder starten Sie Kundora neu.")
                                           .arg(m_setting.description()));
    }
    db.setDatabaseName(sqliteUri(path, mode, m_readOnly));
    db.setConnectOptions(m_dialect->connectOptions(m_limits));
    if (!db.open())
        throw openFailure(db.lastError());
}

void Connection::logIn()
{
    if (loginsEnded)
        throw endingError(m_setting);
    awaitLoginThreadsAtExit();
    const auto login = std::make_shared<ServerLogin>();
    ++loginThreads;
    std::thread([login, owner = QThread::currentThread(), name = m_name, setting = m_setting,
                    driver = m_dialect->driverName(),
                    options = m_dialect->connectOptions(m_limits)] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
            db.setHostName(setting.host);
            if (setting.port > 0)
                db.setPort(setting.port);
            db.setDatabaseName(setting.catalogName());
            // Empty: libpq's own ways (PGUSER, the operating-system user; .pgpass, PGPASSWORD).
            db.setUserName(setting.user);
            db.setPassword(setting.password);
            // HighPrecision hands NUMERIC over as text, so amounts stay exact.
            db.setNumericalPrecisionPolicy(QSql::HighPrecision);
            db.setConnectOptions(options);
            const bool opened = db.open();
            std::unique_lock lock(login->mutex);
            if (!login->givenUp) {
                // Qt's connection is used by the thread its driver belongs to.
                if (db.driver())
                    db.driver()->moveToThread(owner);
                login->opened = opened;
                login->error = db.lastError();
                db = QSqlDatabase();
                login->done = true;
                --loginThreads;
                lock.unlock();
                login->changed.notify_all();
                return;
            }
            lock.unlock();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        --loginThreads;
    }).detach();

    std::unique_lock lock(login->mutex);
    while (!login->done) {
        if (waitGivenUp()) {
            login->givenUp = true;
            // The login's thread lets go of it.
            m_name.clear();
            throw loginsEnded && !DatabaseTask::cancelRequested() ? endingError(m_setting)
                                                                  : DatabaseTask::cancelledError();
        }
        login->changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (!login->opened)
        throw openFailure(login->error);
}

void Connection::open(Purpose purpose)
{
    try {
        openDriver(purpose);
        setUpSession();
    } catch (...) {
        close();
        throw;
    }
}

void Connection::setUpSession()
{
    if (m_dialect->kind() == SqlDialect::Kind::SQLite) {
        sqlite3 *handle = DriverHandle::sqlite(database());
        if (!handle || !SqliteFunctions::install(handle))
            throw KundoraError::dataAccess(
                QStringLiteral("Die SQLite-Verbindung lässt sich nicht einrichten; bitte "
                               "installieren Sie Kundora neu."));
        m_sqliteWait->limitMs = m_limits.busyMilliseconds;
        m_sqliteWait->noticeMs = m_limits.busyNoticeMilliseconds;
        sqlite3_busy_handler(handle, &SqliteWait::handler, m_sqliteWait.get());
    }
    for (const QString &sql : m_dialect->sessionSetup())
        run(sql);
    if (m_customerSortKey) {
        for (const QString &sql : m_dialect->customerList().sortKeyUpkeep())
            run(sql);
    }
    const QString limits = m_dialect->sessionLimits();
    if (!limits.isEmpty()) {
        QSqlQuery query = prepare(limits);
        const QStringList values = m_dialect->sessionLimitValues(m_limits);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values.at(i));
        exec(query);
    }
}

// A connection the server dropped (restarted, or ended by an administrator) is opened anew
// (PostgreSQL); queries of the old one no longer work.
void Connection::reopen()
{
    if (m_watchdog)
        m_watchdog->disarm();
    database().close();
    m_replaced.append(std::exchange(m_name, nextConnectionName()));
    m_inTransaction = false;
    logIn();
    setUpSession();
}

KundoraError Connection::openFailure(const QSqlError &error) const
{
    const auto kind = DatabaseFailure::classify(m_dialect->kind() == SqlDialect::Kind::PostgreSQL,
        error, DatabaseFailure::Phase::Opening, true, false);
    return reported(kind, error);
}

KundoraError Connection::failure(const QSqlError &error) const
{
    const bool postgres = m_dialect->kind() == SqlDialect::Kind::PostgreSQL;
    QSqlError coded = error;
    bool numbered = false;
    error.nativeErrorCode().toInt(&numbered);
    // Qt's SQLite driver gives no code when a commit fails, which is where a full disk shows
    // in a transaction; the connection still knows it.
    if (!postgres && !numbered && !m_name.isEmpty()) {
        if (sqlite3 *handle = DriverHandle::sqlite(QSqlDatabase::database(m_name, false))) {
            const int code = sqlite3_extended_errcode(handle);
            if (code != SQLITE_OK)
                coded = QSqlError(
                    error.driverText(), error.databaseText(), error.type(), QString::number(code));
        }
    }
    const auto kind = DatabaseFailure::classify(postgres, coded, DatabaseFailure::Phase::Statement,
        isBroken(), m_watchdog && m_watchdog->fired());
    return reported(kind, coded);
}

KundoraError Connection::reported(DatabaseFailure::Kind kind, const QSqlError &error) const
{
    if (kind == DatabaseFailure::Kind::DiskError && nearlyFull(m_setting.sqlitePath()))
        kind = DatabaseFailure::Kind::DiskFull;
    return DatabaseFailure::error(kind, m_setting, m_limits, DatabaseFailure::details(error));
}

void Connection::releaseDatabase(const QString &sqlitePath)
{
    const QString path = QFileInfo(sqlitePath).absoluteFilePath();
    QList<Prepared> released;
    {
        const std::lock_guard guard(preparedLock);
        QList<Prepared> &list = preparedDatabases();
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            const ConnectionSetting &setting = list.at(i).setting;
            if (setting.isEmbedded() && QFileInfo(setting.sqlitePath()).absoluteFilePath() == path)
                released.append(list.takeAt(i));
        }
    }
}

void Connection::releaseDatabases()
{
    QList<Prepared> released;
    {
        const std::lock_guard guard(preparedLock);
        released.swap(preparedDatabases());
    }
}

Connection::GiveUpWhen::GiveUpWhen(std::function<bool()> stop)
    : m_stop(std::move(stop))
    , m_before(std::exchange(givingUp, &m_stop))
{ }

Connection::GiveUpWhen::~GiveUpWhen()
{
    givingUp = m_before;
}

void Connection::shareLockWaits(bool shared)
{
    if (m_sqliteWait) {
        m_sqliteWait->shared = shared;
        m_sqliteWait->spentBefore = 0;
        m_sqliteWait->spent = 0;
    }
}

bool Connection::endLogins()
{
    loginsEnded = true;
    return loginThreads > 0;
}

void Connection::close()
{
    if (m_watchdog)
        m_watchdog->disarm();
    for (const QString &name : std::exchange(m_replaced, {}))
        QSqlDatabase::removeDatabase(name);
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
        throw KundoraError::dataAccess(QStringLiteral(
            "Die Verbindung zur Datenbank ist schon geschlossen; bitte versuchen Sie es erneut."));
    return QSqlDatabase::database(m_name, false);
}

bool Connection::gaveUpWaiting() const
{
    return m_watchdog && m_watchdog->fired();
}

pg_conn *Connection::serverHandle() const
{
    return m_name.isEmpty() ? nullptr
                            : DriverHandle::postgres(QSqlDatabase::database(m_name, false));
}

bool Connection::isBroken() const
{
    if (!m_watchdog)
        return false;
    const auto *connection = serverHandle();
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

std::function<void()> Connection::interrupter() const
{
    if (m_watchdog)
        return [watchdog = m_watchdog.get()] { watchdog->fireNow(); };
    if (sqlite3 *handle = DriverHandle::sqlite(database()))
        return [handle] { sqlite3_interrupt(handle); };
    return {};
}

void Connection::beginWait(bool cancellable)
{
    if (DatabaseTask::inStep()) {
        // A cancelled step goes no further; what it began is rolled back.
        if (cancellable && DatabaseTask::cancelRequested())
            throw DatabaseTask::cancelledError();
        if (std::function<void()> interrupt = interrupter())
            DatabaseTask::setInterrupt(std::move(interrupt));
    }
    if (!m_watchdog)
        return;
    // What broke before is mended before the next statement, unless a transaction was lost
    // with it: then only rollback() clears the way.
    if (!m_inTransaction && isBroken())
        reopen();
    const auto *connection = serverHandle();
    m_watchdog->arm(
        connection ? PQsocket(connection) : -1, std::chrono::seconds(m_limits.replySeconds));
    // Reading the rows and dropping a statement talk to the server too, after the call that
    // armed the watch: it stands down only when the thread is idle again.
    if (!m_idlePosted && QThread::currentThread()->eventDispatcher()) {
        m_idlePosted = true;
        QMetaObject::invokeMethod(
            m_idle.get(),
            [this] {
                m_idlePosted = false;
                m_watchdog->disarm();
            },
            Qt::QueuedConnection);
    }
}

void Connection::endWait()
{
    DatabaseTask::clearInterrupt();
    if (m_sqliteWait && m_sqliteWait->noticeShown) {
        m_sqliteWait->noticeShown = false;
        DatabaseWait::ended();
    }
}

// Preparing changes nothing on the server, so a statement of any kind is prepared again on a
// new connection; running one again is for reads only.
bool Connection::mayRepeat(const QString &sql, bool preparing) const
{
    return m_watchdog && !m_inTransaction && (preparing || isRead(sql)) && isBroken()
        && !m_watchdog->fired();
}

QSqlQuery Connection::prepare(const QString &sql)
{
    for (int attempt = 0;; ++attempt) {
        beginWait();
        QSqlQuery query(database());
        // PostgreSQL hands over the whole result at once, so reading the rows never waits
        // for the server; SQLite steps through its rows.
        query.setForwardOnly(m_dialect->kind() == SqlDialect::Kind::SQLite);
        const bool prepared = query.prepare(sql);
        const QSqlError error = query.lastError();
        endWait();
        if (prepared)
            return query;
        if (attempt == 0 && mayRepeat(sql, true)) {
            reopen();
            continue;
        }
        throw failure(error);
    }
}

// Statements without parameters that a database may refuse to prepare (schema, settings).
void Connection::run(const QString &sql)
{
    beginWait();
    QSqlQuery query(database());
    const bool done = query.exec(sql);
    const QSqlError error = query.lastError();
    endWait();
    if (!done)
        throw failure(error);
}

void Connection::exec(QSqlQuery &query)
{
    beginWait();
    bool done = query.exec();
    QSqlError error = query.lastError();
    endWait();
    if (done)
        return;
    const QString sql = query.lastQuery();
    if (mayRepeat(sql)) {
        const QVariantList values = query.boundValues();
        reopen();
        query = prepare(sql);
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values.at(i));
        beginWait();
        done = query.exec();
        error = query.lastError();
        endWait();
        if (done)
            return;
    }
    throw failure(error);
}

FieldValue Connection::value(Statement statement)
{
    QSqlQuery query = prepare(m_dialect->bulkLoad().statement(statement));
    exec(query);
    if (!query.next())
        return FieldValue();
    return SqlDialect::fromGeneric(query.value(0));
}

void Connection::execute(Statement statement)
{
    for (const QString &sql : m_dialect->bulkLoad().statements(statement)) {
        QSqlQuery query = prepare(sql);
        exec(query);
    }
}

void Connection::beginTransaction()
{
    beginWait();
    QSqlDatabase db = database();
    const bool begun = db.transaction();
    const QSqlError error = db.lastError();
    endWait();
    if (!begun)
        throw failure(error);
    m_inTransaction = true;
}

void Connection::beginWriteTransaction()
{
    run(m_dialect->beginWriteTransaction());
    m_inTransaction = true;
}

void Connection::commit()
{
    beginWait();
    QSqlDatabase db = database();
    const bool committed = db.commit();
    const QSqlError error = db.lastError();
    endWait();
    if (!committed)
        throw failure(error);
    m_inTransaction = false;
}

void Connection::rollback()
{
    if (!m_name.isEmpty() && m_inTransaction) {
        // Still in the transaction, so a broken connection is not opened anew here.
        beginWait(false);
        QSqlDatabase::database(m_name, false).rollback();
        endWait();
    }
    m_inTransaction = false;
}
