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
#include <QSqlDatabase>
#include <QSqlQuery>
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
    if (onServer && !m_server.available()) {
        if (TestSupport::postgresRequired())
            QFAIL("no PostgreSQL server of its own (run through own-server.sh)");
        QSKIP("no PostgreSQL server of its own (run through own-server.sh)");
    }
    const std::optional<ConnectionSetting> made = onServer
        ? m_server.freshSchema()
        : TestSupport::freshDatabase(TestSupport::Engine::SQLite);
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
    const QString other = QStringLiteral("kundora-other-program");
    const auto removeOther = qScopeGuard([&other] { QSqlDatabase::removeDatabase(other); });
    std::unique_ptr<QSqlDatabase> file;
    int version = 0;
    if (onServer) {
        m_server.freeze();
    } else {
        file = std::make_unique<QSqlDatabase>(
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other));
        file->setDatabaseName(setting.sqlitePath());
        QVERIFY(file->open());
        QSqlQuery query(*file);
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
        version = query.value(0).toInt();
        if (hold == u"write lock") {
            // an older version: the schema step must write
            --version;
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
            QVERIFY(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        } else {
            QVERIFY(query.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
            QVERIFY(query.exec(QStringLiteral("BEGIN EXCLUSIVE"))
                && query.exec(QStringLiteral("COMMIT")));
        }
    }
    const auto release = [&] {
        if (file) {
            QSqlQuery(*file).exec(QStringLiteral("ROLLBACK"));
            file->close();
            file.reset();
        }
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
            QList<QStringList>({ { QString::number(version) } }));
    QVERIFY(program.ok("click", { QStringLiteral("cmdErneutVersuchen") }));
    QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Alt01")));

    // What the test machine adds by itself: the longest stand-still of the idle program.
    WindowWatch idle;
    program.ok("gaps");
    idle.pollFor(program, 1000);
    const qint64 bound = 100 + idle.longest;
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
    qInfo(
        "the window stood still for at most %lld ms (idle: %lld ms)", watch.longest, idle.longest);
    QVERIFY2(watch.longest <= bound,
        qPrintable(QStringLiteral("the window stood still for %1 ms (bound %2 ms)")
                       .arg(watch.longest)
                       .arg(bound)));
}

QTEST_GUILESS_MAIN(tst_startwait)
#include "tst_startwait.moc"
