// The PostgreSQL server of this test alone (own-server.sh) stopped at once (pg_ctl stop -m
// immediate) or frozen (SIGSTOP to all its processes) while the real program reloads its list,
// stores a new address or runs the demo-data generator; then started again or thawed. The
// program reports in German, keeps what was committed, never crashes and works again without
// a restart; a 10 ms timer on its window's thread measures how long the window stood still.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "OwnServer.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"
#include "WindowWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

int customersNamed(const ConnectionSetting &setting, const QString &name)
{
    const DatabaseChecks::Tables tables = DatabaseChecks::read(setting);
    Connection::releaseDatabases();
    return int(std::count_if(tables[Table::Kunden].cbegin(), tables[Table::Kunden].cend(),
        [&name](const QString &row) { return row.section(u'|', 1, 1) == name; }));
}

// The box the program shows, answered; empty when none came.
QString answerBox(ProgramUnderTest &program, int timeoutMs, WindowWatch &watch)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && program.running()) {
        watch.poll(program);
        if (const auto text = program.send("box"); text && !text->isEmpty()) {
            program.ok("answer", { QStringLiteral("Ok") });
            program.waitForWindowGone(QStringLiteral("MessageBox"));
            return *text;
        }
        QThread::msleep(50);
    }
    return QString();
}

} // namespace

class tst_serverfaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void faults_data();
    void faults();

private:
    OwnServer m_server;
};

void tst_serverfaults::initTestCase()
{
    KUNDORA_OWN_SERVER_OR_SKIP(m_server);
    // A commit is to outlive an immediate stop, as on any real server: the throwaway server
    // runs with asynchronous commits, so it is started anew without them.
    QVERIFY(m_server.stop(QStringLiteral("fast")));
    QVERIFY(m_server.start());
    // The test process and the program look in this test's schema (PGOPTIONS).
    TestSupport::rawExec(m_server.setting(),
        { QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1")
                .arg(TestSupport::postgresSchemaName()) });
}

void tst_serverfaults::faults_data()
{
    QTest::addColumn<bool>("frozen");
    QTest::addColumn<QString>("operation");
    // Each case once in make test; the long runs repeat them, a twentieth as often as the
    // kills, as every case waits for a server to time out.
    const int rounds = std::max(1, DatabaseChecks::trials(1) / 20);
    for (int round = 1; round <= rounds; ++round) {
        for (const bool frozen : { false, true }) {
            for (const char *operation : { "reload", "store", "run" }) {
                const QByteArray name = QByteArray(frozen ? "frozen, " : "stopped, ") + operation
                    + (rounds > 1 ? " #" + QByteArray::number(round) : QByteArray());
                QTest::newRow(name.constData()) << frozen << QString::fromLatin1(operation);
            }
        }
    }
}

void tst_serverfaults::faults()
{
    QFETCH(bool, frozen);
    QFETCH(QString, operation);
    const ConnectionSetting setting = m_server.freshSchema();
    {
        Connection cn(setting);
        OrderFixture::addCustomers(cn, { QStringLiteral("Alt01"), QStringLiteral("Alt02") });
        cn.close();
    }
    const DatabaseChecks::Tables old = DatabaseChecks::read(setting);
    Connection::releaseDatabases();

    ProgramUnderTest program(ProgramUnderTest::argumentsFor(setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Alt01")));
    const auto inject = [&] {
        if (frozen)
            m_server.freeze();
        else
            QVERIFY(m_server.stop());
    };
    const auto heal = [&] { return frozen ? (m_server.thaw(), true) : m_server.start(); };

    const WindowWatch idle = WindowWatch::idle(program);

    WindowWatch watch;
    program.ok("gaps");
    if (operation == u"reload") {
        inject();
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNachNameSortieren") }));
    } else if (operation == u"store") {
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueAdresse") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmAdressenPflegen")));
        QVERIFY(program.ok("text", { QStringLiteral("txtName"), QStringLiteral("Gespeichert") }));
        program.ok("gaps");
        inject();
        QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
    } else {
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuTestdatenGenerieren") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmTestdatenGenerieren")));
        QVERIFY(
            program.ok("text", { QStringLiteral("txtAnzahlKundendaten"), QStringLiteral("5000") }));
        QVERIFY(program.ok("click", { QStringLiteral("cmdJetztErstellen") }));
        QVERIFY(program.waitForBox());
        program.ok("gaps");
        QVERIFY(program.ok("answer", { QStringLiteral("Yes") }));
        QThread::msleep(30);
        inject();
    }
    // The fault lasts a few seconds; a stopped server is told about at once.
    QString told;
    if (frozen) {
        watch.pollFor(program, 3000);
        QVERIFY(heal());
        told = answerBox(program, 30000, watch);
    } else {
        told = answerBox(program, 30000, watch);
        watch.pollFor(program, 1000);
        QVERIFY(heal());
    }
    QVERIFY2(program.running(), qPrintable(QString::fromLocal8Bit(program.standardError())));
    qInfo("told: %s", qPrintable(told.isEmpty() ? QStringLiteral("(nothing)") : told));
    if (!frozen && operation != u"reload")
        QVERIFY2(
            told.contains(QStringLiteral("Server")) || told.contains(QStringLiteral("Datenbank")),
            qPrintable(told));
    // The message names what happened to the server, not a command it refused.
    QVERIFY2(!told.contains(QStringLiteral("hat einen Befehl abgelehnt")), qPrintable(told));
    if (!frozen && operation == u"store")
        QVERIFY2(told.contains(QStringLiteral("ist abgebrochen"))
                || told.contains(QStringLiteral("ist nicht erreichbar")),
            qPrintable(told));

    // Works again without a restart.
    if (operation == u"reload") {
        TestSupport::rawExec(
            setting, { QStringLiteral("INSERT INTO \"Kunden\" (\"Nachname\") VALUES ('Danach')") });
        QString again;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(program.ok("trigger", { QStringLiteral("mnuNachNameSortieren") }));
            again = answerBox(program, 1500, watch);
            if (program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Danach"), 3000))
                break;
            QVERIFY2(attempt < 2, qPrintable(again));
        }
    } else if (operation == u"store") {
        if (program.waitForWindowGone(QStringLiteral("frmAdressenPflegen"), 500)) {
            // Stored once the server answered again.
            QVERIFY(frozen);
        } else {
            QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
            const QString second = answerBox(program, 30000, watch);
            if (!second.contains(QStringLiteral("neu angelegt"))) {
                // The first OK after the restart may meet the dropped connection; the next one
                // stores.
                QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
                const QString third = answerBox(program, 30000, watch);
                QVERIFY2(third.contains(QStringLiteral("neu angelegt")),
                    qPrintable(second + u'/' + third));
                qWarning("the first OK after the server came back failed: %s", qPrintable(second));
            }
        }
        QCOMPARE(customersNamed(setting, QStringLiteral("Gespeichert")), 1);
    } else {
        // The run was either rolled back or, frozen only, finished: old or new, nothing between.
        QVERIFY(program.waitForWindow(QStringLiteral("frmTestdatenGenerieren")));
        if (frozen)
            program.waitForText(QStringLiteral("lblStatus"), QStringLiteral("Fertig"), 60000);
        const DatabaseChecks::Tables after = DatabaseChecks::read(setting);
        Connection::releaseDatabases();
        const bool renewed = after[Table::Kunden].size() == 5000
            && !after[Table::Kunden].contains(old[Table::Kunden].first());
        QVERIFY2(after == old || renewed, qPrintable(QString::number(after[Table::Kunden].size())));
        QVERIFY(program.ok("click", { QStringLiteral("cmdJetztErstellen") }));
        QVERIFY(program.waitForBox());
        QVERIFY(program.ok("answer", { QStringLiteral("Yes") }));
        // The window answers during the run, and its status still says "Fertig" from the run
        // before until the first stage begins: the new customers show that this one is over.
        QElapsedTimer again;
        again.start();
        QStringList customers = after[Table::Kunden];
        while (customers == after[Table::Kunden] && again.elapsed() < 120000 && program.running()) {
            QThread::msleep(50);
            customers = DatabaseChecks::read(setting)[Table::Kunden];
            Connection::releaseDatabases();
        }
        QCOMPARE(customers.size(), 5000);
        QVERIFY(customers != after[Table::Kunden]);
        QVERIFY2(program.waitForText(QStringLiteral("lblStatus"), QStringLiteral("Fertig"), 120000),
            qPrintable(answerBox(program, 100, watch)));
        QVERIFY(program.ok("click", { QStringLiteral("cmdOK") }));
    }
    QVERIFY2(program.quit(), qPrintable(program.failure()));

    const QString stoodStill = watch.beyondBound(idle);
    QVERIFY2(stoodStill.isEmpty(), qPrintable(stoodStill));
}

QTEST_GUILESS_MAIN(tst_serverfaults)
#include "tst_serverfaults.moc"
