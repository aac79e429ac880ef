// The real program asked to end, by closing its windows or by SIGTERM, in each state it can be
// in: idle, a dialog or a question open, connecting to a server that does not answer (at the
// start, testing a server in its dialog, and, once the list is shown, the list's key read and
// count and a dialog's step, each on a connection of its own), a reload or a store against a
// frozen server, a store waiting for another program's lock, a demo-data run. It ends within a
// second each time, and the database holds the data of before or the whole store, nothing
// between.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "OwnServer.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

constexpr qint64 EndWithinMs = 1000;

// Enough customers for the list to read its keys on a connection of their own, and more than it
// reads whole for a filter, so that a filter's count has one too (CustomerListModel).
constexpr int KeysReadFrom = 3000;
constexpr int CountedFrom = 5000;

QStringList customerNames(int count)
{
    QStringList names { QStringLiteral("Alt01"), QStringLiteral("Alt02") };
    for (int i = int(names.size()); i < count; ++i)
        names.append(QStringLiteral("Kunde%1").arg(i, 5, 10, QLatin1Char('0')));
    return names;
}

int customersNamed(const DatabaseChecks::Tables &tables, const QString &name)
{
    return int(std::count_if(tables[Table::Kunden].cbegin(), tables[Table::Kunden].cend(),
        [&name](const QString &row) { return row.section(u'|', 1, 1) == name; }));
}

} // namespace

class tst_ending : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void endsWithinASecond_data();
    void endsWithinASecond();

private:
    OwnServer m_server;
};

void tst_ending::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (m_server.available()) {
        // Commits are to outlive the freeze, as on any real server (see tst_serverfaults).
        QVERIFY(m_server.stop(QStringLiteral("fast")));
        QVERIFY(m_server.start());
        TestSupport::rawExec(m_server.setting(),
            { QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1")
                    .arg(TestSupport::postgresSchemaName()) });
    }
}

void tst_ending::endsWithinASecond_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("bySignal"); // SIGTERM, else the windows closed
    // "... connecting" with the whole server frozen, or with its main process alone frozen: the
    // sessions open already answer, a new connection is taken by the kernel and never answered.
    for (const char *state : { "idle", "dialog", "question", "connecting", "connecting frozen",
             "server test connecting", "keys connecting", "count connecting", "step connecting",
             "frozen reload", "frozen store", "locked store", "demo run" }) {
        for (const bool bySignal : { false, true }) {
            // In a store or a demo-data run the modal dialog's close cancels its step and tells
            // so, the server dialog takes none while it tests; the main window takes no close
            // while the dialog is open. Ending then is what a signal asks.
            if (!bySignal
                && (QByteArray(state).endsWith("store") || QByteArray(state) == "demo run"
                    || QByteArray(state) == "server test connecting"))
                continue;
            QTest::addRow("%s, %s", state, bySignal ? "SIGTERM" : "closed") << state << bySignal;
        }
    }
}

void tst_ending::endsWithinASecond()
{
    QFETCH(QString, state);
    QFETCH(bool, bySignal);
    const bool onServer = state.startsWith(QStringLiteral("frozen"))
        || state == u"connecting frozen" || state == u"keys connecting"
        || state == u"count connecting" || state == u"step connecting";
    if (onServer)
        KUNDORA_OWN_SERVER_OR_SKIP(m_server);

    const std::optional<ConnectionSetting> made = m_server.freshDatabase(onServer);
    QVERIFY(made);
    const ConnectionSetting &setting = *made;
    const int customers = state == u"keys connecting" ? KeysReadFrom
        : state == u"count connecting"                ? CountedFrom
                                                      : 2;
    {
        Connection cn(setting);
        OrderFixture::addCustomers(cn, customerNames(customers));
        cn.close();
    }
    const DatabaseChecks::Tables before = DatabaseChecks::read(setting);
    Connection::releaseDatabases();

    const TestSupport::SilentServer silent;
    QStringList arguments;
    if (state == u"connecting")
        arguments = { QStringLiteral("--server"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), QString::number(silent.port()) };
    else if (onServer)
        arguments = { QStringLiteral("--server"), setting.host, QStringLiteral("--port"),
            QString::number(setting.port) };
    else
        arguments = { QStringLiteral("--database-file"), setting.sqlitePath() };
    // However the case ends: the server is shared by the cases after it.
    const auto thawed = qScopeGuard([this, onServer] {
        if (onServer)
            m_server.thaw();
    });
    if (state == u"connecting frozen")
        m_server.freeze();
    ProgramUnderTest program(arguments);
    QVERIFY2(program.start(), qPrintable(program.failure()));
    const bool connectingAtStart = state == u"connecting" || state == u"connecting frozen";
    if (!connectingAtStart)
        QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Alt01")));
    // The list shows every customer once counted: its own key read comes after that.
    const QString allShown = QStringLiteral("%1 Kunden").arg(QLocale().toString(customers));
    if (customers > 2) {
        QVERIFY(program.waitForText(QStringLiteral("lblAnzahl"), allShown));
        // A row past the first page is read on the list's own connection, which is open from now
        // on; the count's and the key read's are not.
        QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Kunde00400")));
    }

    // Another program's write lock on the file, held until the program has ended.
    std::unique_ptr<TestSupport::WriterHoldingLock> holder;
    const auto newAddress = [&program] {
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueAdresse") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmAdressenPflegen")));
        QVERIFY(program.ok("text", { QStringLiteral("txtName"), QStringLiteral("Neu") }));
    };
    if (state == u"dialog") {
        newAddress();
    } else if (state == u"question") {
        // A question without a button for Escape, which refuses to be closed.
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuTestdatenGenerieren") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmTestdatenGenerieren")));
        QVERIFY(program.ok("click", { QStringLiteral("cmdJetztErstellen") }));
        QVERIFY(program.waitForBox());
    } else if (connectingAtStart) {
        QVERIFY(
            program.waitForText(QStringLiteral("lblVerbinden"), QStringLiteral("Verbinde"), 3000));
    } else if (state == u"server test connecting") {
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuVerbindungZumServer") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmServerVerbindung")));
        QVERIFY(program.ok("text", { QStringLiteral("txtServer"), QStringLiteral("127.0.0.1") }));
        QVERIFY(program.ok("text", { QStringLiteral("txtPort"), QString::number(silent.port()) }));
        QVERIFY(program.ok("click", { QStringLiteral("cmdTesten") }));
        QVERIFY(program.waitForText(QStringLiteral("lblErgebnis"), QStringLiteral("Verbinde")));
    } else if (state == u"keys connecting") {
        // A filter and its end load the list anew on its open connection, and the key read that
        // follows needs a new one.
        m_server.freezeMainProcess();
        QVERIFY(program.ok("text", { QStringLiteral("txtFilter"), QStringLiteral("Alt") }));
        QVERIFY(program.waitForText(QStringLiteral("lblAnzahl"), QStringLiteral("2 von")));
        QVERIFY(program.ok("text", { QStringLiteral("txtFilter"), QString() }));
        QVERIFY(program.waitForText(QStringLiteral("lblAnzahl"), allShown));
    } else if (state == u"count connecting") {
        m_server.freezeMainProcess();
        QVERIFY(program.ok("text", { QStringLiteral("txtFilter"), QStringLiteral("Kunde") }));
        QVERIFY(program.waitForText(QStringLiteral("lblAnzahl"), QStringLiteral("… von")));
    } else if (state == u"step connecting") {
        m_server.freezeMainProcess();
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueAdresse") }));
    } else if (state == u"frozen reload") {
        m_server.freeze();
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNachDatumSortieren") }));
    } else if (state == u"frozen store") {
        newAddress();
        m_server.freeze();
        QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
    } else if (state == u"locked store") {
        holder = std::make_unique<TestSupport::WriterHoldingLock>(setting);
        newAddress();
        QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
    } else if (state == u"demo run") {
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuTestdatenGenerieren") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmTestdatenGenerieren")));
        QVERIFY(program.ok(
            "text", { QStringLiteral("txtAnzahlKundendaten"), QStringLiteral("10000") }));
        QVERIFY(program.ok("click", { QStringLiteral("cmdJetztErstellen") }));
        QVERIFY(program.waitForBox());
        QVERIFY(program.ok("answer", { QStringLiteral("Yes") }));
    }
    // Well inside the step: a frozen server has taken the statement, a lock is waited for, the
    // list's key read has begun to connect.
    QThread::msleep(400);
    QVERIFY2(program.running(), qPrintable(QString::fromLocal8Bit(program.standardError())));

    QElapsedTimer asked;
    if (bySignal) {
        asked.start();
        ::kill(pid_t(program.pid()), SIGTERM);
    } else {
        // The command is read by the window's thread; a window that does not take it in time
        // has not been asked yet, and the wait for its answer counts.
        asked.start();
        QVERIFY(program.ok("quit", {}, 5000));
    }
    const bool ended = program.ended(5000);
    const qint64 took = asked.elapsed();
    if (!ended)
        program.kill();
    if (onServer)
        m_server.thaw();
    holder.reset();
    Connection::releaseDatabases();
    qInfo("ended after %lld ms, exit code %d", took, program.exitCode());
    QVERIFY2(ended && took <= EndWithinMs, qPrintable(QString::number(took)));
    // Its own end, neither the signal's default nor the forced one.
    QVERIFY(!program.crashed());
    QCOMPARE(program.exitCode(), 0);

    // Nothing half-written: the file checks out, the rows are those of before or, for a store
    // or a run that got to its end, those of after.
    if (!onServer)
        QVERIFY2(DatabaseChecks::sqliteProblems(setting).isEmpty(),
            qPrintable(DatabaseChecks::sqliteProblems(setting)));
    const DatabaseChecks::Tables after = DatabaseChecks::read(setting);
    Connection::releaseDatabases();
    if (state.endsWith(QStringLiteral("store"))) {
        const int stored = customersNamed(after, QStringLiteral("Neu"));
        QVERIFY(stored <= 1);
        bool kept = false;
        const QStringList added
            = DatabaseChecks::added(before[Table::Kunden], after[Table::Kunden], &kept);
        QVERIFY(kept);
        QCOMPARE(int(added.size()), stored);
    } else if (state == u"demo run") {
        const bool renewed = after[Table::Kunden].size() == 10000
            && !after[Table::Kunden].contains(before[Table::Kunden].first());
        QVERIFY2(
            after == before || renewed, qPrintable(QString::number(after[Table::Kunden].size())));
    } else {
        QVERIFY(after == before);
    }
    // Ended normally, the program leaves no journal of SQLite behind.
    if (!onServer && program.exitCode() == 0) {
        for (const char *suffix : { "-wal", "-shm", "-journal" })
            QVERIFY2(!QFileInfo::exists(setting.sqlitePath() + QLatin1String(suffix)), suffix);
    }
}

QTEST_GUILESS_MAIN(tst_ending)
#include "tst_ending.moc"
