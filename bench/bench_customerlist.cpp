// How quickly the customer list shows a full table of 32,767 customers: the time from making
// the control to its first rows, and the time of a jump to the last and to a middle page.
// Runs on a new SQLite file, or with --server HOST [--port N] on that PostgreSQL server,
// whose customers (with their orders and the articles) it replaces, if KUNDORA_BENCH_PG_WIPE=yes.

#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"
#include "ServerWipeGuard.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLocale>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Customers = 32767;

void fill(const ConnectionSetting &setting)
{
    static const char *const surnames[] = { "Müller", "Schmidt", "Schneider", "Fischer", "Weber",
        "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter",
        "Klein", "Wolf", "Schröder", "Neumann" };
    static const char *const firstNames[] = { "Anna", "Jörg", "Lukas", "Claudia", "Thomas", "Ayşe",
        "Emma", "Jürgen", "Sophie", "Paul", "Marie", "Ömer", "Lea" };
    static const char *const towns[] = { "Berlin", "Hamburg", "München", "Köln", "Frankfurt",
        "Stuttgart", "Düsseldorf", "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden" };
    Connection connection(setting);
    connection.execute(Statement::DeleteOrderLines);
    connection.execute(Statement::DeleteArticles);
    connection.execute(Statement::DeleteCustomers);
    connection.beginTransaction();
    Recordset kunden(connection, Table::Kunden);
    quint32 state = 12345;
    const auto draw = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % quint32(range));
    };
    for (int i = 0; i < Customers; ++i) {
        kunden.addNew();
        kunden.setField(
            QStringLiteral("Nachname"), QString::fromUtf8(surnames[draw(std::size(surnames))]));
        kunden.setField(
            QStringLiteral("Vorname"), QString::fromUtf8(firstNames[draw(std::size(firstNames))]));
        kunden.setField(
            QStringLiteral("Straße"), QStringLiteral("Hauptstraße %1").arg(draw(200) + 1));
        kunden.setField(QStringLiteral("PLZ"), QString::number(10000 + draw(30000)));
        kunden.setField(QStringLiteral("Ort"), QString::fromUtf8(towns[draw(std::size(towns))]));
        kunden.setField(QStringLiteral("Geburtsdatum"),
            DateValue::fromYmd(1930 + draw(75), 1 + draw(12), 1 + draw(28)));
        kunden.setField(QStringLiteral("Telefonnummer"),
            QStringLiteral("0%1 %2").arg(draw(900) + 100).arg(draw(900000) + 100000));
        kunden.update();
    }
    kunden.close();
    connection.commit();
}

// Reads every cell the view shows, as painting would, and paints once.
int readVisibleRows(QTableView &view)
{
    // The view lays itself out anew through the event loop after a reset or a jump.
    QCoreApplication::processEvents();
    const QAbstractItemModel *model = view.model();
    const int first = std::max(view.rowAt(0), 0);
    int last = view.rowAt(view.viewport()->height() - 1);
    if (last < 0)
        last = model->rowCount() - 1;
    int cells = 0;
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->data(model->index(row, column)).isValid())
                ++cells;
        }
    }
    view.viewport()->repaint();
    return cells;
}

void report(const char *what, qint64 nanoseconds, const QString &detail = QString())
{
    std::printf("  %-44s %9.2f ms  %s\n", what, double(nanoseconds) / 1e6,
        detail.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    QCommandLineParser parser;
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("PostgreSQL-Server"), QStringLiteral("Rechner"));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Port"), QStringLiteral("Port"));
    parser.addOption(serverOption);
    parser.addOption(portOption);
    parser.addHelpOption();
    parser.process(application);

    QTemporaryDir folder;
    ConnectionSetting setting;
    setting.host = parser.value(serverOption);
    setting.port = parser.value(portOption).toInt();
    if (setting.isEmbedded())
        setting.sqliteFile = folder.filePath(QStringLiteral("bench.sqlite"));
    else if (!serverWipeAllowed("bench_customerlist", setting.host))
        return 2;
    ConnectionSetting::setCurrent(setting);
    std::printf("bench_customerlist: %d customers, %s\n", Customers,
        setting.description().toLocal8Bit().constData());

    try {
        QElapsedTimer timer;
        timer.start();
        fill(setting);
        report("fill the table (one transaction)", timer.nsecsElapsed());

        timer.restart();
        InteropUserControl control;
        control.resize(669, 400);
        control.setConnectionString(setting);
        control.LoadCustomers();
        auto *view = control.findChild<QTableView *>(QStringLiteral("lvwKunden"));
        control.show();
        const int firstCells = readVisibleRows(*view);
        report("first rows on screen (make, load, show)", timer.nsecsElapsed(),
            QStringLiteral("%1 rows, %2 cells").arg(control.model()->rowCount()).arg(firstCells));

        timer.restart();
        view->scrollToBottom();
        readVisibleRows(*view);
        report("jump to the last page", timer.nsecsElapsed(),
            QStringLiteral("row %1: %2")
                .arg(view->rowAt(view->viewport()->height() - 1))
                .arg(control.model()->index(Customers - 1, 0).data().toString()));

        timer.restart();
        view->scrollTo(control.model()->index(Customers / 2, 0), QAbstractItemView::PositionAtTop);
        readVisibleRows(*view);
        report("jump to a middle page", timer.nsecsElapsed(),
            QStringLiteral("row %1").arg(view->rowAt(0)));

        timer.restart();
        view->scrollTo(control.model()->index(Customers / 2 + 5, 0));
        readVisibleRows(*view);
        report("scroll within the cached page", timer.nsecsElapsed());

        // Spread jumps, each to a page not read before.
        qint64 worst = 0;
        qint64 total = 0;
        constexpr int Jumps = 20;
        for (int jump = 0; jump < Jumps; ++jump) {
            const int row = int((qint64(jump) * 7919 * CustomerListModel::PageSize) % Customers);
            timer.restart();
            view->scrollTo(control.model()->index(row, 0), QAbstractItemView::PositionAtTop);
            readVisibleRows(*view);
            const qint64 spent = timer.nsecsElapsed();
            worst = std::max(worst, spent);
            total += spent;
        }
        report("20 jumps to uncached pages, mean", total / Jumps);
        report("20 jumps to uncached pages, worst", worst);

        timer.restart();
        control.model()->sort(CustomerListModel::Ort, Qt::DescendingOrder);
        readVisibleRows(*view);
        report("sort by Ort, descending, first rows", timer.nsecsElapsed());

        // What the list does after a customer was added or changed.
        timer.restart();
        const bool found = control.LoadCustomersAndSelect(Customers / 3);
        readVisibleRows(*view);
        report("reload and select a customer by key", timer.nsecsElapsed(),
            QStringLiteral("%1 at row %2").arg(found ? QStringLiteral("found") : QStringLiteral("missing"))
                .arg(view->currentIndex().row()));

        timer.restart();
        control.model()->setFilter(QStringLiteral("mül"));
        readVisibleRows(*view);
        report("filter \"mül\", first rows", timer.nsecsElapsed(),
            QStringLiteral("%1 rows").arg(control.model()->rowCount()));
        std::printf("  pages read from the database: %d of %d\n", control.model()->pagesFetched(),
            (Customers + CustomerListModel::PageSize - 1) / CustomerListModel::PageSize);
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_customerlist: Fehler %d: %s\n", error.number(), error.what());
        return 1;
    }
    return 0;
}
