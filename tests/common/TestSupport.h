#pragma once

#include "data/ConnectionLimits.h"
#include "data/ConnectionSetting.h"
#include "data/KundoraError.h"
#include "data/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

class Connection;

namespace TestSupport {

enum class Engine { SQLite, PostgreSQL };

QString engineName(Engine engine);
QList<Engine> engines();

// A data row named after its engine, with the engine already in the first column
// (declare it with QTest::addColumn<TestSupport::Engine>("engine")).
QTestData &newRow(Engine engine, const char *name);
// The engine column and one row per engine, for tests whose only parameter is the engine.
void addEngineRows(const char *name = "");

// A database for one test with the program's tables and no rows: a new SQLite file, or this
// test program's own schema on the test server, emptied and given the tables by the schema
// step. Empty when the engine is not available.
std::optional<ConnectionSetting> freshDatabase(Engine engine);
// The same without the schema step: a file that does not exist yet, or an empty schema.
std::optional<ConnectionSetting> emptyDatabase(Engine engine);
// The PostgreSQL schema this test program works in (its search_path).
QString postgresSchemaName();
// Statements sent past the program's data layer, for fixtures the program would never make
// (tables of other shapes, rights of other roles); the rows of the last one as text.
QList<QStringList> rawExec(const ConnectionSetting &setting, const QStringList &statements);

// A SQLite database with the program's tables and one customer, in a folder of its own, that
// a test may read but not write (run it under AsOtherUser when root): the file itself is
// read-only, or the folder it lies in. Permissions are given back at the end.
class ReadOnlyDatabase
{
public:
    enum class Kind { File, Folder };
    explicit ReadOnlyDatabase(Kind kind);
    ~ReadOnlyDatabase();
    ReadOnlyDatabase(const ReadOnlyDatabase &) = delete;
    ReadOnlyDatabase &operator=(const ReadOnlyDatabase &) = delete;

    bool isValid() const { return m_valid; }
    const ConnectionSetting &setting() const { return m_setting; }
    QStringList folderEntries() const; // the files beside the database, itself included
    QByteArray bytes() const;

private:
    QTemporaryDir m_folder;
    ConnectionSetting m_setting;
    bool m_valid = false;
};

// While it lives, a test running as root runs as the user nobody, so that file permissions
// bind it; for everyone else it does nothing.
class AsOtherUser
{
public:
    AsOtherUser();
    ~AsOtherUser();
    AsOtherUser(const AsOtherUser &) = delete;
    AsOtherUser &operator=(const AsOtherUser &) = delete;
    bool switched() const { return m_switched; }

private:
    bool m_switched = false;
};
// Set by the test command, so that a missing server fails instead of skipping.
bool postgresRequired();

// Every row of a table as text ("NULL" for null), in the database's order: a run that must
// leave the tables alone compares these before and after.
QStringList snapshot(Connection &connection, Table table);

// Waiting limits short enough for tests that wait for them to run out.
ConnectionLimits shortLimits();
// Limits that a server's answer or another program's lock does not reach while a test holds the
// database up until it cancels.
ConnectionLimits patientLimits();

// While it lives, the given limits are the program's; the usual ones come back after.
class LimitsInForce
{
public:
    explicit LimitsInForce(const ConnectionLimits &limits) { ConnectionLimits::setCurrent(limits); }
    ~LimitsInForce() { ConnectionLimits::setCurrent(ConnectionLimits()); }
    LimitsInForce(const LimitsInForce &) = delete;
    LimitsInForce &operator=(const LimitsInForce &) = delete;
};

// The schema version a database records, read past the program; -1 when it records none.
int storedVersion(Engine engine, const ConnectionSetting &setting);

// Keys in ascending order, for comparing what a search found with what it should find.
QList<qint32> sorted(QList<qint32> keys);

// A search after another program wrote past the program's data layer: the statements it ran
// after the test's fixture, the text searched for and the keys that must be found.
struct WrittenElsewhere
{
    const char *name;
    QStringList statements;
    QString text;
    QList<qint32> expected;
};
// The columns engine, statements, text and expected, and each case on every engine.
void addWrittenElsewhereRows(const QList<WrittenElsewhere> &cases);

// PostgreSQL only: the server process behind a connection, and ending it from a second
// connection as an administrator (or a server restart) would.
qint64 backendPid(Connection &connection);
void terminateBackend(const ConnectionSetting &setting, qint64 pid);
// Ends every other session of the program on the test database (the customer list's, say).
int terminateProgramSessions(const ConnectionSetting &setting);
QList<qint64> programSessions(const ConnectionSetting &setting);

// Server processes stopped by SIGSTOP while it lives, as a frozen server: they go on again
// (SIGCONT) however the test ends, since the test server is shared by the whole run.
class FrozenProcesses
{
public:
    explicit FrozenProcesses(const QList<qint64> &pids);
    ~FrozenProcesses();
    FrozenProcesses(const FrozenProcesses &) = delete;
    FrozenProcesses &operator=(const FrozenProcesses &) = delete;
    void thaw();

private:
    QList<qint64> m_pids;
};

// The longest time this thread went without handling its events, measured by a timer that
// fires every few milliseconds from construction on. The time the thread was ready to run but
// waited for a processor (a machine loaded by other programs) does not count: what the thread
// spent working or waiting on something else, a database above all, does.
class EventGaps
{
public:
    EventGaps();
    ~EventGaps();
    EventGaps(const EventGaps &) = delete;
    EventGaps &operator=(const EventGaps &) = delete;
    qint64 longestMilliseconds() const;
    int ticks() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A TCP socket on a free port of 127.0.0.1, closed with the object: listening with the given
// backlog, or with none bound alone, so that every connection to the port is refused.
class LoopbackPort
{
public:
    explicit LoopbackPort(int backlog);
    ~LoopbackPort();
    LoopbackPort(const LoopbackPort &) = delete;
    LoopbackPort &operator=(const LoopbackPort &) = delete;
    int socket() const { return m_socket; }
    int port() const { return m_port; } // 0 when the socket could not be had

private:
    int m_socket = -1;
    int m_port = 0;
};

// A server on a port of 127.0.0.1 of its own that takes connections and never answers.
class SilentServer
{
public:
    SilentServer();
    int port() const { return m_listening.port(); }
    ConnectionSetting setting() const;

private:
    LoopbackPort m_listening;
};

// Holds the tables' write lock of a SQLite file, or a table lock on PostgreSQL, as another
// program in the middle of writing would. On PostgreSQL, readersToo makes reads wait as well,
// as a program changing the tables' structure would.
class WriterHoldingLock
{
public:
    explicit WriterHoldingLock(const ConnectionSetting &setting, bool readersToo = false);
    ~WriterHoldingLock();

private:
    std::unique_ptr<Connection> m_connection;
};

// Another program that holds a SQLite file, through plain SQLite in this process: its write
// lock after lowering the file's version by one, so that the start-up step must write and
// waits; or the whole file (exclusive locking), so that not even a read gets through. Lets go
// when released or destroyed.
class ProgramHoldingFile
{
public:
    enum class Hold { WriteLockOnOlderVersion, Exclusive };
    ProgramHoldingFile(const QString &sqlitePath, Hold hold);
    ~ProgramHoldingFile();
    ProgramHoldingFile(const ProgramHoldingFile &) = delete;
    ProgramHoldingFile &operator=(const ProgramHoldingFile &) = delete;

    // Whether it holds the file; false when a step failed or once released.
    bool isHolding() const { return m_holding; }
    // The file's version as the holder left it.
    int version() const { return m_version; }
    void release();

private:
    QString m_name;
    bool m_holding = false;
    int m_version = -1;
};

} // namespace TestSupport

Q_DECLARE_METATYPE(TestSupport::Engine)
Q_DECLARE_METATYPE(ConnectionSetting)

// Gives the test a fresh database of the engine, or skips (fails, where the server is
// required) when the engine is not there.
#define KUNDORA_FRESH_DATABASE(setting, engine)                                                    \
    KUNDORA_DATABASE_OR_SKIP(setting, TestSupport::freshDatabase(engine))

// The same with a database that has no tables yet.
#define KUNDORA_EMPTY_DATABASE(setting, engine)                                                    \
    KUNDORA_DATABASE_OR_SKIP(setting, TestSupport::emptyDatabase(engine))

#define KUNDORA_DATABASE_OR_SKIP(setting, made)                                                    \
    ConnectionSetting setting;                                                                     \
    do {                                                                                           \
        const auto made_ = made;                                                                   \
        if (!made_) {                                                                              \
            if (TestSupport::postgresRequired())                                                   \
                QFAIL("PostgreSQL test server not reachable (KUNDORA_TEST_PG_HOST)");              \
            QSKIP(                                                                                 \
                "no PostgreSQL test server (set KUNDORA_TEST_PG_HOST and KUNDORA_TEST_PG_PORT)");  \
        }                                                                                          \
        setting = *made_; /* NOLINT(bugprone-macro-parentheses): the name declared above */        \
    } while (false)

// QVERIFY for calls that throw KundoraError: shows number and message on failure.
#define KUNDORA_TRY(statement)                                                                     \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const KundoraError &error_) {                                                     \
            QFAIL(qPrintable(                                                                      \
                QStringLiteral("error %1: %2").arg(error_.number()).arg(error_.message())));       \
        }                                                                                          \
    } while (false)

// Expects the statement to fail with the given error number.
#define KUNDORA_EXPECT_ERROR(statement, expectedNumber)                                            \
    do {                                                                                           \
        bool thrown_ = false;                                                                      \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const KundoraError &error_) {                                                     \
            thrown_ = true;                                                                        \
            QCOMPARE(error_.number(), int(expectedNumber));                                        \
        }                                                                                          \
        QVERIFY2(thrown_, "no error raised");                                                      \
    } while (false)
