// A backup of the embedded database holding 1,000,000 customers, as "Datensicherung erstellen"
// makes it: from the command to its closing message, with the progress dialog and the checks of
// the copy (integrity_check, the start-up step). Goal: under 5 s. Floors in the same run: the
// bare SQLite backup API into a file, and integrity_check of the copy as one statement; beside
// them the command's own check of that copy, its parts on several connections at once.
// Min / median / max over --runs N (3 unless told: a run takes about a minute and varies
// little); SQLite only, the --server option is ignored.

#include "BenchSupport.h"
#include "app/BackupCommands.h"
#include "data/Connection.h"
#include "data/IntegrityCheck.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Bench::Spread;
using Bench::timeMs;

constexpr int Customers = 1'000'000;

bool exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "bench_backup: %s\n", error);
    sqlite3_free(error);
    return false;
}

// Customers with realistic lengths of text, written past the program for speed.
bool fill(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const bool done = exec(db, "BEGIN")
        && exec(db,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO \"Kunden\" (\"Nachname\", \"Vorname\", \"Straße\", \"PLZ\", \"Ort\", "
            "\"Geburtsdatum\", \"Telefonnummer\") SELECT 'Nachname' || (i * 7919 % 100003), "
            "'Vorname' || (i % 997), 'Hauptstraße ' || (i % 200), 10000 + i % 30000, "
            "'Ort' || (i % 5000), '1970-01-01', '0' || (30000000 + i) FROM n")
        && exec(db, "COMMIT");
    sqlite3_close(db);
    return done;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QString(), QStringLiteral("N"), QStringLiteral("3"));
    parser.addOption(runsOption);
    parser.addOption({ QStringLiteral("server"), QString(), QStringLiteral("HOST") });
    parser.addOption({ QStringLiteral("port"), QString(), QStringLiteral("N") });
    parser.process(application);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir folder;
    ConnectionSetting setting;
    setting.sqliteFile = folder.filePath(QStringLiteral("KundoraSQL.sqlite"));
    try {
        Connection::prepareDatabase(setting);
        if (!fill(setting.sqlitePath()))
            return 1;
        // The sort keys of the surnames, as the program's next start fills them in.
        Connection::prepareDatabase(setting);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_backup: %s\n", error.what());
        return 1;
    }
    std::printf("bench_backup: %d customers, %.0f MB, min / median / max ms of %d runs\n",
        Customers, double(QFile(setting.sqlitePath()).size()) / 1e6, runs);

    MessageBox::setTestMode(true);
    FileDialog::setTestMode(true);
    Spread command;
    Spread backupApi;
    Spread check;
    Spread integrity;
    for (int run = 0; run < runs; ++run) {
        const QString target = folder.filePath(QStringLiteral("Sicherung-%1.sqlite").arg(run));
        FileDialog::setNextAnswer(target);
        command.ms.push_back(timeMs([&] { BackupCommands::createBackup(nullptr, setting); }));
        const QList<MessageBox::Record> shown = MessageBox::takeShown();
        if (shown.size() != 1 || !shown.constFirst().text.contains(QStringLiteral("geprüft"))) {
            std::fprintf(stderr, "bench_backup: the backup failed: %s\n",
                shown.isEmpty() ? "no message" : qPrintable(shown.constFirst().text));
            return 1;
        }
        QFile::remove(target);

        const QString floor = folder.filePath(QStringLiteral("Boden-%1.sqlite").arg(run));
        sqlite3 *source = nullptr;
        sqlite3 *copy = nullptr;
        sqlite3_open(QFile::encodeName(setting.sqlitePath()).constData(), &source);
        sqlite3_open(QFile::encodeName(floor).constData(), &copy);
        backupApi.ms.push_back(timeMs([&] {
            sqlite3_backup *backup = sqlite3_backup_init(copy, "main", source, "main");
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }));
        sqlite3_close(copy);
        check.ms.push_back(timeMs([&] {
            if (IntegrityCheck::run(floor).outcome != IntegrityCheck::Outcome::Intact)
                std::fprintf(stderr, "bench_backup: the copy's check failed\n");
        }));
        sqlite3_open(QFile::encodeName(floor).constData(), &copy);
        exec(copy, "PRAGMA mmap_size = 4294967296");
        integrity.ms.push_back(timeMs([&] { exec(copy, "PRAGMA integrity_check"); }));
        sqlite3_close(copy);
        sqlite3_close(source);
        QFile::remove(floor);
    }
    command.print("Datensicherung erstellen, to its message", 5000);
    backupApi.print("floor: sqlite3_backup_step(-1) alone", "");
    check.print("the command's check of that copy", "");
    integrity.print("floor: integrity_check of the copy (mapped)", "");
    return 0;
}
