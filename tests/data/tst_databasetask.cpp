#include "TestSupport.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/DatabaseTask.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// Long enough that only a cancel ends a wait within the test.
ConnectionLimits patientLimits()
{
    ConnectionLimits limits;
    limits.replySeconds = 30;
    limits.statementSeconds = 20;
    limits.lockSeconds = 20;
    limits.busyMilliseconds = 20'000;
    return limits;
}

void addCustomer(Connection &connection, const QString &name)
{
    Recordset rs(connection, Table::Kunden);
    rs.addNew();
    rs.setField(u"Nachname"_s, FieldValue(name));
    rs.update();
}

QStringList surnames(const ConnectionSetting &setting)
{
    Connection connection(setting);
    QStringList names;
    for (const QString &row : TestSupport::snapshot(connection, Table::Kunden))
        names << row.section(u'|', 1, 1);
    return names;
}

// The kept connection of a window, made and used on the database thread.
struct KeptConnection
{
    explicit KeptConnection(const ConnectionSetting &setting)
        : connection(DatabaseTask::run([&] { return std::make_unique<Connection>(setting); }))
    { }
    ~KeptConnection()
    {
        DatabaseTask::run([this] { connection.reset(); });
    }
    KeptConnection(const KeptConnection &) = delete;
    KeptConnection &operator=(const KeptConnection &) = delete;
    qint64 backend()
    {
        return DatabaseTask::run([this] { return TestSupport::backendPid(*connection); });
    }

    std::unique_ptr<Connection> connection;
};

} // namespace

class tst_databasetask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void resultsAndErrors();
    void quickStepRunsNoEvents();
    void cancelledStepLeavesNothing_data();
    void cancelledStepLeavesNothing();
};

void tst_databasetask::init()
{
    ConnectionLimits::setCurrent(patientLimits());
}

void tst_databasetask::cleanup()
{
    ConnectionLimits::setCurrent(ConnectionLimits());
}

// The step runs on another thread; what it returns or throws comes back, and a step run from
// within a step runs at once instead of waiting for itself.
void tst_databasetask::resultsAndErrors()
{
    const auto caller = QThread::currentThread();
    QCOMPARE(DatabaseTask::run([] { return 42; }), 42);
    QVERIFY(DatabaseTask::run([caller] { return QThread::currentThread() != caller; }));
    QCOMPARE(
        DatabaseTask::run([] { return DatabaseTask::run([] { return u"innen"_s; }); }), u"innen"_s);
    KUNDORA_EXPECT_ERROR(DatabaseTask::run([] { throw KundoraError::dataAccess(u"kaputt"_s); }),
        KundoraError::DataAccess);
    try {
        DatabaseTask::runBlocking([] { throw KundoraError::overflow(); });
        QFAIL("no error");
    } catch (const KundoraError &error) {
        QCOMPARE(error.number(), int(KundoraError::Overflow));
    }
    // A cancel with no step under way is not kept for the next one.
    DatabaseTask::cancel();
    QCOMPARE(DatabaseTask::run([] { return 7; }), 7);
}

// What started a step (a dialog opening, say) goes on before anything else happens when the
// step is quick: a timer due now fires afterwards.
void tst_databasetask::quickStepRunsNoEvents()
{
    bool fired = false;
    QTimer::singleShot(0, this, [&fired] { fired = true; });
    const bool firedDuringStep = DatabaseTask::run([&fired] { return fired; });
    QVERIFY(!firedDuringStep);
    QTRY_VERIFY(fired);
}

void tst_databasetask::cancelledStepLeavesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("write");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "write") << true;
        // A SQLite reader never waits for a writer.
        if (engine == Engine::PostgreSQL)
            TestSupport::newRow(engine, "read") << false;
    }
}

// A step held by a frozen server or by another program's lock: the window's thread handles
// its events throughout, the cancel ends the step at once as not done, nothing of a write is
// left, and the same connection works again once the server is back.
void tst_databasetask::cancelledStepLeavesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(bool, write);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KeptConnection kept(setting);
    const qint64 backend = engine == Engine::PostgreSQL ? kept.backend() : -1;
    std::unique_ptr<TestSupport::FrozenProcesses> frozen;
    std::unique_ptr<TestSupport::WriterHoldingLock> lock;
    if (engine == Engine::SQLite)
        lock = std::make_unique<TestSupport::WriterHoldingLock>(setting);

    constexpr int CancelAfter = 1500;
    QTimer::singleShot(CancelAfter, this, [] { DatabaseTask::cancel(); });
    const TestSupport::EventGaps gaps;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        DatabaseTask::run([&] {
            Connection &cn = *kept.connection;
            if (!write) {
                frozen = std::make_unique<TestSupport::FrozenProcesses>(QList<qint64> { backend });
                cn.value(Statement::CustomerCount);
                return;
            }
            cn.beginWriteTransaction();
            try {
                addCustomer(cn, u"Erste"_s);
                // the server freezes between two rows of the transaction
                if (backend > 0)
                    frozen
                        = std::make_unique<TestSupport::FrozenProcesses>(QList<qint64> { backend });
                addCustomer(cn, u"Zweite"_s);
                cn.commit();
            } catch (...) {
                cn.rollback();
                throw;
            }
        });
        QFAIL("the step was reported as done");
    } catch (const KundoraError &error) {
        QCOMPARE(error.message(), DatabaseTask::cancelledError().message());
    }
    QVERIFY2(
        elapsed.elapsed() < CancelAfter + 1000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY2(gaps.longestMilliseconds() < 100,
        qPrintable(u"%1 ms without events"_s.arg(gaps.longestMilliseconds())));
    if (frozen)
        frozen->thaw();
    lock.reset();

    QCOMPARE(surnames(setting), QStringList());
    // The kept connection is mended at its next step.
    KUNDORA_TRY(DatabaseTask::run([&] { addCustomer(*kept.connection, u"Danach"_s); }));
    QCOMPARE(surnames(setting), QStringList({ u"Danach"_s }));
}

QTEST_GUILESS_MAIN(tst_databasetask)
#include "tst_databasetask.moc"
