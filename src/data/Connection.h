#pragma once

#include "data/ConnectionLimits.h"
#include "data/ConnectionSetting.h"
#include "data/DatabaseFailure.h"
#include "data/FieldValue.h"
#include "data/KundoraError.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QSqlError;
class QSqlQuery;
class ReplyWatchdog;
class SqlDialect;
struct SqliteWait;
struct pg_conn;

// A statement on whole tables (BulkLoadSql.h).
enum class Statement;

// What the start-up step found.
struct DatabaseStatus
{
    // The SQLite file or its folder cannot be written: the data can be viewed, every write
    // fails with a message that says so.
    bool readOnly = false;
    // Kunden has the search index (schema 7 on, once the tables' owner has started the
    // program, and whole: another program may have dropped a part of it): the list's filter
    // reads it instead of the three columns.
    bool customerSearchText = false;
    // Artikel has the stored search text (PostgreSQL from schema 9 on, once the tables' owner
    // has started the program): the article list's filter reads it instead of the three
    // columns.
    bool articleSearchText = false;
    // Kunden has the stored sort key of the surname (SQLite from schema 4 on): the list sorts
    // by it while no surname lacks its key.
    bool customerSortKey = false;
    // Bestellungen keeps each line's price and tax rate (schema 5 on, once the tables' owner
    // has started the program).
    bool orderLinePrices = false;
};

// One open connection; closed by close() or when it goes out of scope, so that a command
// abandoned by an error leaves nothing open. Opening runs no schema statement: the first
// connection of a program run to a database runs the schema step once (prepareDatabase).
//
// Every wait is bounded (ConnectionLimits). A read that finds the connection broken, outside
// a transaction, opens it anew and runs once more; a write is never repeated, and a broken
// transaction is reported. Failures carry a German sentence and the database's own text as
// details.
class Connection
{
public:
    explicit Connection(const ConnectionSetting &setting);

    // The start-up step: makes the tables when the database is new, upgrades an older schema,
    // and otherwise only checks that the tables have the columns the program needs. Refuses a
    // database that is not ours with a German message and changes nothing in it then. Runs
    // each time it is called; the result holds for every connection opened with the setting
    // afterwards.
    static DatabaseStatus prepareDatabase(const ConnectionSetting &setting);
    // The same, keeping the step's connection open for a short piece of work that follows it,
    // which saves opening a second one.
    static std::unique_ptr<Connection> prepareAndOpen(
        const ConnectionSetting &setting, DatabaseStatus &status);
    // The start-up step's checks and refusals on a file opened for reading only, so nothing in
    // it changes; remembers nothing for later connections (a backup is checked this way).
    static DatabaseStatus checkFile(const ConnectionSetting &setting);
    // Forgets what the schema step found and lets go of the handles kept for SQLite files, the
    // last step of a program run: the last handle to close removes SQLite's -wal and -shm.
    static void releaseDatabases();
    // The same for one SQLite file only, before the file is replaced.
    static void releaseDatabase(const QString &sqlitePath);
    // The program is ending: a login at a server under way is given up at once, on every thread,
    // and none begins. True while a login given up still holds a thread of its own: libpq ends it
    // only at the connection time limit, so the process then ends without what runs after main.
    static bool endLogins();
    // For a server the user is about to choose: logs in with the same bounded waits as any
    // connection and reads, without writing anything, whether this login may work with the
    // program's tables. Throws the failure (login refused, password needed, no answer, missing
    // right) as a German message.
    enum class Access { Ready, TablesToBeMade };
    static Access checkServer(const ConnectionSetting &setting);
    // While one lives, the waits of its thread for a login at a server or for another program's
    // lock on a SQLite file give up as soon as stop() says so, as for a cancelled step: for a
    // reader of its own that nobody waits for once it is not wanted.
    class GiveUpWhen
    {
    public:
        explicit GiveUpWhen(std::function<bool()> stop);
        ~GiveUpWhen();
        GiveUpWhen(const GiveUpWhen &) = delete;
        GiveUpWhen &operator=(const GiveUpWhen &) = delete;

    private:
        std::function<bool()> m_stop;
        const std::function<bool()> *m_before;
    };
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void close();
    bool isOpen() const;
    // What ends this connection's statement at once from any thread, as a cancel does: SQLite's
    // is interrupted, a server's socket shut down and the statement not sent again. Valid while
    // the connection lives.
    std::function<void()> interrupter() const;

    const ConnectionSetting &setting() const { return m_setting; }
    const SqlDialect &dialect() const { return *m_dialect; }
    QSqlDatabase database() const;
    const ConnectionLimits &limits() const { return m_limits; }
    // The program gave up waiting for the server's answer since the last statement began and
    // dropped the connection (PostgreSQL).
    bool gaveUpWaiting() const;

    // One value of a statement's first row; null when it returns no row.
    FieldValue value(Statement statement);
    // A statement whose result, if any, is not used.
    void execute(Statement statement);

    bool isReadOnly() const { return m_readOnly; }
    // As the schema step found it (DatabaseStatus).
    bool hasCustomerSearchText() const { return m_customerSearchText; }
    bool hasArticleSearchText() const { return m_articleSearchText; }
    bool hasCustomerSortKey() const { return m_customerSortKey; }
    bool hasOrderLinePrices() const { return m_orderLinePrices; }

    // From shareLockWaits(true) on until shareLockWaits(false), all statements together wait
    // for another program's lock on a SQLite file no longer than one of them would: the parts
    // of one step the user waits for.
    void shareLockWaits(bool shared);

    void beginTransaction();
    // A transaction that holds the write lock from the start (see SqlDialect).
    void beginWriteTransaction();
    void commit();
    void rollback(); // never throws: it runs on failure paths

    // Prepares and runs queries; a failure becomes a data-access error with the database's
    // own text. A query given to exec() may be replaced by a new one on a new connection.
    QSqlQuery prepare(const QString &sql);
    void exec(QSqlQuery &query);
    // Statements without parameters that a database may refuse to prepare (schema, settings).
    void run(const QString &sql);

private:
    enum class Purpose { Work, SchemaStep, Check };
    Connection(const ConnectionSetting &setting, Purpose purpose);
    void open(Purpose purpose);
    void openDriver(Purpose purpose);
    // A server's login, waited for here until it is done, the step is cancelled or the program
    // ends (endLogins); throws what it reports.
    void logIn();
    void setUpSession();
    void reopen();
    // Around every call that may wait for the database.
    // cancellable: a step the user cancelled stops here (not so for a rollback).
    void beginWait(bool cancellable = true);
    void endWait();
    bool isBroken() const;
    pg_conn *serverHandle() const; // PostgreSQL; null once closed
    bool mayRepeat(const QString &sql, bool preparing = false) const;
    KundoraError failure(const QSqlError &error) const;
    KundoraError openFailure(const QSqlError &error) const;
    KundoraError reported(DatabaseFailure::Kind kind, const QSqlError &error) const;

    ConnectionSetting m_setting;
    ConnectionLimits m_limits;
    QString m_name;
    // Connections replaced by reopen(), let go of with this one: queries may still refer to them.
    QStringList m_replaced;
    std::unique_ptr<SqlDialect> m_dialect;
    bool m_inTransaction = false;
    bool m_readOnly = false;
    bool m_customerSearchText = false;
    bool m_articleSearchText = false;
    bool m_customerSortKey = false;
    bool m_orderLinePrices = false;
    std::unique_ptr<ReplyWatchdog> m_watchdog; // PostgreSQL
    std::unique_ptr<SqliteWait> m_sqliteWait; // SQLite
    // Lives in the connection's thread: the watchdog stands down once that thread is idle.
    std::unique_ptr<QObject> m_idle;
    bool m_idlePosted = false;
};
