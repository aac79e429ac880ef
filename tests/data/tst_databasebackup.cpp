#include "TestSupport.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/DatabaseBackup.h"
#include "data/KundoraError.h"
#include "data/PostgresDump.h"
#include "data/Schema.h"
#include "demodata/DemoDataRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>

using namespace Qt::Literals::StringLiterals;
using Engine = TestSupport::Engine;

namespace {

void fill(const ConnectionSetting &setting, qint16 customers, qint16 articles)
{
    Connection connection(setting);
    DemoDataRun::Counts counts;
    counts.kundendaten = customers;
    counts.artikeldaten = articles;
    counts.bestellungenProMonat = 4;
    counts.testdatenMonate = 2;
    counts.artikelProBestellung = 3;
    DemoDataRun::run(connection, counts);
}

// Every row of the three tables: two databases hold the same data when these are equal.
QStringList contents(const ConnectionSetting &setting)
{
    Connection connection(setting);
    QStringList rows;
    for (Table table : Schema::allTables())
        rows << TestSupport::snapshot(connection, table) << QStringLiteral("--");
    return rows;
}

ConnectionSetting fileSetting(const QString &path)
{
    ConnectionSetting setting;
    setting.sqliteFile = path;
    return setting;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Inserts customers in transactions of BatchSize from a thread of its own, as another program
// writing to the file would, until stopped.
class Writer : public QThread
{
public:
    static constexpr int BatchSize = 25;
    explicit Writer(const QString &path)
        : m_path(path)
    { }
    std::atomic<int> committed { 0 };
    std::atomic<bool> stop { false };
    QString failure;

protected:
    void run() override
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open())
                failure = db.lastError().text();
            while (failure.isEmpty() && !stop) {
                db.transaction();
                QSqlQuery query(db);
                query.prepare(QStringLiteral("INSERT INTO \"Kunden\" (\"Nachname\") VALUES (?)"));
                for (int i = 0; i < BatchSize && failure.isEmpty(); ++i) {
                    query.bindValue(0, QStringLiteral("Schreiber%1").arg(i));
                    if (!query.exec())
                        failure = query.lastError().text();
                }
                if (failure.isEmpty() && !db.commit())
                    failure = db.lastError().text();
                ++committed;
            }
        }
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    QString m_path;
    QString m_name = QStringLiteral("backup-writer");
};

qint64 customerCount(const ConnectionSetting &setting)
{
    Connection connection(setting);
    return connection.value(Statement::CustomerCount).toInt32();
}

} // namespace

class tst_DatabaseBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backupHoldsTheData();
    void backupStopped_data();
    void backupStopped();
    void backupWhileAnotherConnectionWrites();
    void safetyCopiesKeepTheNewestThree();
    void restoreRefuses_data();
    void restoreRefuses();
    void restoreReplaces();
    void restoreRefusedWhileAnotherConnectionIsOpen();
    void restoreKilled_data();
    void restoreKilled();
    void pgDump();
    void pgDumpMissing();
};

void tst_DatabaseBackup::backupHoldsTheData()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 300, 40));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Sicherung.sqlite"));
    // the last progress told of each step
    QMap<DatabaseBackup::Step, QPair<int, int>> last;
    QList<DatabaseBackup::Step> steps;
    KUNDORA_TRY({
        Connection connection(setting);
        QVERIFY(DatabaseBackup::save(
            connection, target, [&](DatabaseBackup::Step step, int done, int total) {
                if (steps.isEmpty() || steps.constLast() != step)
                    steps << step;
                last[step] = { done, total };
                return true;
            }));
    });
    QCOMPARE(steps, QList({ DatabaseBackup::Step::Copy, DatabaseBackup::Step::Check }));
    for (const QPair<int, int> &told : std::as_const(last)) {
        QVERIFY(told.second > 0);
        QCOMPARE(told.first, told.second);
    }
    // One file that can be carried away alone: no journal, no WAL, no half copy beside it.
    QCOMPARE(filesIn(folder.path()), QStringList { QStringLiteral("Sicherung.sqlite") });
    DatabaseBackup::Counts counts;
    KUNDORA_TRY(counts = DatabaseBackup::check(target));
    QCOMPARE(counts.customers, 300);
    QCOMPARE(counts.articles, 40);
    QVERIFY(counts.orders > 0);
    QCOMPARE(contents(fileSetting(target)), contents(setting));
}

void tst_DatabaseBackup::backupStopped_data()
{
    QTest::addColumn<DatabaseBackup::Step>("stoppedAt");
    QTest::newRow("beim Kopieren") << DatabaseBackup::Step::Copy;
    QTest::newRow("beim Prüfen") << DatabaseBackup::Step::Check;
}

void tst_DatabaseBackup::backupStopped()
{
    QFETCH(DatabaseBackup::Step, stoppedAt);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 50, 5));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Sicherung.sqlite"));
    QFile earlier(target);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("frühere Datei");
    earlier.close();
    KUNDORA_TRY({
        Connection connection(setting);
        QVERIFY(!DatabaseBackup::save(connection, target,
            [stoppedAt](DatabaseBackup::Step step, int, int) { return step != stoppedAt; }));
    });
    QCOMPARE(filesIn(folder.path()), QStringList { QStringLiteral("Sicherung.sqlite") });
    QCOMPARE(bytesOf(target), QByteArray("frühere Datei"));
}

void tst_DatabaseBackup::backupWhileAnotherConnectionWrites()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 20000, 10));
    const qint64 base = customerCount(setting);
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Sicherung.sqlite"));

    Writer writer(setting.sqlitePath());
    writer.start();
    bool overlapped = false;
    for (int attempt = 0; attempt < 50 && !overlapped && writer.failure.isEmpty(); ++attempt) {
        const int before = writer.committed;
        KUNDORA_TRY({
            Connection connection(setting);
            QVERIFY(DatabaseBackup::save(connection, target));
        });
        const int after = writer.committed;
        overlapped = after > before + 1;
        DatabaseBackup::Counts counts;
        KUNDORA_TRY(counts = DatabaseBackup::check(target));
        // A committed state: whole batches only, none of them from after the copy ended.
        QCOMPARE((counts.customers - base) % Writer::BatchSize, 0);
        QVERIFY(counts.customers <= base + qint64(after) * Writer::BatchSize);
        QVERIFY(counts.customers >= base + qint64(before - 1) * Writer::BatchSize);
    }
    writer.stop = true;
    writer.wait();
    QVERIFY2(writer.failure.isEmpty(), qPrintable(writer.failure));
    QVERIFY2(overlapped, "the writer never committed while a backup ran");
}

void tst_DatabaseBackup::safetyCopiesKeepTheNewestThree()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    const QDir copies(QFileInfo(setting.sqlitePath()).absoluteDir().filePath(u"Sicherungen"_s));
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 0));
    QStringList paths;
    QList<QStringList> states;
    for (int i = 0; i < 4; ++i) {
        KUNDORA_TRY(fill(setting, qint16(10 + i), 3));
        states << contents(setting);
        KUNDORA_TRY({
            Connection connection(setting);
            paths << DatabaseBackup::saveSafetyCopy(connection, start.addSecs(qint64(i) * 30));
        });
    }
    QCOMPARE(QFileInfo(paths.constFirst()).absolutePath(), copies.absolutePath());
    QCOMPARE(QFileInfo(paths.constLast()).fileName(), u"2026-03-01-093130.sqlite"_s);
    QStringList names;
    for (qsizetype i = 1; i < paths.size(); ++i)
        names << QFileInfo(paths.at(i)).fileName();
    QCOMPARE(copies.entryList(QDir::Files, QDir::Name), names);
    for (qsizetype i = 1; i < paths.size(); ++i)
        QCOMPARE(contents(fileSetting(paths.at(i))), states.at(i));
}

void tst_DatabaseBackup::restoreRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("Textdatei") << u"text"_s << u"keine SQLite-Datenbank"_s;
    QTest::newRow("leere SQLite-Datei") << u"empty"_s << u"keine Tabellen von Kundora"_s;
    QTest::newRow("anderes Programm") << u"other"_s << u"keine Kundora-Datenbank"_s;
    QTest::newRow("neueres Schema") << u"newer"_s << u"neueren Kundora-Version"_s;
    QTest::newRow("beschädigt") << u"damaged"_s << u"beschädigt"_s;
}

void tst_DatabaseBackup::restoreRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("gewählt.sqlite"));
    if (kind == u"text") {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Kundennummer;Name\n1;Meier\n");
    } else if (kind == u"empty") {
        KUNDORA_TRY(TestSupport::rawExec(
            fileSetting(chosen), { u"CREATE TABLE t (x)"_s, u"DROP TABLE t"_s }));
    } else if (kind == u"other") {
        KUNDORA_TRY(TestSupport::rawExec(fileSetting(chosen),
            { u"CREATE TABLE Rechnungen (Nr INTEGER)"_s, u"INSERT INTO Rechnungen VALUES (1)"_s }));
    } else {
        KUNDORA_FRESH_DATABASE(other, Engine::SQLite);
        KUNDORA_TRY(fill(other, 400, 20));
        KUNDORA_TRY({
            Connection connection(other);
            QVERIFY(DatabaseBackup::save(connection, chosen));
        });
        if (kind == u"newer") {
            KUNDORA_TRY(TestSupport::rawExec(fileSetting(chosen),
                { QStringLiteral("PRAGMA user_version = %1").arg(Schema::Version + 1) }));
        } else {
            // A page in the middle overwritten, as a bad disk or a broken copy leaves it.
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > qint64(8) * 4096);
            file.seek(file.size() / 2 / 4096 * 4096);
            file.write(QByteArray(4096, '\x5a'));
        }
    }
    const QByteArray chosenBefore = bytesOf(chosen);

    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 30, 5));
    const QStringList before = contents(setting);
    const QString liveFolder = QFileInfo(setting.sqlitePath()).absolutePath();
    const QStringList filesBefore = filesIn(liveFolder);
    try {
        DatabaseBackup::Restore restore(setting, chosen);
        QFAIL("the file was accepted");
    } catch (const KundoraError &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(chosen)),
            qPrintable(error.message()));
    }
    QCOMPARE(filesIn(liveFolder), filesBefore);
    QCOMPARE(contents(setting), before);
    QCOMPARE(bytesOf(chosen), chosenBefore);
}

void tst_DatabaseBackup::restoreReplaces()
{
    KUNDORA_FRESH_DATABASE(saved, Engine::SQLite);
    KUNDORA_TRY(fill(saved, 60, 12));
    const QStringList restored = contents(saved);
    QTemporaryDir folder;
    const QString backup = folder.filePath(QStringLiteral("Sicherung.sqlite"));
    KUNDORA_TRY({
        Connection connection(saved);
        QVERIFY(DatabaseBackup::save(connection, backup));
    });
    const QByteArray backupBefore = bytesOf(backup);

    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 200, 30));
    const QStringList old = contents(setting);
    const QString folderOfLive = QFileInfo(setting.sqlitePath()).absolutePath();
    QString kept;
    KUNDORA_TRY({
        DatabaseBackup::Restore restore(setting, backup);
        QCOMPARE(restore.counts().customers, 60);
        QCOMPARE(restore.counts().articles, 12);
        QVERIFY(restore.counts().orders > 0);
        kept = restore.replace(QDateTime(QDate(2026, 5, 4), QTime(17, 8, 9)));
    });
    const QString base = QFileInfo(setting.sqlitePath()).completeBaseName();
    QCOMPARE(kept,
        QDir(folderOfLive).filePath(base + u"-vor-Wiederherstellung-2026-05-04-170809.sqlite"_s));
    QCOMPARE(contents(fileSetting(kept)), old);
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    QCOMPARE(contents(setting), restored);
    QCOMPARE(bytesOf(backup), backupBefore);
    // Nothing of the restore's own left beside the database.
    for (const QString &name : filesIn(folderOfLive))
        QVERIFY2(!name.endsWith(u".part"_s), qPrintable(name));
}

void tst_DatabaseBackup::restoreRefusedWhileAnotherConnectionIsOpen()
{
    KUNDORA_FRESH_DATABASE(saved, Engine::SQLite);
    KUNDORA_TRY(fill(saved, 20, 3));
    QTemporaryDir folder;
    const QString backup = folder.filePath(QStringLiteral("Sicherung.sqlite"));
    KUNDORA_TRY({
        Connection connection(saved);
        QVERIFY(DatabaseBackup::save(connection, backup));
    });
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 40, 3));
    const QStringList old = contents(setting);
    {
        Connection other(setting);
        other.value(Statement::CustomerCount);
        try {
            DatabaseBackup::Restore restore(setting, backup);
            restore.replace(QDateTime::currentDateTime());
            QFAIL("replaced while another connection was open");
        } catch (const KundoraError &error) {
            QVERIFY2(error.message().contains(u"anderen Programm"_s), qPrintable(error.message()));
        }
    }
    QCOMPARE(contents(setting), old);
}

void tst_DatabaseBackup::restoreKilled_data()
{
    QTest::addColumn<QString>("killAfter");
    QTest::addColumn<int>("permille"); // of a whole restore's time, for a kill from outside
    QTest::addColumn<QString>("expected"); // old, new, or either
    QTest::newRow("nach der Prüfung") << u"checked"_s << 0 << u"old"_s;
    QTest::newRow("nach dem Journalwechsel") << u"journal"_s << 0 << u"old"_s;
    QTest::newRow("nach der Kopie des Alten") << u"kept"_s << 0 << u"old"_s;
    QTest::newRow("nach dem Umbenennen") << u"renamed"_s << 0 << u"new"_s;
    for (int permille : { 50, 200, 350, 500, 650, 800, 900, 950, 1000 }) {
        QTest::addRow("von außen bei %d ‰", permille) << u"none"_s << permille << u"either"_s;
    }
}

void tst_DatabaseBackup::restoreKilled()
{
    QFETCH(QString, killAfter);
    QFETCH(int, permille);
    QFETCH(QString, expected);

    KUNDORA_FRESH_DATABASE(saved, Engine::SQLite);
    KUNDORA_TRY(fill(saved, 3000, 50));
    const QStringList restored = contents(saved);
    QTemporaryDir folder;
    const QString backup = folder.filePath(QStringLiteral("Sicherung.sqlite"));
    KUNDORA_TRY({
        Connection connection(saved);
        QVERIFY(DatabaseBackup::save(connection, backup));
    });
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 5000, 80));
    const QStringList old = contents(setting);
    // the handles this test program keeps on the file would be another program's to the child
    Connection::releaseDatabases();
    const QString live = setting.sqlitePath();
    const QStringList arguments { live, backup, killAfter };

    static qint64 wholeRunNs = 0;
    if (permille > 0 && wholeRunNs == 0) {
        // A whole restore of the same size, on a copy, to spread the kills over.
        QTemporaryDir calibration;
        const QString copy = calibration.filePath(u"Kalibrierung.sqlite"_s);
        QVERIFY(QFile::copy(live, copy));
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(QStringLiteral(RESTORE_CHILD), { copy, backup, u"none"_s });
        QVERIFY(child.waitForFinished(30000));
        wholeRunNs = timer.nsecsElapsed();
        QCOMPARE(child.exitCode(), 0);
    }

    QProcess child;
    child.start(QStringLiteral(RESTORE_CHILD), arguments);
    QVERIFY(child.waitForStarted());
    if (permille > 0) {
        QElapsedTimer timer;
        timer.start();
        const qint64 due = wholeRunNs * permille / 1000;
        while (timer.nsecsElapsed() < due && child.state() == QProcess::Running)
            QThread::usleep(100);
        ::kill(pid_t(child.processId()), SIGKILL);
    }
    QVERIFY(child.waitForFinished(30000));
    if (killAfter != u"none")
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // As at the next start: a WAL left by the kill is taken up first, by a writing connection.
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    KUNDORA_TRY(DatabaseBackup::check(live));
    const QStringList now = contents(setting);
    if (expected == u"old")
        QCOMPARE(now, old);
    else if (expected == u"new")
        QCOMPARE(now, restored);
    else
        QVERIFY2(now == old || now == restored, "neither the old nor the restored database");
}

void tst_DatabaseBackup::pgDump()
{
    const QString program = PostgresDump::program();
    if (program.isEmpty())
        QSKIP("pg_dump is not installed");
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    KUNDORA_TRY(fill(setting, 25, 4));
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("Kundora.dump"));
    QProcess dump;
    dump.setProcessEnvironment(PostgresDump::environment());
    // Only this test program's schema: the other test programs change theirs meanwhile.
    dump.start(program,
        PostgresDump::arguments(setting, target)
            << QStringLiteral("--schema=") + TestSupport::postgresSchemaName());
    QVERIFY(dump.waitForFinished(60000));
    const auto outcome
        = PostgresDump::outcome(setting, dump.exitCode(), dump.exitStatus() == QProcess::CrashExit,
            QString::fromLocal8Bit(dump.readAllStandardError()));
    QVERIFY2(outcome.done, qPrintable(outcome.details));
    QVERIFY(bytesOf(target).startsWith("PGDMP"));

    // A server that is not there: a German message, with pg_dump's own words as details.
    ConnectionSetting nowhere = setting;
    nowhere.port = 1;
    QProcess failing;
    failing.setProcessEnvironment(PostgresDump::environment());
    failing.start(program, PostgresDump::arguments(nowhere, target + u".2"_s));
    QVERIFY(failing.waitForFinished(60000));
    const auto failed = PostgresDump::outcome(nowhere, failing.exitCode(),
        failing.exitStatus() == QProcess::CrashExit,
        QString::fromLocal8Bit(failing.readAllStandardError()));
    QVERIFY(!failed.done);
    QVERIFY(failed.message.contains(u"fehlgeschlagen"_s));
    QVERIFY(!failed.details.isEmpty());
}

void tst_DatabaseBackup::pgDumpMissing()
{
    ConnectionSetting setting;
    setting.host = QStringLiteral("dbserver");
    setting.port = 5433;
    const QString message = PostgresDump::missingMessage(setting, u"/tmp/Kundora.dump"_s);
    QVERIFY2(message.contains(u"pg_dump --format=custom --host=dbserver --port=5433 "
                              "--file=/tmp/Kundora.dump --dbname=KundoraSQL"_s),
        qPrintable(message));
    QVERIFY(message.contains(u"nicht installiert"_s));
}

QTEST_GUILESS_MAIN(tst_DatabaseBackup)
#include "tst_databasebackup.moc"
