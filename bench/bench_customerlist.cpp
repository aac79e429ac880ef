// How quickly the customer list follows the user on a full table of 32,767 customers, each
// figure with its goal and as min / median / max over --runs N repetitions (5 unless told):
//  - a page at the start, in the middle and at the end read from the database: under 30 ms;
//  - End, Ctrl+End and the scroll bar dragged to the end, painted: under 50 ms;
//  - a key typed in the filter, painted, from the end of the typing pause: under 50 ms;
//  - start-up of the program to the first painted list: at most 1.1x the start on an empty
//    table (each start a process of its own; at least StartUpPairs pairs, as a single start
//    varies by a fifth on a quiet machine and the two differ by a few milliseconds).
// Runs on new SQLite files, or with --server HOST [--port N] on that PostgreSQL server, whose
// customers (with their orders and the articles) it replaces, if KUNDORA_BENCH_PG_WIPE=yes; the
// empty starts there work in a schema of the benchmark's own, dropped at the end.

#include "ServerWipeGuard.h"
#include "app/frmMain.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int Customers = 32767;

void serverCommand(const ConnectionSetting &setting, const char *command)
{
    const QByteArray info = QStringLiteral("host='%1' port=%2 dbname='%3'")
                                .arg(setting.host)
                                .arg(setting.port > 0 ? setting.port : 5432)
                                .arg(ConnectionSetting::Catalog)
                                .toUtf8();
    PGconn *server = PQconnectdb(info.constData());
    PQclear(PQexec(server, command));
    PQfinish(server);
}

// On a server the empty start works in a schema of its own, so that empty and full starts can
// take turns as on two SQLite files.
constexpr char EmptySchema[] = "kundora_bench_leer";

void fill(const ConnectionSetting &setting, int count)
{
    static const char *const surnames[] = { "Müller", "Schmidt", "Schneider", "Fischer", "Weber",
        "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter",
        "Klein", "Wolf", "Schröder", "Neumann" };
    static const char *const firstNames[] = { "Anna", "Jörg", "Lukas", "Claudia", "Thomas", "Ayşe",
        "Emma", "Jürgen", "Sophie", "Paul", "Marie", "Ömer", "Lea" };
    static const char *const towns[] = { "Berlin", "Hamburg", "München", "Köln", "Frankfurt",
        "Stuttgart", "Düsseldorf", "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden" };
    Connection connection(setting);
    connection.beginTransaction();
    connection.execute(Statement::DeleteOrderLines);
    connection.execute(Statement::DeleteArticles);
    connection.execute(Statement::DeleteCustomers);
    Recordset kunden = Recordset::forAppending(connection, Table::Kunden);
    quint32 state = 12345;
    const auto draw = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % quint32(range));
    };
    for (int i = 0; i < count; ++i) {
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
    if (!setting.isEmbedded()) {
        // A refilled table is full of dead rows and has no statistics until the server's
        // autovacuum comes by, soon after; the figures are for the table as users have it.
        serverCommand(setting, "VACUUM ANALYZE \"Kunden\"");
    }
}

struct Spread
{
    QList<double> values;
    double median() const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const qsizetype n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double min() const { return *std::min_element(values.cbegin(), values.cend()); }
    double max() const { return *std::max_element(values.cbegin(), values.cend()); }
};

// Milliseconds against a ceiling, or a ratio against a ceiling.
// Starts of the empty and of the full table behind the start-up figure, whatever --runs says.
constexpr int StartUpPairs = 21;

void report(const char *what, const Spread &spread, double goal, const char *unit)
{
    const bool met = spread.median() < goal || (unit[0] == 'x' && spread.median() <= goal);
    // ratios to three places, so that one just over its goal does not read as the goal itself
    const char *format = unit[0] == 'x'
        ? "  %-44s min %8.3f / median %8.3f / max %8.3f %s   goal: %s %.2f %s, %s\n"
        : "  %-44s min %8.2f / median %8.2f / max %8.2f %s   goal: %s %.2f %s, %s\n";
    std::printf(format, what, spread.min(), spread.median(), spread.max(), unit,
        unit[0] == 'x' ? "at most" : "under", goal, unit, met ? "met" : "MISSED");
    std::fflush(stdout);
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Lets the view lay itself out after a jump, then paints it, which reads every cell it shows.
void paint(QTableView &view)
{
    QCoreApplication::processEvents();
    view.viewport()->repaint();
}

// Reads pages far from the rows about to be measured, so theirs are no longer cached.
void evictPages(CustomerListModel &model)
{
    for (int page = 0; page < CustomerListModel::CachedPages; ++page)
        model.data(model.index((page + 40) * CustomerListModel::PageSize, 0));
}

void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
    const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

// Child process: starts the main window as the program does and reports the first painted,
// loaded list.
int startupChild(int argc, char *argv[], const ConnectionSetting &setting)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication application(argc, argv);
    frmMain window(
        setting, std::make_unique<CustomerListFirstLoad>(setting, CustomerListModel::PageSize));
    auto *view = window.customerList()->findChild<QTableView *>(QStringLiteral("lvwKunden"));
    struct PaintWatch : QObject
    {
        std::function<void()> painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && painted)
                QTimer::singleShot(0, this, painted); // once the paint is done
            return false;
        }
    } watch;
    watch.painted = [&] {
        if (!window.customerList()->model()->isLoaded())
            return;
        std::printf("%.3f\n", msSince(sinceStart));
        std::fflush(stdout);
        watch.painted = nullptr;
        application.quit();
    };
    view->viewport()->installEventFilter(&watch);
    window.show();
    return application.exec();
}

// From starting the process to its report of the first painted list, as a user sees it.
// searchPath: the server schema the child works in; empty for the login's own.
double startupOnce(
    const QString &program, const QStringList &settingArgs, const QString &searchPath = QString())
{
    QProcess child;
    if (!searchPath.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QStringLiteral("PGOPTIONS"), QStringLiteral("-c search_path=") + searchPath);
        child.setProcessEnvironment(environment);
    }
    QElapsedTimer timer;
    timer.start();
    child.start(program, QStringList { QStringLiteral("--startup-child") } + settingArgs);
    if (!child.waitForReadyRead(60000))
        throw KundoraError::dataAccess(
            QStringLiteral("start-up child failed: %1")
                .arg(QString::fromLocal8Bit(child.readAllStandardError())));
    const double ms = msSince(timer);
    child.waitForFinished(60000);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Options are read before QApplication, as the child makes its own.
    ConnectionSetting setting;
    bool child = false;
    int runs = 5;
    QStringList settingArgs;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QStringLiteral("--startup-child")) {
            child = true;
        } else if (arg == QStringLiteral("--server") && hasValue) {
            setting.host = QString::fromLocal8Bit(argv[++i]);
            settingArgs << arg << setting.host;
        } else if (arg == QStringLiteral("--port") && hasValue) {
            setting.port = QString::fromLocal8Bit(argv[++i]).toInt();
            settingArgs << arg << QString::number(setting.port);
        } else if (arg == QStringLiteral("--file") && hasValue) {
            setting.sqliteFile = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QStringLiteral("--runs") && hasValue) {
            runs = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        } else {
            std::fprintf(
                stderr, "usage: bench_customerlist [--server HOST [--port N]] [--runs N]\n");
            return 2;
        }
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (!child && !setting.isEmbedded() && !serverWipeAllowed("bench_customerlist", setting.host))
        return 2;
    if (child) {
        try {
            return startupChild(argc, argv, setting);
        } catch (const KundoraError &error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }

    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString program = QCoreApplication::applicationFilePath();
    const auto argsFor = [&](const ConnectionSetting &s) {
        return s.isEmbedded() ? QStringList { QStringLiteral("--file"), s.sqliteFile }
                              : settingArgs;
    };
    ConnectionSetting empty = setting;
    // A screenful of customers and a little more: what a full start costs beyond an empty one
    // whatever the size of the table, as it paints rows.
    constexpr int FewCustomers = 300;
    ConnectionSetting few = setting;
    if (setting.isEmbedded()) {
        setting.sqliteFile = folder.filePath(QStringLiteral("full.sqlite"));
        empty.sqliteFile = folder.filePath(QStringLiteral("empty.sqlite"));
        few.sqliteFile = folder.filePath(QStringLiteral("few.sqlite"));
    }
    std::printf("bench_customerlist: %d customers, %s; %d runs each\n", Customers,
        setting.description().toLocal8Bit().constData(), runs);

    try {
        // Start-up on an empty table and on the full one, taking turns, so that both see the
        // same load of the machine: two SQLite files, or on a server the login's own schema
        // and one of the benchmark's, made anew and dropped at the end.
        Spread startEmpty;
        Spread startFull;
        Spread startRatio;
        Spread startFew;
        Spread fullToFew;
        QString emptySearchPath;
        if (setting.isEmbedded()) {
            fill(empty, 0);
            fill(few, FewCustomers);
        } else {
            emptySearchPath = QLatin1String(EmptySchema);
            serverCommand(setting,
                (QByteArray("DROP SCHEMA IF EXISTS ") + EmptySchema + " CASCADE").constData());
            serverCommand(setting, (QByteArray("CREATE SCHEMA ") + EmptySchema).constData());
        }
        const auto dropEmptySchema = qScopeGuard([&] {
            if (!setting.isEmbedded())
                serverCommand(setting,
                    (QByteArray("DROP SCHEMA IF EXISTS ") + EmptySchema + " CASCADE").constData());
        });
        fill(setting, Customers);
        // the first start on the new schema makes its tables
        if (!setting.isEmbedded())
            startupOnce(program, argsFor(empty), emptySearchPath);
        const int pairs = std::max(runs, StartUpPairs);
        std::printf("  start-up: %d pairs\n", pairs);
        for (int run = 0; run < pairs; ++run) {
            // each goes first in every other pair, as the start that follows another one may
            // fare differently
            double e = 0;
            double f = 0;
            if (run % 2 == 0) {
                e = startupOnce(program, argsFor(empty), emptySearchPath);
                f = startupOnce(program, argsFor(setting));
            } else {
                f = startupOnce(program, argsFor(setting));
                e = startupOnce(program, argsFor(empty), emptySearchPath);
            }
            startEmpty.values << e;
            startFull.values << f;
            startRatio.values << f / e;
            if (setting.isEmbedded()) {
                const double s = startupOnce(program, argsFor(few));
                startFew.values << s;
                fullToFew.values << f / s;
            }
        }
        std::printf("  start-up to the first painted list, empty:   min %8.2f / median %8.2f / max "
                    "%8.2f ms\n",
            startEmpty.min(), startEmpty.median(), startEmpty.max());
        std::printf("  start-up to the first painted list, full:    min %8.2f / median %8.2f / max "
                    "%8.2f ms\n",
            startFull.min(), startFull.median(), startFull.max());
        report("start-up, full / empty (paired)", startRatio, 1.10, "x");
        if (setting.isEmbedded()) {
            std::printf("  start-up, %d customers:                     min %8.2f / median %8.2f / "
                        "max %8.2f ms\n",
                FewCustomers, startFew.min(), startFew.median(), startFew.max());
            std::printf("  start-up, full / %d customers (paired):    min %8.2f / median %8.2f / "
                        "max %8.2f x   (no goal: the table's size alone)\n",
                FewCustomers, fullToFew.min(), fullToFew.median(), fullToFew.max());
        }

        InteropUserControl control;
        control.resize(669, 400);
        control.setConnectionString(setting);
        control.LoadCustomers();
        control.show();
        auto *view = control.findChild<QTableView *>(QStringLiteral("lvwKunden"));
        auto *filter = control.findChild<QLineEdit *>(QStringLiteral("txtFilter"));
        CustomerListModel &model = *control.model();
        // A server is first reached from a thread of the control's own; the list loads then.
        QElapsedTimer waiting;
        waiting.start();
        while (!(model.isLoaded() && model.rowCount() > 0) && waiting.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (!model.isLoaded())
            throw KundoraError::program(
                QStringLiteral("the list did not load: %1").arg(model.errorText()));
        paint(*view);

        QElapsedTimer timer;
        for (const auto &[name, row] : { std::pair { "page at the start, read", 0 },
                 std::pair { "page in the middle, read", Customers / 2 },
                 std::pair { "page at the end, read", Customers - 1 } }) {
            Spread spread;
            for (int run = 0; run < runs; ++run) {
                evictPages(model);
                const int before = model.pagesFetched();
                timer.restart();
                model.data(model.index(row, CustomerListModel::Name));
                spread.values << msSince(timer);
                if (model.pagesFetched() != before + 1)
                    throw KundoraError::program(QStringLiteral("the page was cached"));
            }
            report(name, spread, 30, "ms");
        }

        const auto toTop = [&] {
            view->setFocus();
            view->scrollToTop();
            view->setCurrentIndex(model.index(0, 0));
            evictPages(model);
            paint(*view);
        };
        struct Jump
        {
            const char *name;
            std::function<void()> act;
        };
        const Jump jumps[] = {
            { "End, painted", [&] { sendKey(view, Qt::Key_End); } },
            { "Ctrl+End, painted", [&] { sendKey(view, Qt::Key_End, Qt::ControlModifier); } },
            { "scroll bar dragged to the end, painted",
                [&] {
                    QScrollBar *bar = view->verticalScrollBar();
                    bar->setSliderDown(true);
                    bar->setSliderPosition(bar->maximum());
                    bar->setSliderDown(false);
                } },
        };
        for (const Jump &jump : jumps) {
            Spread spread;
            for (int run = 0; run < runs; ++run) {
                toTop();
                timer.restart();
                jump.act();
                paint(*view);
                spread.values << msSince(timer);
                if (view->rowAt(view->viewport()->height() - 1) < Customers - 40)
                    throw KundoraError::program(
                        QStringLiteral("%1 did not reach the end").arg(QLatin1String(jump.name)));
            }
            report(jump.name, spread, 50, "ms");
        }

        // A key typed: the list follows once the typing pause is over, which is when the model
        // starts anew; measured from there to the painted list.
        Spread keys;
        bool resetting = false;
        QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, &model, [&] {
            if (!resetting) {
                resetting = true;
                timer.restart();
            }
        });
        filter->setFocus();
        const QString typed = QStringLiteral("müllerin");
        for (int run = 0; run < std::max(runs, 5); ++run) {
            const bool back = run >= int(typed.size());
            resetting = false;
            if (back)
                sendKey(filter, Qt::Key_Backspace);
            else
                sendKey(filter, 0, Qt::NoModifier, typed.mid(run, 1));
            QElapsedTimer pause;
            pause.start();
            while (!resetting && pause.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            paint(*view);
            keys.values << msSince(timer);
        }
        report("a key typed in the filter, painted", keys, 50, "ms");

        // What the start-up waits for: the count and the first page, on a model of its own.
        Spread loads;
        for (int run = 0; run < runs; ++run) {
            CustomerListModel fresh;
            timer.restart();
            fresh.load(setting);
            loads.values << msSince(timer);
        }
        std::printf("  load of the list (count and first page):     min %8.2f / median %8.2f / max "
                    "%8.2f ms   (part of the start-up)\n",
            loads.min(), loads.median(), loads.max());

        // What the list does after a customer was added or changed.
        Spread reloads;
        filter->clear();
        // A server's keys go on from the fills before, so they are read, not assumed.
        QList<CustomerRow> byKey;
        {
            Connection connection(setting);
            byKey = CustomerDirectory(connection).firstByKey(Customers);
        }
        for (int run = 0; run < runs; ++run) {
            const qint32 key = byKey.at((Customers / 3 + run) % byKey.size()).id;
            timer.restart();
            const bool found = control.LoadCustomersAndSelect(key);
            paint(*view);
            reloads.values << msSince(timer);
            if (!found)
                throw KundoraError::program(QStringLiteral("customer %1 not found").arg(key));
        }
        std::printf("  reload and select a customer by key:         min %8.2f / median %8.2f / max "
                    "%8.2f ms   (no goal set)\n",
            reloads.min(), reloads.median(), reloads.max());
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_customerlist: Fehler %d: %s\n", error.number(), error.what());
        return 1;
    }
    return 0;
}
