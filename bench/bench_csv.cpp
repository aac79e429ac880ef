// The CSV export and import of 100,000 and 1,000,000 customers as "Datei › Exportieren ›
// Kunden..." and "Datei › Importieren › Kunden..." do them. Export: the menu command from the
// chosen file name to its closing message, with the progress dialog, the rows in the list's order
// written and renamed; goal: the million under 3 s; floor in the same run: the same rows read in
// that order through the engine's own interface, without a file. Import into an empty table: the
// preview's work (the file read, parsed and checked, the stored customers read for duplicates),
// then the rows stored in one transaction; goal: 100,000 under 5 s on SQLite and 10 s on
// PostgreSQL, both steps together. Up to 100,000 customers, the same file is then imported
// again into the table it filled, as a separate figure. Min / median / max over --runs N (3
// unless told; the million's import, which has no goal, at most 2); --steps export or import
// runs one of them. Runs on a new SQLite file, or with --server HOST [--port N] on that
// PostgreSQL server, whose customers it replaces, if KUNDORA_BENCH_PG_WIPE=yes.

#include "BenchSupport.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/CustomerStore.h"
#include "data/DateValue.h"
#include "data/ImportStore.h"
#include "data/KundoraError.h"
#include "data/RowReader.h"
#include "exchange/CsvCommands.h"
#include "exchange/CsvFile.h"
#include "exchange/CustomerImport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using Bench::Spread;
using Bench::timeMs;

// Every column of every row in the list's order, as the export reads them, touched and dropped.
qint64 readAll(Connection &connection)
{
    const auto reader = CustomerDirectory(connection)
                            .reader(QString(), CustomerSort::Nachname, Qt::AscendingOrder);
    qint64 bytes = 0;
    while (reader->next()) {
        for (int column = 0; column < 8; ++column)
            bytes += reader->text(column).size();
    }
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreenUnlessTold();
    QApplication application(argc, argv);
    Bench::CommandLine commandLine(QStringLiteral("Durchläufe"), QStringLiteral("3"));
    const QCommandLineOption sizesOption(QStringLiteral("customers"),
        QStringLiteral("Kundenzahlen, durch Kommas getrennt"), QStringLiteral("N,M"),
        QStringLiteral("100000,1000000"));
    const QCommandLineOption stepsOption(QStringLiteral("steps"),
        QStringLiteral("export, import oder beide, durch Kommas getrennt"), QStringLiteral("S"),
        QStringLiteral("export,import"));
    commandLine.parser.addOption(sizesOption);
    commandLine.parser.addOption(stepsOption);
    commandLine.process(application);
    const int runs = commandLine.runs();
    const QStringList steps = commandLine.parser.value(stepsOption).split(u',');

    QTemporaryDir folder;
    const std::optional<ConnectionSetting> chosen = commandLine.setting("bench_csv", folder);
    if (!chosen)
        return 2;
    const ConnectionSetting &setting = *chosen;
    const bool embedded = setting.isEmbedded();
    // As the progress dialog does between batches: the connection's reply watch stands down
    // only when the thread is idle, and would give up on a store of more than its 15 s.
    const ImportStore::Progress idle = [](qint64, qint64) {
        QCoreApplication::processEvents();
        return true;
    };
    MessageBox::setTestMode(true);
    FileDialog::setTestMode(true);

    std::printf("bench_csv: %s, min / median / max ms of %d runs\n",
        setting.description().toLocal8Bit().constData(), runs);
    QList<int> sizes;
    for (const QString &size : commandLine.parser.value(sizesOption).split(u','))
        sizes << size.toInt();
    for (const int customers : sizes) {
        Spread command;
        Spread floor;
        Spread preview;
        Spread store;
        Spread import;
        Spread filled;
        const char *step = "fill";
        try {
            Bench::replaceCustomers(setting, customers);
            const QString target = folder.filePath(QStringLiteral("Kunden.csv"));
            step = "export";
            for (int run = 0; run < runs && steps.contains(QStringLiteral("export")); ++run) {
                FileDialog::setNextAnswer(target);
                command.ms.push_back(timeMs([&] {
                    CsvCommands::exportCustomers(
                        nullptr, setting, QString(), CustomerSort::Nachname, Qt::AscendingOrder);
                }));
                const QList<MessageBox::Record> shown = MessageBox::takeShown();
                if (shown.size() != 1
                    || !shown.constFirst().text.contains(QLocale().toString(customers)))
                    throw KundoraError::program(
                        QStringLiteral("the export said: %1")
                            .arg(shown.isEmpty() ? QStringLiteral("nothing")
                                                 : shown.constFirst().text));
                Connection connection(setting);
                floor.ms.push_back(timeMs([&] { (void)readAll(connection); }));
            }
            // The million's import has no goal and takes a minute and more a round on a server.
            const int importRuns = customers >= 1'000'000 ? std::min(runs, 2) : runs;
            for (int run = 0; run < importRuns && steps.contains(QStringLiteral("import")); ++run) {
                if (!QFile::exists(target)) {
                    FileDialog::setNextAnswer(target);
                    CsvCommands::exportCustomers(
                        nullptr, setting, QString(), CustomerSort::Nachname, Qt::AscendingOrder);
                    (void)MessageBox::takeShown();
                }
                step = "empty the table";
                Connection connection(setting);
                // A DELETE of a million rows outlasts the server's statement time limit.
                if (embedded)
                    connection.execute(Statement::DeleteCustomers);
                else
                    connection.run(QStringLiteral("TRUNCATE \"Bestellungen\", \"Kunden\""));
                // The preview's work and then the store; the time of the two, and of each.
                const auto importFile = [&](double &planned, double &written) {
                    step = "import: read, check";
                    QList<CustomerRow> rows;
                    planned = timeMs([&] {
                        QFile file(target);
                        if (!file.open(QIODevice::ReadOnly))
                            throw KundoraError::program(file.errorString());
                        CustomerImport::Plan plan
                            = CustomerImport::plan(CsvFile::read(file.readAll()));
                        CustomerImport::findDuplicates(
                            plan, CustomerStore(connection).duplicateKeys());
                        // The generated names repeat, as real ones do: "Duplikate trotzdem
                        // anlegen".
                        rows = CustomerImport::rowsToStore(plan, true);
                    });
                    step = "import: store";
                    written = timeMs([&] { ImportStore(connection).addCustomers(rows, idle); });
                    if (rows.size() != customers)
                        throw KundoraError::program(QStringLiteral("%1 rows of %2 planned")
                                                        .arg(rows.size())
                                                        .arg(customers));
                };
                double planned = 0;
                double written = 0;
                importFile(planned, written);
                preview.ms.push_back(planned);
                store.ms.push_back(written);
                import.ms.push_back(planned + written);
                if (customers <= 100'000) {
                    importFile(planned, written);
                    filled.ms.push_back(planned + written);
                }
            }
        } catch (const std::exception &error) {
            std::fprintf(
                stderr, "bench_csv: %d customers, %s: %s\n", customers, step, error.what());
            return 1;
        }
        std::printf("%d customers:\n", customers);
        if (customers == 1'000'000)
            command.print("export Kunden, command to its message", 3000);
        else
            command.print("export Kunden, command to its message", "");
        floor.print("floor: the rows in that order, read alone", "");
        preview.print("import: read, parse, check, duplicates", "");
        store.print("import: store in one transaction", "");
        if (customers == 100'000)
            import.print("import Kunden, file to committed rows", embedded ? 5000 : 10000);
        else
            import.print(
                "import Kunden, file to committed rows", "(for information, at most 2 runs)");
        filled.print("import Kunden into a filled table", "");
    }
    return 0;
}
