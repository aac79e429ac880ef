// The CSV export of 100,000 and 1,000,000 customers as "Datei › Exportieren › Kunden..." does
// it: the rows in the list's order, the file written and renamed. Goal: the
// million under 3 s. Floor in the same run: every row read by key order in one query, without
// a file. Min / median / max over --runs N (3 unless told); SQLite only.

#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "exchange/CsvExport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Spread
{
    std::vector<double> ms;
    void print(const char *what, int customers, const char *goal)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-34s %9d %9.0f %9.0f %9.0f   %s\n", what, customers, ms.front(),
            ms[ms.size() / 2], ms.back(), goal);
    }
};

bool fill(const QString &path, int customers)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const QByteArray sql = "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < "
        + QByteArray::number(customers)
        + ") INSERT INTO \"Kunden\" (\"Nachname\", \"Vorname\", \"Straße\", \"PLZ\", \"Ort\", "
          "\"Geburtsdatum\", \"Telefonnummer\") SELECT 'Nachname' || (i * 7919 % 100003), "
          "'Vorname' || (i % 997), 'Hauptstraße ' || (i % 200), 10000 + i % 30000, "
          "'Ort' || (i % 5000), '1970-01-01', '0' || (30000000 + i) FROM n; COMMIT;";
    char *error = nullptr;
    const bool done = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!done)
        std::fprintf(stderr, "bench_csv: %s\n", error);
    sqlite3_free(error);
    sqlite3_close(db);
    return done;
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QString(), QStringLiteral("N"), QStringLiteral("3"));
    parser.addOption(runsOption);
    parser.process(application);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    std::printf("bench_csv: min / median / max ms of %d runs\n", runs);
    for (const int customers : { 100'000, 1'000'000 }) {
        QTemporaryDir folder;
        ConnectionSetting setting;
        setting.sqliteFile = folder.filePath(QStringLiteral("KundoraSQL.sqlite"));
        Spread command;
        Spread floor;
        try {
            Connection::prepareDatabase(setting);
            if (!fill(setting.sqlitePath(), customers))
                return 1;
            Connection::prepareDatabase(setting);
            Connection connection(setting);
            for (int run = 0; run < runs; ++run) {
                const QString target = folder.filePath(QStringLiteral("Kunden.csv"));
                command.ms.push_back(timeMs([&] {
                    CsvExport::exportCustomers(
                        connection, QString(), CustomerSort::Nachname, Qt::AscendingOrder, target);
                }));
                floor.ms.push_back(
                    timeMs([&] { (void)CustomerDirectory(connection).firstByKey(customers); }));
            }
        } catch (const std::exception &error) {
            std::fprintf(stderr, "bench_csv: %s\n", error.what());
            return 1;
        }
        command.print("export Kunden, to the renamed file", customers,
            customers == 1'000'000 ? "goal < 3000 ms" : "");
        floor.print("floor: all rows in one query", customers, "");
    }
    return 0;
}
