// The real program started while its database keeps it waiting: another process holds the
// SQLite file's write lock while the schema step must write, or holds the file exclusively so
// that not even the first page can be read, or the PostgreSQL server of this test alone is
// frozen (SIGSTOP to all its processes) so that the login never finishes. The window answers
// within 100 ms throughout; after a second the notice says what the start waits for, and its
// "Abbrechen" leaves the database as it was while the list says what the start waited for.
// Once the database is free, "Erneut versuchen" shows the customers, and the program ends by
// itself when asked to.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "OwnServer.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"
#include "WindowWatch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

class tst_startwait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void givenUp_data();
    void givenUp();

private:
    OwnServer m_server;
};

void tst_startwait::initTestCase()
{
    if (m_server.available())
        TestSupport::rawExec(m_server.setting(),
            { QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1")
                    .arg(TestSupport::postgresSchemaName()) });
}

void tst_startwait::givenUp_data()
{
    QTest::addColumn<QString>("hold");
    // Once each in make test; the long runs repeat them a tenth as often as the kills, as each
    // waits a second for the notice.
    const int rounds = std::max(1, DatabaseChecks::trials(1) / 10);
    for (int trial = 1; trial <= rounds; ++trial) {
        for (const char *hold : { "write lock", "exclusive lock", "frozen server" }) {
            if (trial == 1)
                QTest::newRow(hold) << QString::fromLatin1(hold);
            else
                QTest::addRow("%s #%d", hold, trial) << QString::fromLatin1(hold);
        }
    }
}

void tst_startwait::givenUp()
{
    QFETCH(QString, hold);
    const bool onServer = hold == u"frozen server";
    if (onServer)
        KUNDORA_OWN_SERVER_OR_SKIP(m_server);
    const std::optional<ConnectionSetting> made = m_server.freshDatabase(onServer);
    QVERIFY(made);
    const ConnectionSetting &setting = *made;
    {
        Connection cn(setting);
        OrderFixture::addCustomers(cn, { QStringLiteral("Alt01"), QStringLiteral("Alt02") });
        cn.close();
    }
    const DatabaseChecks::Tables before = DatabaseChecks::read(setting);
    Connection::releaseDatabases();

    // The other program, as plain SQLite in this process.
    std::unique_ptr<TestSupport::ProgramHoldingFile> file;
    if (onServer) {
        m_server.freeze();
    } else {
        file = std::make_unique<TestSupport::ProgramHoldingFile>(setting.sqlitePath(),
            hold == u"write lock" ? TestSupport::ProgramHoldingFile::Hold::WriteLockOnOlderVersion
                                  : TestSupport::ProgramHoldingFile::Hold::Exclusive);
        QVERIFY(file->isHolding());
    }
    const auto release = [&] {
        if (file)
            file->release();
        if (onServer)
            m_server.thaw();
    };
    auto released = qScopeGuard(release);

    ProgramUnderTest program(ProgramUnderTest::argumentsFor(setting));
    QElapsedTimer started;
    started.start();
    QVERIFY2(program.start(), qPrintable(program.failure()));
    WindowWatch watch;
    program.ok("gaps");
    qint64 noticeAfter = -1;
    while (started.elapsed() < 5000 && program.running()) {
        watch.poll(program);
        if (program.send("windows").value_or(QString()).contains(u"DatabaseNotice")) {
            noticeAfter = started.elapsed();
            break;
        }
        QThread::msleep(50);
    }
    // From before the program ran: the notice comes after a second of the window's own.
    QVERIFY2(noticeAfter >= 1000, qPrintable(QString::number(noticeAfter)));
    const QString notice = program.send("get", { QStringLiteral("lblWarten") }).value_or(QString());
    qInfo("notice after %lld ms: %s", noticeAfter, qPrintable(notice));
    QVERIFY2(notice.contains(onServer
                     ? QStringLiteral("Kundora wartet auf die Antwort der Datenbank")
                     : QStringLiteral("Ein anderes Programm schreibt gerade in die Datenbank")),
        qPrintable(notice));
    watch.pollFor(program, 300);
    QVERIFY(program.ok("click", { QStringLiteral("cmdAbbrechen") }));

    const QString prefix = QStringLiteral("Die Kundenliste kann nicht geladen werden: ");
    QString told;
    QElapsedTimer cancelled;
    cancelled.start();
    while (cancelled.elapsed() < 3000 && program.running()) {
        watch.poll(program);
        told = program.send("get", { QStringLiteral("lblFehler") }).value_or(QString());
        if (told.startsWith(prefix))
            break;
        QThread::msleep(50);
    }
    qInfo("told after %lld ms: %s", cancelled.elapsed(), qPrintable(told));
    QVERIFY2(cancelled.elapsed() < 1000, qPrintable(QString::number(cancelled.elapsed())));
    const QString cause = onServer
        ? QStringLiteral("Der Datenbankserver „%1“ hat ").arg(setting.serverDescription())
        : QStringLiteral("Ein anderes Programm schreibt gerade in die Datenbank „%1“")
              .arg(setting.description());
    QVERIFY2(told.contains(cause), qPrintable(told));
    QVERIFY2(
        told.contains(QStringLiteral("abgebrochen und nichts an ihr geändert")), qPrintable(told));
    QCOMPARE(program.send("box").value_or(QStringLiteral("(no answer)")), QString());
    QVERIFY(program.send("windows").has_value());
    QVERIFY(!program.send("windows")->contains(u"DatabaseNotice"));
    watch.pollFor(program, 300);

    // The start given up writes nothing, also once the database is free.
    released.dismiss();
    release();
    watch.pollFor(program, 500);
    if (!onServer)
        QCOMPARE(TestSupport::rawExec(setting, { QStringLiteral("PRAGMA user_version") }),
            QList<QStringList>({ { QString::number(file->version()) } }));
    QVERIFY(program.ok("click", { QStringLiteral("cmdErneutVersuchen") }));
    QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Alt01")));

    const WindowWatch idle = WindowWatch::idle(program);
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    QVERIFY(!program.crashed());
    QCOMPARE(program.exitCode(), 0);
    const DatabaseChecks::Tables after = DatabaseChecks::read(setting);
    Connection::releaseDatabases();
    QVERIFY(after == before);
    if (!onServer) {
        QVERIFY2(DatabaseChecks::sqliteProblems(setting).isEmpty(),
            qPrintable(DatabaseChecks::sqliteProblems(setting)));
        for (const char *suffix : { "-wal", "-shm", "-journal" })
            QVERIFY2(!QFileInfo::exists(setting.sqlitePath() + QLatin1String(suffix)), suffix);
    }
    const QString stoodStill = watch.beyondBound(idle);
    QVERIFY2(stoodStill.isEmpty(), qPrintable(stoodStill));
}

QTEST_GUILESS_MAIN(tst_startwait)
#include "tst_startwait.moc"
