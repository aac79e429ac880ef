/*
 * Prepares the test process and gives tests their databases, then stages the trouble they need:
 * read-only files, locks held by others, ended or frozen server processes, and ports that refuse
 * or stay silent. The start-up function sets the environment first, and the PostgreSQL helpers
 * build on it: the search path leads connections to this program's schema, and the application
 * name lets its sessions be found. Raw driver connections do the work that must go past the data
 * layer. The staging classes undo their effect in their destructors, so the order in which a test
 * declares them matters.
 */
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace {

// Each test program works in a PostgreSQL schema of its own on the test server, so programs run
// in parallel without touching each other's tables. libpq reads PGOPTIONS on every connection,
// the program's own ones too.
QString postgresSchema()
{
    QString name = QStringLiteral("kundora_")
        + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toLower();
    // The name goes into SQL without quotes, so only lower-case ASCII letters, digits and
    // underscores may remain: a program called tst_Order-List gets kundora_tst_order_list.
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = u'_';
    }
    return name;
}

// Runs before every test's main body: German formats, and data folders of a test's own.
void prepareTestProcess()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStandardPaths::setTestModeEnabled(true);
    qputenv("PGOPTIONS", QByteArrayLiteral("-c search_path=") + postgresSchema().toUtf8());
    // Sessions of this test program can be told from those of programs running beside it.
    qputenv("PGAPPNAME", "kundora-test-" + QByteArray::number(QCoreApplication::applicationPid()));
}
// Qt calls the function while the QCoreApplication is constructed. It cannot run earlier, because
// the schema name comes from applicationFilePath(), and it must run before the first connection,
// because libpq reads the environment then.
Q_COREAPP_STARTUP_FUNCTION(prepareTestProcess)

QTemporaryDir &scratchFolder()
{
    // One folder for the whole process, removed with its files when the program exits normally.
    static QTemporaryDir folder;
    return folder;
}

// An unset host stays empty, which emptyDatabase() takes as "no server". An unset or non-numeric
// port becomes 0, and the driver's default port is then used.
ConnectionSetting postgresSetting()
{
    ConnectionSetting setting;
    setting.host = qEnvironmentVariable("KUNDORA_TEST_PG_HOST");
    setting.port = qEnvironmentVariableIntValue("KUNDORA_TEST_PG_PORT");
    return setting;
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
    // Only a number other than 0 counts as yes; unset, empty or a word such as "true" reads as 0.
    return qEnvironmentVariableIntValue("KUNDORA_TEST_REQUIRE_PG") != 0;
}

// SQLite calls give separate files, but PostgreSQL calls in one program share one schema: a second
// call wipes the database that the first one handed out.
std::optional<ConnectionSetting> emptyDatabase(Engine engine)
{
    static int counter = 0;
    ConnectionSetting setting;
    if (engine == Engine::SQLite) {
        // The counter never goes back, so no two calls get the same path. Nothing is created yet;
        // SQLite makes the file when it is first opened.
        setting.sqliteFile
            = scratchFolder().filePath(QStringLiteral("test-%1.sqlite").arg(++counter));
    } else {
        setting = postgresSetting();
        if (setting.host.isEmpty())
            return std::nullopt;
        const QString schema = postgresSchema();
        try {
            // Our own schema, dropped with everything in it, instead of the tables one by one:
            // a test may leave tables of other shapes behind.
            rawExec(setting,
                { QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema),
                    QStringLiteral("CREATE SCHEMA %1").arg(schema) });
        } catch (const KundoraError &error) {
            qWarning("PostgreSQL test server: %s", error.what());
            return std::nullopt;
        }
    }
    return setting;
}

std::optional<ConnectionSetting> freshDatabase(Engine engine)
{
    auto setting = emptyDatabase(engine);
    if (!setting)
        return setting;
    try {
        // A failed schema step gives an empty result just as a missing server does, so only the
        // warning tells the two apart.
        Connection::prepareDatabase(*setting);
    } catch (const KundoraError &error) {
        qWarning("schema step on the fresh database: %s", error.what());
        return std::nullopt;
    }
    return setting;
}

QString postgresSchemaName()
{
    return postgresSchema();
}

// Statements run one by one without a common transaction: when the third fails, the first two stay
// in effect and the rest are not run.
QList<QStringList> rawExec(const ConnectionSetting &setting, const QStringList &statements)
{
    static int counter = 0;
    // A name per call, because addDatabase() would replace an existing connection of the same
    // name.
    const QString name = QStringLiteral("kundora-test-raw-%1").arg(++counter);
    QList<QStringList> lastRows;
    QString failure;
    {
        // The handle lives in a block of its own: removeDatabase() needs every QSqlDatabase and
        // QSqlQuery of the connection to be gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(
            setting.isEmbedded() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (setting.isEmbedded()) {
            db.setDatabaseName(setting.sqlitePath());
        } else {
            db.setHostName(setting.host);
            if (setting.port > 0)
                db.setPort(setting.port);
            db.setDatabaseName(ConnectionSetting::Catalog);
            db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        }
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            for (const QString &sql : statements) {
                QSqlQuery query(db);
                if (!query.exec(sql)) {
                    failure = sql + QStringLiteral(": ") + query.lastError().text();
                    break;
                }
                // Emptied for each statement, so a last statement without rows returns an empty
                // list even if an earlier one found some.
                lastRows.clear();
                while (query.next()) {
                    QStringList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << (query.isNull(i) ? QStringLiteral("NULL")
                                                : query.value(i).toString());
                    lastRows << row;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // Thrown only now, so that the connection is closed and removed after a failure as well.
    if (!failure.isEmpty())
        throw KundoraError::dataAccess(failure);
    return lastRows;
}

// The user nobody cannot enter a private TMPDIR of root's.
static QString readOnlyFolderTemplate()
{
    const QString base = ::geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath();
    return base + QStringLiteral("/kundora-read-only-XXXXXX");
}

// Each early return leaves m_valid false, so a test has to ask isValid() before it uses the
// database.
ReadOnlyDatabase::ReadOnlyDatabase(Kind kind)
    : m_folder(readOnlyFolderTemplate())
{
    if (!m_folder.isValid())
        return;
    m_setting.sqliteFile = m_folder.filePath(QStringLiteral("KundoraSQL.sqlite"));
    try {
        Connection::prepareDatabase(m_setting);
        Connection connection(m_setting);
        Recordset kunden(connection, Table::Kunden);
        kunden.addNew();
        kunden.setField(QStringLiteral("Nachname"), QStringLiteral("Lindqvist"));
        kunden.update();
    } catch (const KundoraError &error) {
        qWarning("read-only database: %s", error.what());
        return;
    }
    // as a program that has ended leaves it: the file alone, its log written into it
    Connection::releaseDatabases();
    // the other user must reach the folder, and find exactly one of the two writable
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions enterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    const bool fileReadOnly = kind == Kind::File;
    // Rights are taken away last, once the database has been written. Kind::File gives folder 0777
    // and file 0444; Kind::Folder gives folder 0555 and file 0666.
    m_valid = QFile::setPermissions(m_folder.path(),
                  readable | enterable | (fileReadOnly ? writable : QFile::Permissions()))
        && QFile::setPermissions(
            m_setting.sqliteFile, readable | (fileReadOnly ? QFile::Permissions() : writable));
}

ReadOnlyDatabase::~ReadOnlyDatabase()
{
    // The folder needs its write permission back before m_folder, destroyed after this body, can
    // remove the file in it. An AsOtherUser must have ended by then, as only the owner or root may
    // change permissions.
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(m_setting.sqliteFile, QFile::ReadOwner | QFile::WriteOwner);
}

QStringList ReadOnlyDatabase::folderEntries() const
{
    // Hidden files are listed too, and the order is by name, so lists taken before and after can
    // be compared directly.
    return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray ReadOnlyDatabase::bytes() const
{
    QFile file(m_setting.sqliteFile);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

AsOtherUser::AsOtherUser()
{
    // File permissions bind root only when it gives up its identity; the saved user id keeps
    // the way back.
    if (::geteuid() != 0)
        return;
    // The group goes first, because a process that has given up root may no longer change it. The
    // third argument leaves 0 as the saved id, which the destructor returns to.
    m_switched = ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
}

AsOtherUser::~AsOtherUser()
{
    if (m_switched) {
        // The reverse order: the user id must be root again before the group may be set. Going on
        // under the wrong user would falsify later tests, hence the abort.
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0)
            qFatal("cannot return to the root user");
    }
}

ConnectionLimits shortLimits()
{
    // The limits are staggered: 1 s for a lock, 2 s for a statement, 3 s for a reply. The busy
    // notice at 300 ms falls well inside the 1500 ms of busy waiting.
    ConnectionLimits limits;
    limits.connectSeconds = 2; // libpq's least
    limits.statementSeconds = 2;
    limits.lockSeconds = 1;
    limits.replySeconds = 3;
    limits.busyMilliseconds = 1500;
    limits.busyNoticeMilliseconds = 300;
    return limits;
}

ConnectionLimits patientLimits()
{
    // Limits not named here keep the defaults of ConnectionLimits.
    ConnectionLimits limits;
    limits.replySeconds = 30;
    limits.busyMilliseconds = 30'000;
    return limits;
}

int storedVersion(Engine engine, const ConnectionSetting &setting)
{
    try {
        const QList<QStringList> rows = rawExec(setting,
            { engine == Engine::SQLite
                    ? QStringLiteral("PRAGMA user_version")
                    : QStringLiteral("SELECT \"Version\" FROM \"KundoraSchema\"") });
        // Anything but exactly one row gives -1, and so does a failed query, such as a missing
        // version table. A SQLite file without a version still answers, with 0.
        return rows.size() == 1 ? rows.constFirst().value(0).toInt() : -1;
    } catch (const KundoraError &) {
        return -1;
    }
}

QList<qint32> sorted(QList<qint32> keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

void addWrittenElsewhereRows(const QList<WrittenElsewhere> &cases)
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint32>>("expected");
    // Values must be streamed in the order of the columns above; newRow() has already filled the
    // first. Three cases on two engines make six rows.
    for (Engine engine : engines()) {
        for (const WrittenElsewhere &c : cases)
            newRow(engine, c.name) << c.statements << c.text << c.expected;
    }
}

namespace {

// A failure is only reported as a warning. The returned query then has no rows, so callers notice
// it by next() being false.
QSqlQuery runRaw(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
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
        qWarning(
            "test statement failed: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return query;
}

} // namespace

qint64 backendPid(Connection &connection)
{
    // Asked over the connection itself, since the function names the process serving the session
    // that calls it.
    QSqlQuery query = runRaw(connection.database(), QStringLiteral("SELECT pg_backend_pid()"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

namespace {

// A plain driver connection: the program's own would wait for the schema's locks, which the
// session about to be ended may hold.
template <typename Work> void asAdministrator(const ConnectionSetting &setting, Work work)
{
    // The name is fixed, so calls must not be nested: the work may not start another
    // asAdministrator().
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
    asAdministrator(setting, [pid](const QSqlDatabase &db) {
        runRaw(db, QStringLiteral("SELECT pg_terminate_backend(?)"), { pid });
        // The server ends the process a moment later; wait until it is gone.
        for (int i = 0; i < 100; ++i) {
            // Asked afresh in each round, up to 100 rounds with 20 ms between them; after about
            // two seconds the wait ends without a message.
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
    asAdministrator(setting, [&pids](const QSqlDatabase &db) {
        // The administrator connection takes its application name from PGAPPNAME like the
        // program's own, so the comparison finds this process's sessions and leaves out those of
        // tests running beside it. Its own session is excluded by pid.
        QSqlQuery query = runRaw(db,
            QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                           "AND application_name = current_setting('application_name') "
                           "AND pid <> pg_backend_pid()"));
        while (query.next())
            pids.append(query.value(0).toLongLong());
    });
    return pids;
}

int terminateProgramSessions(const ConnectionSetting &setting)
{
    // The list is complete, and the connection that fetched it removed, before terminateBackend()
    // opens one under the same name.
    const QList<qint64> pids = programSessions(setting);
    for (qint64 pid : pids)
        terminateBackend(setting, pid);
    // Counts the sessions found, not those confirmed as ended.
    return int(pids.size());
}

LoopbackPort::LoopbackPort(int backlog)
    : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address carries port 0, so bind picks a free one and getsockname tells which. Any step
    // that fails ends the chain and leaves m_port at 0. Without a backlog listen is skipped: the
    // port stays taken but refuses connections.
    if (m_socket >= 0
        && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && (backlog <= 0 || ::listen(m_socket, backlog) == 0)
        && ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

LoopbackPort::~LoopbackPort()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

// The kernel completes the connections in the backlog; nobody ever reads from them.
SilentServer::SilentServer()
    : m_listening(16)
{ }

ConnectionSetting SilentServer::setting() const
{
    ConnectionSetting setting;
    setting.host = QStringLiteral("127.0.0.1");
    setting.port = port();
    return setting;
}

FrozenProcesses::FrozenProcesses(const QList<qint64> &pids)
    : m_pids(pids)
{
    // Signals reach only processes of this machine, so the server must run here, under a user this
    // test may signal.
    for (const qint64 pid : m_pids)
        ::kill(pid_t(pid), SIGSTOP);
}

FrozenProcesses::~FrozenProcesses()
{
    thaw();
}

void FrozenProcesses::thaw()
{
    for (const qint64 pid : std::as_const(m_pids))
        ::kill(pid_t(pid), SIGCONT);
    // Makes a second call do nothing: after an early thaw() the destructor does not signal pids
    // that may belong to other processes by now.
    m_pids.clear();
}

namespace {

// How long this thread has waited, ready to run, for a processor, as the kernel counts it (the
// second number of its schedstat, in nanoseconds); 0 where the kernel does not say.
qint64 runQueueNanoseconds()
{
    // Describes the calling thread, so a measurement must begin and end on the same thread.
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> numbers = file.readLine().simplified().split(' ');
    return numbers.size() >= 2 ? numbers.at(1).toLongLong() : 0;
}

} // namespace

// The clock and queuedBefore mark the same moment, the last tick, and must be reset together.
struct EventGaps::State
{
    QTimer timer;
    QElapsedTimer since;
    qint64 queuedBefore = 0;
    qint64 longest = 0;
    int ticks = 0;

    qint64 gapSoFar() const
    {
        // Example: 42 ms since the last tick, of which 12 ms were spent queued for a processor,
        // make a gap of 30 ms. Fractions of a millisecond are dropped.
        return (since.nsecsElapsed() - (runQueueNanoseconds() - queuedBefore)) / 1'000'000;
    }
};

EventGaps::EventGaps()
    : m_state(std::make_unique<State>())
{
    State *state = m_state.get();
    state->timer.setInterval(5);
    // The timer is also the context object, so the connection ends with it and the captured
    // pointer cannot outlive the state.
    QObject::connect(&state->timer, &QTimer::timeout, &state->timer, [state] {
        // The gap is taken before the clock restarts, otherwise it would be lost.
        state->longest = std::max(state->longest, state->gapSoFar());
        state->since.start();
        state->queuedBefore = runQueueNanoseconds();
        ++state->ticks;
    });
    state->since.start();
    state->queuedBefore = runQueueNanoseconds();
    state->timer.start();
}

EventGaps::~EventGaps() = default;

qint64 EventGaps::longestMilliseconds() const
{
    // The gap still running counts too: right after a blocking call no tick has happened yet that
    // could have recorded it.
    return std::max(m_state->longest, m_state->gapSoFar());
}

int EventGaps::ticks() const
{
    // Zero means the timer never fired, so the event loop did not run while this object lived.
    return m_state->ticks;
}

WriterHoldingLock::WriterHoldingLock(const ConnectionSetting &setting, bool readersToo)
    : m_connection(std::make_unique<Connection>(setting))
{
    // Locks last as long as the transaction, which stays open until the destructor rolls it back.
    m_connection->beginTransaction();
    // The DELETE matches no row, yet as a writing statement it takes SQLite's write lock;
    // readersToo plays no part there. On PostgreSQL, EXCLUSIVE still lets plain reads through,
    // while ACCESS EXCLUSIVE stops them as well.
    if (setting.isEmbedded())
        runRaw(
            m_connection->database(), QStringLiteral("DELETE FROM \"Bestellungen\" WHERE 0 = 1"));
    else
        runRaw(m_connection->database(),
            QStringLiteral("LOCK TABLE \"Kunden\", \"Artikel\", \"Bestellungen\" IN %1 MODE")
                .arg(
                    readersToo ? QStringLiteral("ACCESS EXCLUSIVE") : QStringLiteral("EXCLUSIVE")));
}

WriterHoldingLock::~WriterHoldingLock()
{
    m_connection->rollback();
}

// The object's address in the name keeps holders that live at the same time apart.
ProgramHoldingFile::ProgramHoldingFile(const QString &sqlitePath, Hold hold)
    : m_name(QStringLiteral("kundora-other-program-%1").arg(quintptr(this)))
{
    QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    file.setDatabaseName(sqlitePath);
    if (!file.open())
        return;
    QSqlQuery query(file);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return;
    m_version = query.value(0).toInt();
    if (hold == Hold::WriteLockOnOlderVersion) {
        // The version is lowered before the transaction begins, so it is committed at once: others
        // can read it, and the ROLLBACK in release() does not undo it. A file at version 7 is left
        // at 6, and version() returns 6.
        m_holding = query.exec(QStringLiteral("PRAGMA user_version = %1").arg(--m_version))
            && query.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        // In exclusive locking mode SQLite keeps its file locks after a transaction ends. BEGIN
        // EXCLUSIVE takes them, and COMMIT leaves them in place until the connection closes.
        m_holding = query.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"))
            && query.exec(QStringLiteral("BEGIN EXCLUSIVE"))
            && query.exec(QStringLiteral("COMMIT"));
    }
}

ProgramHoldingFile::~ProgramHoldingFile()
{
    // Closes the connection first; the handle inside release() is gone when it returns, as
    // removeDatabase() requires.
    release();
    QSqlDatabase::removeDatabase(m_name);
}

void ProgramHoldingFile::release()
{
    // The false keeps Qt from opening the connection again, so a repeated release finds it closed
    // and does nothing more.
    QSqlDatabase file = QSqlDatabase::database(m_name, false);
    if (file.isOpen()) {
        // Ends the write transaction of WriteLockOnOlderVersion. After an exclusive hold no
        // transaction is open, the statement fails without effect, and closing is what frees the
        // file.
        QSqlQuery(file).exec(QStringLiteral("ROLLBACK"));
        file.close();
    }
    m_holding = false;
}

// Each row becomes one string such as 1|NULL|Anna, and an empty table an empty list. A null and
// the text NULL look the same here.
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
