// The CSV export and import of 100,000 and 1,000,000 customers as "Datei › Exportieren ›
// Kunden..." and "Datei › Importieren › Kunden..." do them. Export: the rows in the list's order,
// the file written and renamed; goal: the million under 3 s; floor in the same run: every row
// read in one query, without a file. Import into an empty table: the preview's work (the file
// read, parsed and checked, the stored customers read for duplicates), then the rows stored in
// one transaction; goal: 100,000 under 5 s on SQLite and 10 s on PostgreSQL, both steps
// together. Min / median / max over --runs N (3 unless told). Runs on a new SQLite file, or with
// --server HOST [--port N] on that PostgreSQL server, whose customers it replaces, if
// KUNDORA_BENCH_PG_WIPE=yes.

#include "ServerWipeGuard.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/CustomerStore.h"
#include "data/ImportStore.h"
#include "data/KundoraError.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvFile.h"
#include "exchange/CustomerImport.h"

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
        std::printf("%-44s %9d %9.0f %9.0f %9.0f   %s\n", what, customers, ms.front(),
            ms[ms.size() / 2], ms.back(), goal);
    }
};

// The same rows on both engines, numbers first to last; the products stay inside 32 bits for
// PostgreSQL.
QByteArray fillStatement(int first, int last)
{
    return "WITH RECURSIVE n(i) AS (SELECT " + QByteArray::number(first)
        + " UNION ALL SELECT i + 1 FROM n WHERE i < " + QByteArray::number(last)
        + ") INSERT INTO \"Kunden\" (\"Nachname\", \"Vorname\", \"Straße\", \"PLZ\", \"Ort\", "
          "\"Geburtsdatum\", \"Telefonnummer\") SELECT 'Nachname' || ((i % 100003) * 7919 % "
          "100003), 'Vorname' || (i % 997), 'Hauptstraße ' || (i % 200), 10000 + i % 30000, "
          "'Ort' || (i % 5000), '1970-01-01', '0' || (30000000 + i) FROM n";
}

void fill(const ConnectionSetting &setting, int customers)
{
    {
        Connection connection(setting);
        connection.execute(Statement::DeleteOrderLines);
        connection.execute(Statement::DeleteCustomers);
        if (!setting.isEmbedded()) {
            // In steps that each stay inside the server's statement time limit.
            constexpr int Step = 100'000;
            for (int first = 1; first <= customers; first += Step)
                connection.run(
                    QString::fromUtf8(fillStatement(first, std::min(customers, first + Step - 1))));
            return;
        }
    }
    // SQLite straight through its C interface, as the file is new and ours alone.
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(setting.sqlitePath()).constData(), &db);
    const QByteArray sql = "BEGIN; " + fillStatement(1, customers) + "; COMMIT;";
    char *error = nullptr;
    const bool done = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    if (!done)
        throw KundoraError::program(message);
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
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("PostgreSQL-Server"), QStringLiteral("Rechner"));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Port"), QStringLiteral("Port"));
    const QCommandLineOption sizesOption(QStringLiteral("customers"),
        QStringLiteral("Kundenzahlen, durch Kommas getrennt"), QStringLiteral("N,M"),
        QStringLiteral("100000,1000000"));
    parser.addOption(runsOption);
    parser.addOption(sizesOption);
    parser.addOption(serverOption);
    parser.addOption(portOption);
    parser.process(application);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    QTemporaryDir folder;
    ConnectionSetting setting;
    setting.host = parser.value(serverOption);
    setting.port = parser.value(portOption).toInt();
    if (setting.isEmbedded())
        setting.sqliteFile = folder.filePath(QStringLiteral("KundoraSQL.sqlite"));
    else if (!serverWipeAllowed("bench_csv", setting.host))
        return 2;
    const bool embedded = setting.isEmbedded();
    // As the progress dialog does between batches: the connection's reply watch stands down
    // only when the thread is idle, and would give up on a store of more than its 15 s.
    const ImportStore::Progress idle = [](qint64, qint64) {
        QCoreApplication::processEvents();
        return true;
    };

    std::printf("bench_csv: %s, min / median / max ms of %d runs\n",
        setting.description().toLocal8Bit().constData(), runs);
    QList<int> sizes;
    for (const QString &size : parser.value(sizesOption).split(u','))
        sizes << size.toInt();
    for (const int customers : sizes) {
        Spread command;
        Spread floor;
        Spread preview;
        Spread store;
        Spread import;
        const char *step = "fill";
        try {
            Connection::prepareDatabase(setting);
            fill(setting, customers);
            const QString target = folder.filePath(QStringLiteral("Kunden.csv"));
            step = "export";
            {
                Connection connection(setting);
                for (int run = 0; run < runs; ++run) {
                    command.ms.push_back(timeMs([&] {
                        CsvExport::exportCustomers(connection, QString(), CustomerSort::Nachname,
                            Qt::AscendingOrder, target);
                    }));
                    floor.ms.push_back(
                        timeMs([&] { (void)CustomerDirectory(connection).firstByKey(customers); }));
                }
            }
            for (int run = 0; run < runs; ++run) {
                step = "empty the table";
                Connection connection(setting);
                // A DELETE of a million rows outlasts the server's statement time limit.
                if (embedded)
                    connection.execute(Statement::DeleteCustomers);
                else
                    connection.run(QStringLiteral("TRUNCATE \"Bestellungen\", \"Kunden\""));
                step = "import: read, check";
                QList<CustomerRow> rows;
                const double planned = timeMs([&] {
                    QFile file(target);
                    if (!file.open(QIODevice::ReadOnly))
                        throw KundoraError::program(file.errorString());
                    CustomerImport::Plan plan = CustomerImport::plan(CsvFile::read(file.readAll()));
                    CustomerImport::findDuplicates(plan, CustomerStore(connection).duplicateKeys());
                    rows = CustomerImport::rowsToStore(plan, false);
                });
                step = "import: store";
                const double written
                    = timeMs([&] { ImportStore(connection).addCustomers(rows, idle); });
                if (rows.size() != customers)
                    throw KundoraError::program(
                        QStringLiteral("%1 rows of %2 planned").arg(rows.size()).arg(customers));
                preview.ms.push_back(planned);
                store.ms.push_back(written);
                import.ms.push_back(planned + written);
            }
        } catch (const std::exception &error) {
            std::fprintf(
                stderr, "bench_csv: %d customers, %s: %s\n", customers, step, error.what());
            return 1;
        }
        command.print("export Kunden, to the renamed file", customers,
            customers == 1'000'000 ? "goal < 3000 ms" : "");
        floor.print("floor: all rows in one query", customers, "");
        preview.print("import: read, parse, check, duplicates", customers, "");
        store.print("import: store in one transaction", customers, "");
        import.print("import Kunden, file to committed rows", customers,
            customers != 100'000 ? ""
                : embedded       ? "goal < 5000 ms"
                                 : "goal < 10000 ms");
    }
    return 0;
}
