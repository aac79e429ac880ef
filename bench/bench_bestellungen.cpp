// How quickly the orders window opens on the largest demo data (32,767 customers and articles,
// 274 orders a month over 120 months, up to 10 lines each): from the command until the window
// is shown and painted, reading on a connection of its own. Goals: on any customer under
// 100 ms, on all orders of the last twelve months under 200 ms. The floor beside each figure
// is the reading alone, without the window.
// Runs on a new SQLite file, or with --server HOST [--port N] on that PostgreSQL server, whose
// tables it replaces, if KUNDORA_BENCH_PG_WIPE=yes.

#include "BenchSupport.h"
#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/OrderArchive.h"
#include "demodata/DemoDataGenerator.h"
#include "demodata/DemoDataRun.h"
#include "orderhistory/StoredOrder.h"
#include "orderhistory/frmBestellungen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double CustomerGoalMs = 100;
constexpr double PeriodGoalMs = 200;

struct Figures
{
    std::vector<qint64> nanoseconds;

    void add(qint64 value) { nanoseconds.push_back(value); }
    double ms(double quantile) const
    {
        std::vector<qint64> sorted = nanoseconds;
        std::sort(sorted.begin(), sorted.end());
        const auto index = std::size_t(std::lround(quantile * double(sorted.size() - 1)));
        return double(sorted.at(index)) / 1e6;
    }
};

void report(const char *what, const Figures &figures, const QString &detail = QString())
{
    std::printf("  %-46s min %7.2f  median %7.2f  max %7.2f ms  %s\n", what, figures.ms(0),
        figures.ms(0.5), figures.ms(1), detail.toLocal8Bit().constData());
}

// Until the window is laid out and painted once, as the user first sees it.
void paint(frmBestellungen &window)
{
    window.show();
    QCoreApplication::processEvents();
    for (QTreeView *list : window.findChildren<QTreeView *>())
        list->viewport()->repaint();
    window.repaint();
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreenUnlessTold();
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    Bench::CommandLine commandLine(
        QStringLiteral("Messungen je Zahl (mal zehn bei den Kunden)"), QStringLiteral("5"));
    commandLine.process(application);
    QTemporaryDir folder;
    const std::optional<ConnectionSetting> target
        = commandLine.setting("bench_bestellungen", folder);
    if (!target)
        return 2;
    const ConnectionSetting &setting = *target;
    const int runs = commandLine.runs();

    try {
        QElapsedTimer timer;
        timer.start();
        {
            Connection cn(setting);
            DemoDataRun::run(cn, DemoDataRun::Counts { 32767, 32767, 274, 120, 10 });
        }
        const double fillMs = double(timer.nsecsElapsed()) / 1e6;

        // Every customer's number of orders, to time the busiest ones and a spread of others.
        QList<StoredOrder> everything;
        {
            Connection cn(setting);
            everything = StoredOrder::fromLines(
                OrderArchive(cn).linesBetween(QDate(1900, 1, 1), QDate(9999, 12, 31)));
        }
        qsizetype lineCount = 0;
        QHash<qint32, int> ordersOf;
        for (const StoredOrder &order : std::as_const(everything)) {
            lineCount += order.lines.size();
            ++ordersOf[order.idKunde];
        }
        std::vector<std::pair<int, qint32>> byOrders;
        for (auto it = ordersOf.cbegin(); it != ordersOf.cend(); ++it)
            byOrders.emplace_back(it.value(), it.key());
        std::sort(byOrders.rbegin(), byOrders.rend());
        std::printf("bench_bestellungen: %lld orders, %lld lines, %lld customers with orders "
                    "(most: %d), filled in %.0f ms, %s\n",
            qlonglong(everything.size()), qlonglong(lineCount), qlonglong(byOrders.size()),
            byOrders.empty() ? 0 : byOrders.front().first, fillMs,
            setting.description().toLocal8Bit().constData());

        // The busiest customers first, then others spread over the list, then one without.
        std::vector<qint32> customers;
        for (std::size_t i = 0; i < byOrders.size() && customers.size() < std::size_t(runs) * 10;
             i += std::max<std::size_t>(1, byOrders.size() / std::size_t(runs) * 10))
            customers.push_back(byOrders.at(i).second);
        if (!byOrders.empty())
            customers.insert(customers.begin(), byOrders.front().second);
        // And one without orders: the smallest key above the busiest one that has none.
        for (qint32 key = customers.front() + 1; key < customers.front() + 1000; ++key) {
            if (!ordersOf.contains(key)) {
                customers.push_back(key);
                break;
            }
        }

        // The first window loads plugins and fonts; it is not counted.
        {
            frmBestellungen warm(setting);
            warm.prepareCustomer(customers.front(), QString());
            paint(warm);
        }

        Figures customerFloor;
        Figures customerWindow;
        for (qint32 customer : customers) {
            timer.restart();
            {
                Connection cn(setting);
                StoredOrder::fromLines(OrderArchive(cn).linesOfCustomer(customer));
            }
            customerFloor.add(timer.nsecsElapsed());
            timer.restart();
            frmBestellungen window(setting);
            window.prepareCustomer(customer, QStringLiteral("Kunde"));
            paint(window);
            customerWindow.add(timer.nsecsElapsed());
        }
        report("one customer: reading alone (floor)", customerFloor);
        report("one customer: window shown and painted", customerWindow,
            QStringLiteral("%1 customers").arg(customers.size()));

        Figures periodFloor;
        Figures periodWindow;
        int shown = 0;
        for (int run = 0; run < runs; ++run) {
            const QDate today = QDate::currentDate();
            timer.restart();
            {
                Connection cn(setting);
                StoredOrder::fromLines(OrderArchive(cn).linesBetween(today.addMonths(-12), today));
            }
            periodFloor.add(timer.nsecsElapsed());
            timer.restart();
            frmBestellungen window(setting);
            window.prepareAll();
            paint(window);
            periodWindow.add(timer.nsecsElapsed());
            shown = window.findChild<QTreeView *>(QStringLiteral("lvwBestellungen"))
                        ->model()
                        ->rowCount();
        }
        report("last 12 months: reading alone (floor)", periodFloor);
        report("last 12 months: window shown and painted", periodWindow,
            QStringLiteral("%1 orders").arg(shown));

        const bool customerMet = customerWindow.ms(1) < CustomerGoalMs;
        const bool periodMet = periodWindow.ms(1) < PeriodGoalMs;
        std::printf("  goal: any customer under %.0f ms (worst): %s\n", CustomerGoalMs,
            customerMet ? "met" : "MISSED");
        std::printf("  goal: last 12 months under %.0f ms (worst): %s\n", PeriodGoalMs,
            periodMet ? "met" : "MISSED");
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_bestellungen: Fehler %d: %s\n", error.number(), error.what());
        return 1;
    }
    return 0;
}
