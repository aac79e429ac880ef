#include "TestSupport.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerStore.h"
#include "data/DatabaseFailure.h"
#include "data/DatabaseWait.h"
#include "data/KundoraError.h"
#include "data/OrderBook.h"
#include "data/Recordset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>

using TestSupport::Engine;
using namespace Qt::Literals::StringLiterals;

namespace {

void addCustomer(Connection &cn, const QString &name)
{
    Recordset rs(cn, Table::Kunden);
    rs.addNew();
    rs.setField(u"Nachname"_s, name);
    rs.update();
}

void addOrderLineForNobody(Connection &cn)
{
    Recordset rs(cn, Table::Bestellungen);
    rs.addNew();
    rs.setField(u"IDKunde"_s, qint32(4711));
    rs.setField(u"IDArtikel"_s, qint32(4712));
    rs.setField(u"BestellungsNr"_s, qint16(1));
    rs.update();
}

qint32 customerCount(const ConnectionSetting &setting)
{
    Connection cn(setting);
    return cn.value(Statement::CustomerCount).toInt32();
}

void runRaw(Connection &cn, const QString &sql)
{
    QSqlQuery query(cn.database());
    QVERIFY2(query.exec(sql), qPrintable(sql));
}

// Sets an environment variable for as long as it lives.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A stopped server process, going on again however the test ends.
class StoppedProcess
{
public:
    explicit StoppedProcess(qint64 pid)
        : m_pid(pid)
    {
        ::kill(pid_t(pid), SIGSTOP);
    }
    ~StoppedProcess() { ::kill(pid_t(m_pid), SIGCONT); }

private:
    qint64 m_pid;
};

using Fault = std::function<void(const ConnectionSetting &)>;

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(DatabaseFailure::Kind)

class tst_databasefailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void messageTexts_data();
    void statementWithoutCode_data();
    void statementWithoutCode();
    void messageTexts();
    void namesKeptWhole_data();
    void namesKeptWhole();
    void echoedTextIsShortened_data();
    void echoedTextIsShortened();
    void readHealsAfterLostConnection();
    void writeAfterLostConnectionIsNotRepeated();
    void lostTransactionIsReportedAndRolledBack();
    void silentServerEndsAfterConnectLimit();
    void frozenServerEndsAfterReplyLimit();
    void lockedFileWaitsWithNotice();
    void startOnLockedFileWaitsOneLimit_data();
    void startOnLockedFileWaitsOneLimit();
    void fullFileSystem();
};

void tst_databasefailures::initTestCase()
{
    ConnectionLimits::setCurrent(TestSupport::shortLimits());
}

void tst_databasefailures::cleanup()
{
    DatabaseWait::setObserver({});
}

void tst_databasefailures::messageTexts_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("sentence"); // what only this failure's message says
    QTest::addColumn<QString>("driverText"); // found in the details, never in the message

    // A statement prepared before the connection ended may have reached the server, so it is
    // not run again on a new one (one prepared afterwards is: healing).
    TestSupport::newRow(Engine::PostgreSQL, "lost server") << Fault(
        [](const ConnectionSetting &setting) {
            Connection cn(setting);
            Recordset rs(cn, Table::Kunden);
            rs.addNew();
            rs.setField(u"Nachname"_s, FieldValue(u"Abel"_s));
            rs.update();
            TestSupport::terminateBackend(setting, TestSupport::backendPid(cn));
            rs.addNew();
            rs.setField(u"Nachname"_s, FieldValue(u"Bebel"_s));
            rs.update();
        }) << u"Die Verbindung zum Datenbankserver „"_s << u"terminating connection"_s;
    TestSupport::newRow(Engine::PostgreSQL, "refused login") << Fault(
        [](const ConnectionSetting &setting) {
            const EnvironmentOverride user("PGUSER", "kundora_nobody");
            Connection cn(setting);
        }) << u"“ hat die Anmeldung abgelehnt; "_s << u"kundora_nobody"_s;
    TestSupport::newRow(Engine::PostgreSQL, "missing rights") << Fault(
        [](const ConnectionSetting &setting) {
            // A login that reaches the tables but has no rights on them.
            try {
                TestSupport::rawExec(setting, { u"CREATE ROLE kundora_guest LOGIN"_s });
            } catch (const KundoraError &) {
                // there from an earlier run
            }
            TestSupport::rawExec(setting,
                { u"GRANT USAGE ON SCHEMA %1 TO kundora_guest"_s.arg(
                    TestSupport::postgresSchemaName()) });
            const EnvironmentOverride user("PGUSER", "kundora_guest");
            Connection cn(setting);
            cn.value(Statement::CustomerCount);
        }) << u"Ihr Benutzerkonto hat in der Datenbank „"_s << u"permission denied"_s;
    TestSupport::newRow(Engine::PostgreSQL, "locked rows") << Fault(
        [](const ConnectionSetting &setting) {
            const TestSupport::WriterHoldingLock writer(setting);
            Connection cn(setting);
            cn.execute(Statement::DeleteOrderLines);
        }) << u"Die Daten auf dem Datenbankserver „"_s << u"lock timeout"_s;
    TestSupport::newRow(Engine::PostgreSQL, "read-only server") << Fault(
        [](const ConnectionSetting &setting) {
            Connection cn(setting);
            runRaw(cn, u"SET default_transaction_read_only = on"_s);
            addCustomer(cn, u"Abel"_s);
        }) << u"“ lässt sich nur lesen, nicht ändern; "_s << u"read-only transaction"_s;
    TestSupport::newRow(Engine::SQLite, "locked file")
        << Fault([](const ConnectionSetting &setting) {
               const TestSupport::WriterHoldingLock writer(setting);
               Connection cn(setting);
               addCustomer(cn, u"Abel"_s);
           })
        << u"Ein anderes Programm schreibt gerade in die Datenbank „"_s << u"database is locked"_s;
    TestSupport::newRow(Engine::SQLite, "read-only file")
        << Fault([](const ConnectionSetting &setting) {
               Connection cn(setting);
               runRaw(cn, u"PRAGMA query_only = ON"_s);
               addCustomer(cn, u"Abel"_s);
           })
        << u"“ kann nicht geschrieben werden, sie ist nur zum Lesen geöffnet; "_s << u"readonly"_s;
    TestSupport::newRow(Engine::SQLite, "full disk") << Fault([](const ConnectionSetting &setting) {
        Connection cn(setting);
        QSqlQuery pages(cn.database());
        pages.exec(u"PRAGMA page_count"_s);
        pages.next();
        runRaw(cn, u"PRAGMA max_page_count = %1"_s.arg(pages.value(0).toInt()));
        for (int i = 0; i < 2000; ++i)
            addCustomer(cn, QString(40, QLatin1Char('x')));
    }) << u"Auf dem Datenträger der Datenbank „"_s << u"full"_s;
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "constraint")
            << Fault([](const ConnectionSetting &setting) {
                   Connection cn(setting);
                   addOrderLineForNobody(cn);
               })
            << u"“ hat die Änderung abgelehnt, weil sie gegen eine Regel der Tabellen verstößt; "_s
            << (engine == Engine::SQLite ? u"FOREIGN KEY"_s : u"foreign key"_s);
    }
}

void tst_databasefailures::statementWithoutCode_data()
{
    QTest::addColumn<QString>("driverText");
    QTest::addColumn<bool>("broken"); // libpq already counts the connection as dead
    QTest::addColumn<DatabaseFailure::Kind>("kind");
    // What libpq says when a stopped server or the network took the connection away before
    // the server could give a reason; the connection need not be counted as dead yet.
    QTest::newRow("closed") << u"server closed the connection unexpectedly\n\tThis probably "
                               u"means the server terminated abnormally"_s
                            << false << DatabaseFailure::Kind::ConnectionLost;
    QTest::newRow("no connection")
        << u"no connection to the server"_s << false << DatabaseFailure::Kind::ConnectionLost;
    QTest::newRow("send") << u"could not send data to server: Broken pipe"_s << false
                          << DatabaseFailure::Kind::ConnectionLost;
    QTest::newRow("receive") << u"could not receive data from server: Connection reset by peer"_s
                             << false << DatabaseFailure::Kind::ConnectionLost;
    QTest::newRow("other text, dead connection")
        << u"unexpected message"_s << true << DatabaseFailure::Kind::ConnectionLost;
    QTest::newRow("other text") << u"unexpected message"_s << false << DatabaseFailure::Kind::Other;
}

void tst_databasefailures::statementWithoutCode()
{
    QFETCH(QString, driverText);
    QFETCH(bool, broken);
    QFETCH(DatabaseFailure::Kind, kind);
    const QSqlError error(
        u"QPSQL: Unable to create query"_s, driverText, QSqlError::StatementError);
    QCOMPARE(
        DatabaseFailure::classify(true, error, DatabaseFailure::Phase::Statement, broken, false),
        kind);
}

void tst_databasefailures::messageTexts()
{
    QFETCH(Engine, engine);
    QFETCH(Fault, fault);
    QFETCH(QString, sentence);
    QFETCH(QString, driverText);
    KUNDORA_FRESH_DATABASE(setting, engine);
    try {
        fault(setting);
        QFAIL("no error");
    } catch (const KundoraError &error) {
        const QString message = error.message();
        QCOMPARE(error.number(), int(KundoraError::DataAccess));
        QVERIFY2(message.contains(sentence), qPrintable(message));
        // One sentence: what failed, then after the semicolon what to do.
        QVERIFY2(message.contains(u"; bitte "_s) || message.contains(u", bitte "_s),
            qPrintable(message));
        QVERIFY2(message.endsWith(u'.') && !message.contains(u". "_s), qPrintable(message));
        QVERIFY2(!message.contains(driverText, Qt::CaseInsensitive), qPrintable(message));
        QVERIFY2(
            error.details().contains(driverText, Qt::CaseInsensitive), qPrintable(error.details()));
        QVERIFY2(!error.details().contains(u'\t') && !error.details().contains(u"()"_s),
            qPrintable(error.details()));
    }
}

void tst_databasefailures::namesKeptWhole_data()
{
    QTest::addColumn<ConnectionSetting>("named");
    QTest::addColumn<ConnectionSetting>("plain"); // the same name without percent signs
    const auto server = [](const QString &host) {
        ConnectionSetting setting;
        setting.host = host;
        setting.port = 5432;
        return setting;
    };
    const auto file = [](const QString &path) {
        ConnectionSetting setting;
        setting.sqliteFile = path;
        return setting;
    };
    // An IPv6 address names its interface after a percent sign.
    QTest::newRow("server") << server(u"fe80::1%2"_s) << server(u"fe80::1_2"_s);
    QTest::newRow("file") << file(u"/tmp/Kunden %1 und %2.sqlite"_s)
                          << file(u"/tmp/Kunden _1 und _2.sqlite"_s);
}

// A name that holds %1 or %2 shows as it is; the figures after it are not put into it.
void tst_databasefailures::namesKeptWhole()
{
    QFETCH(ConnectionSetting, named);
    QFETCH(ConnectionSetting, plain);
    const QString name = named.isEmbedded() ? named.sqliteFile : named.host;
    const QString plainName = plain.isEmbedded() ? plain.sqliteFile : plain.host;
    const ConnectionLimits limits = ConnectionLimits::current();
    for (int kind = 0; kind <= int(DatabaseFailure::Kind::Other); ++kind) {
        const auto failure = DatabaseFailure::Kind(kind);
        QString sentence = DatabaseFailure::sentence(failure, named, limits);
        sentence.replace(name, plainName);
        QCOMPARE(sentence, DatabaseFailure::sentence(failure, plain, limits));
    }
}

void tst_databasefailures::echoedTextIsShortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("echo");
    QTest::newRow("short") << u"abc"_s << u"abc"_s;
    QTest::newRow("exactly 40") << QString(40, u'a') << QString(40, u'a');
    QTest::newRow("10,000") << QString(10'000, u'b') << QString(40, u'b') + u"…"_s;
    QTest::newRow("line breaks") << u"zwei\nZeilen"_s << u"zwei Zeilen"_s;
    // A character outside the basic plane is never cut in half.
    QTest::newRow("surrogate at the cut")
        << QString(39, u'c') + u"😀😀"_s << QString(39, u'c') + u"…"_s;
    // Nor a letter taken from its accent, or an emoji from its skin tone.
    QTest::newRow("accent at the cut")
        << QString(39, u'e') + u"e\u0301"_s << QString(39, u'e') + u"…"_s;
    QTest::newRow("skin tone at the cut")
        << QString(38, u'd') + u"👍🏽"_s << QString(38, u'd') + u"…"_s;
    // A single character longer than the room is cut between its code points.
    QTest::newRow("one character over the room")
        << u"e"_s + QString(50, QChar(0x0301)) << u"e"_s + QString(39, QChar(0x0301)) + u"…"_s;
}

void tst_databasefailures::echoedTextIsShortened()
{
    QFETCH(QString, text);
    QFETCH(QString, echo);
    QCOMPARE(KundoraError::echo(text), echo);
    // The echo reaches the messages about typed values.
    try {
        FieldValue(text).toInt16();
    } catch (const KundoraError &error) {
        QVERIFY2(error.message().contains(echo), qPrintable(error.message()));
        QVERIFY(error.message().size() < 80);
    }
}

void tst_databasefailures::readHealsAfterLostConnection()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    Connection cn(setting);
    addCustomer(cn, u"Abel"_s);
    const qint64 before = TestSupport::backendPid(cn);
    TestSupport::terminateBackend(setting, before);
    // The next read opens the connection anew, on its own, and runs once more.
    KUNDORA_TRY(QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 1));
    QVERIFY(TestSupport::backendPid(cn) != before);
    // So does a record set's read.
    TestSupport::terminateBackend(setting, TestSupport::backendPid(cn));
    KUNDORA_TRY({
        Recordset rs(cn, Table::Kunden);
        QCOMPARE(rs.field(u"Nachname"_s).toText(), u"Abel"_s);
    });
}

void tst_databasefailures::writeAfterLostConnectionIsNotRepeated()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    Connection cn(setting);
    Recordset rs(cn, Table::Kunden);
    rs.addNew();
    rs.setField(u"Nachname"_s, u"Abel"_s);
    rs.update(); // the insert is prepared now, on this connection
    TestSupport::terminateBackend(setting, TestSupport::backendPid(cn));
    rs.addNew();
    rs.setField(u"Nachname"_s, u"Brandt"_s);
    KUNDORA_EXPECT_ERROR(rs.update(), KundoraError::DataAccess);
    rs.close();
    QCOMPARE(customerCount(setting), 1);
    // A new write afterwards finds the connection mended.
    KUNDORA_TRY(addCustomer(cn, u"Brandt"_s));
    QCOMPARE(customerCount(setting), 2);
}

void tst_databasefailures::lostTransactionIsReportedAndRolledBack()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    Connection cn(setting);
    addCustomer(cn, u"Abel"_s);
    cn.beginTransaction();
    cn.execute(Statement::DeleteCustomers);
    TestSupport::terminateBackend(setting, TestSupport::backendPid(cn));
    // Not even a read is repeated inside the transaction: its deletion is gone with it.
    try {
        cn.value(Statement::CustomerCount);
        QFAIL("read in a lost transaction");
    } catch (const KundoraError &error) {
        QVERIFY2(error.message().startsWith(u"Die Verbindung zum Datenbankserver"_s),
            qPrintable(error.message()));
    }
    cn.rollback();
    KUNDORA_TRY(QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 1));
}

void tst_databasefailures::silentServerEndsAfterConnectLimit()
{
    const TestSupport::SilentServer silent;
    QVERIFY(silent.port() > 0);
    const ConnectionSetting setting = silent.setting();
    QElapsedTimer timer;
    timer.start();
    try {
        Connection cn(setting);
        QFAIL("connected");
    } catch (const KundoraError &error) {
        QVERIFY2(
            error.message().startsWith(
                u"Der Datenbankserver „127.0.0.1:%1“ hat sich beim Verbinden 2 Sekunden lang nicht gemeldet; "_s
                    .arg(setting.port)),
            qPrintable(error.message()));
        QVERIFY2(error.details().contains(u"timeout"_s), qPrintable(error.details()));
    }
    QVERIFY(timer.elapsed() < 15'000);
}

void tst_databasefailures::frozenServerEndsAfterReplyLimit()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    Connection cn(setting);
    addCustomer(cn, u"Abel"_s);
    {
        const StoppedProcess frozen(TestSupport::backendPid(cn));
        try {
            cn.value(Statement::CustomerCount);
            QFAIL("a frozen server answered");
        } catch (const KundoraError &error) {
            QVERIFY2(error.message().contains(u"hat 3 Sekunden lang nicht geantwortet"_s),
                qPrintable(error.message()));
        }
    }
    // Once the server goes on, the next read finds its way back.
    KUNDORA_TRY(QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 1));
}

void tst_databasefailures::lockedFileWaitsWithNotice()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    QList<int> notices;
    DatabaseWait::setObserver([&notices](int waited) { notices.append(waited); });
    {
        const TestSupport::WriterHoldingLock writer(setting);
        Connection cn(setting);
        try {
            addCustomer(cn, u"Abel"_s);
            QFAIL("wrote past the lock");
        } catch (const KundoraError &error) {
            QVERIFY2(error.message().contains(
                         u"war nach 1,5 Sekunden Warten nicht fertig; es wurde nichts geändert"_s),
                qPrintable(error.message()));
        }
    }
    // Told after the notice delay, with the time waited growing, and told when it ended.
    QVERIFY(notices.size() >= 3);
    QVERIFY2(notices.first() >= 300, qPrintable(QString::number(notices.first())));
    QVERIFY(notices.at(notices.size() - 2) > notices.first());
    QCOMPARE(notices.last(), -1);
    QCOMPARE(customerCount(setting), 0);

    // Without a writer in the way nothing is waited for and nothing told.
    notices.clear();
    Connection cn(setting);
    KUNDORA_TRY(addCustomer(cn, u"Abel"_s));
    QVERIFY(notices.isEmpty());

    // A wait on another thread still waits and fails the same way, but is not told: the
    // notice is a window, and windows belong to the main thread.
    QString failure;
    {
        const TestSupport::WriterHoldingLock writer(setting);
        std::unique_ptr<QThread> worker(QThread::create([&setting, &failure] {
            try {
                Connection other(setting);
                addCustomer(other, u"Brandt"_s);
            } catch (const KundoraError &error) {
                failure = error.message();
            }
        }));
        worker->start();
        QVERIFY(worker->wait(20'000));
    }
    QVERIFY2(failure.contains(u"war nach 1,5 Sekunden Warten nicht fertig"_s), qPrintable(failure));
    QVERIFY(notices.isEmpty());
    QCOMPARE(customerCount(setting), 1);
}

void tst_databasefailures::startOnLockedFileWaitsOneLimit_data()
{
    QTest::addColumn<QString>("hold");
    // the schema step must write, and tries its write twice
    QTest::newRow("write lock on an older file") << u"write lock"_s;
    // not even the step's first read gets through
    QTest::newRow("exclusive lock") << u"exclusive lock"_s;
}

// Another program holds the file the whole time the start-up step runs: the step gives up
// after one waiting limit in all, whichever of its statements meet the lock, and changes
// nothing.
void tst_databasefailures::startOnLockedFileWaitsOneLimit()
{
    QFETCH(QString, hold);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    Connection::releaseDatabases();
    TestSupport::ProgramHoldingFile other(setting.sqlitePath(),
        hold == u"write lock"_s ? TestSupport::ProgramHoldingFile::Hold::WriteLockOnOlderVersion
                                : TestSupport::ProgramHoldingFile::Hold::Exclusive);
    QVERIFY(other.isHolding());
    QElapsedTimer waited;
    waited.start();
    try {
        Connection::prepareDatabase(setting);
        QFAIL("started past the lock");
    } catch (const KundoraError &error) {
        QVERIFY2(error.message().contains(u"war nach 1,5 Sekunden Warten nicht fertig"_s),
            qPrintable(error.message()));
    }
    const qint64 elapsed = waited.elapsed();
    QVERIFY2(elapsed >= 1400 && elapsed < 2600, qPrintable(u"%1 ms"_s.arg(elapsed)));
    other.release();
    QCOMPARE(TestSupport::storedVersion(Engine::SQLite, setting), other.version());
}

// A file system of its own that is then filled up, where the test may mount one (as root);
// elsewhere the "full disk" row of messageTexts stands for it, through a page limit.
void tst_databasefailures::fullFileSystem()
{
    QTemporaryDir mountPoint;
    const QString path = mountPoint.path();
    if (geteuid() != 0
        || QProcess::execute(
               u"mount"_s, { u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=1m"_s, u"tmpfs"_s, path })
            != 0)
        QSKIP("no file system to fill: mounting one needs root");
    const auto unmount = qScopeGuard([&path] {
        Connection::releaseDatabases();
        QProcess::execute(u"umount"_s, { path });
    });
    ConnectionSetting setting;
    setting.sqliteFile = path + u"/KundoraSQL.sqlite"_s;
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    {
        Connection cn(setting);
        KUNDORA_TRY(addCustomer(cn, u"Abel"_s));
    }
    QFile filler(path + u"/filler"_s);
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) { }
    filler.close();

    // Reading, as a dialog does when it opens, needs no space.
    KUNDORA_TRY(Connection cn(setting); QVERIFY(CustomerStore(cn).find(1));
                QVERIFY(OrderBook(cn).articles().isEmpty()));
    // A write is refused with the cause named, and nothing of it is stored.
    try {
        Connection cn(setting);
        cn.beginTransaction();
        for (int i = 0; i < 2000; ++i)
            addCustomer(cn, QString(50, u'x'));
        cn.commit();
        QFAIL("stored on a full disk");
    } catch (const KundoraError &error) {
        QVERIFY2(
            error.message().contains(
                u"ist kein Platz mehr frei, die Änderung wurde nicht gespeichert; bitte schaffen Sie Platz"_s),
            qPrintable(error.message()));
        QVERIFY2(!error.details().isEmpty(), "no details");
    }
    KUNDORA_TRY(QCOMPARE(customerCount(setting), 1));

    // With space again, the program goes on, and leaves only its file behind when it ends.
    QVERIFY(filler.remove());
    {
        Connection cn(setting);
        KUNDORA_TRY(addCustomer(cn, u"Brandt"_s));
    }
    Connection::releaseDatabases();
    QCOMPARE(QDir(path).entryList(QDir::Files), QStringList { u"KundoraSQL.sqlite"_s });
}

QTEST_GUILESS_MAIN(tst_databasefailures)
#include "tst_databasefailures.moc"
