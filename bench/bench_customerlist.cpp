// How quickly the customer list follows the user, each figure with its goal and as min / median
// / max over --runs N repetitions (5 unless told; --sorts-only: the header clicks and End after
// each sort alone; --filters-only: the filter keys alone; --reselection-only: the reloads that
// select a customer and the memory alone; --pages-only: the pages and jumps alone;
// --startup-only: the start-up alone):
//  - start-up of the program to the first painted list on tables of 1,000, 32,767 and
//    1,000,000 customers against the start with 1,000: at most 1.10x, the ratio taken within
//    each round (each start a process of its own; at least StartUpRounds rounds, as a single
//    start varies by a fifth on a quiet machine); each against the start on an empty table for
//    information;
//  - on tables of 1,000,000, 1,000 and 32,767 customers, each step from a list loaded anew: a
//    page at the start, in the middle and at the end read from the database: under 30 ms; End,
//    Ctrl+End, PageDown at the end, the scroll bar dragged, End after a sort or a filter,
//    painted: under 50 ms; a header click, painted: under 100 ms; a filter key, painted, from
//    the end of the typing pause (printed apart): under 50 ms; a reload that selects a
//    customer, painted: under 30 ms; the peak memory of a process of its own that starts the
//    program's window on the table and goes through count, End, a sort and a filter: under
//    100 MB.
// Runs on new SQLite files, or with --server HOST [--port N] on that PostgreSQL server, whose
// customers (with their orders and the articles) it replaces, if KUNDORA_BENCH_PG_WIPE=yes; the
// smaller tables there live in schemas of the benchmark's own, dropped at the end.

#include "BenchSupport.h"
#include "addresses/AddressStore.h"
#include "addresses/CustomerRemoval.h"
#include "app/frmMain.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/KundoraError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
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
#include <vector>

namespace {

// The table the list's own figures are taken on.
constexpr int Customers = 32767;
// The two tables whose start-up is compared, and how many customers the goal is for.
constexpr int FewCustomers = 1'000;
constexpr int ManyCustomers = 1'000'000;

// A plain libpq session: no time limit on a statement, the search path from PGOPTIONS.
void serverCommand(const ConnectionSetting &setting, const QByteArray &command)
{
    const QByteArray info = QStringLiteral("host='%1' port=%2 dbname='%3'")
                                .arg(setting.host)
                                .arg(setting.port > 0 ? setting.port : 5432)
                                .arg(ConnectionSetting::Catalog)
                                .toUtf8();
    PGconn *server = PQconnectdb(info.constData());
    // what a DROP ... CASCADE took with it is no news here
    PQsetNoticeProcessor(
        server, [](void *, const char *) {}, nullptr);
    PQclear(PQexec(server, command.constData()));
    PQfinish(server);
}

// One database a start works on: a SQLite file, or a schema on the server (empty for the
// login's own), reached by every connection of the process through libpq's PGOPTIONS.
struct Database
{
    ConnectionSetting setting;
    QByteArray schema;

    void use() const
    {
        if (schema.isEmpty())
            qunsetenv("PGOPTIONS");
        else
            qputenv("PGOPTIONS", "-c search_path=" + schema);
    }
};

void fill(const Database &database, int count)
{
    database.use();
    // the step runs for this database, also where another one of the same server ran it
    Bench::replaceCustomers(database.setting, count);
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

// Rounds of starts behind the start-up figures, whatever --runs says fewer.
constexpr int StartUpRounds = 21;

// Milliseconds against a ceiling, or a ratio against a ceiling.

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

// Lets the view lay itself out after a jump, then paints it, which reads every cell it shows;
// a page that the paint did not wait for is waited for and painted.
void paint(QTableView &view)
{
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    const auto *model = qobject_cast<const CustomerListModel *>(view.model());
    if (!model || !model->isReadingPage())
        return;
    while (model->isReadingPage())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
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
        const CustomerListModel *model = window.customerList()->model();
        if (!model->isLoaded() || model->isReadingPage())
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

// The most the process held at any time, from the kernel's own count.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Child process: the main window as the program starts it, then what a user does in the list:
// the count waited for, End, a sort by first name and End, a filter and End; reports the most
// the process held.
int memoryChild(int argc, char *argv[], const ConnectionSetting &setting)
{
    QApplication application(argc, argv);
    frmMain window(
        setting, std::make_unique<CustomerListFirstLoad>(setting, CustomerListModel::PageSize));
    window.show();
    InteropUserControl *list = window.customerList();
    auto *view = list->findChild<QTableView *>(QStringLiteral("lvwKunden"));
    auto *filter = list->findChild<QLineEdit *>(QStringLiteral("txtFilter"));
    CustomerListModel &model = *list->model();
    QElapsedTimer waiting;
    waiting.start();
    while ((list->isConnecting() || model.isCounting()) && waiting.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (!model.isLoaded())
        return 1;
    const auto toEnd = [&] {
        view->setFocus();
        sendKey(view, Qt::Key_End);
        paint(*view);
    };
    paint(*view);
    toEnd();
    view->horizontalHeader()->setSortIndicator(CustomerListModel::Vorname, Qt::AscendingOrder);
    paint(*view);
    toEnd();
    filter->setText(QStringLiteral("e"));
    list->LoadCustomers();
    paint(*view);
    toEnd();
    std::printf("%.1f\n", peakMegabytes());
    std::fflush(stdout);
    return 0;
}

// From starting the process to its report of the first painted list, as a user sees it.
double startupOnce(const QString &program, const Database &database)
{
    QProcess child;
    if (!database.schema.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PGOPTIONS"),
            QStringLiteral("-c search_path=") + QString::fromUtf8(database.schema));
        child.setProcessEnvironment(environment);
    }
    const ConnectionSetting &setting = database.setting;
    QStringList args { QStringLiteral("--startup-child") };
    if (setting.isEmbedded())
        args << QStringLiteral("--file") << setting.sqliteFile;
    else
        args << QStringLiteral("--server") << setting.host << QStringLiteral("--port")
             << QString::number(setting.port);
    QElapsedTimer timer;
    timer.start();
    child.start(program, args);
    if (!child.waitForReadyRead(60000))
        throw KundoraError::dataAccess(
            QStringLiteral("start-up child failed: %1")
                .arg(QString::fromLocal8Bit(child.readAllStandardError())));
    const double ms = msSince(timer);
    child.waitForFinished(60000);
    return ms;
}

// The peak memory the memory child reports, in MB.
double memoryOfChild(const QString &program, const ConnectionSetting &setting)
{
    QProcess child;
    QStringList args { QStringLiteral("--memory-child") };
    if (setting.isEmbedded())
        args << QStringLiteral("--file") << setting.sqliteFile;
    else
        args << QStringLiteral("--server") << setting.host << QStringLiteral("--port")
             << QString::number(setting.port);
    child.start(program, args);
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        throw KundoraError::dataAccess(
            QStringLiteral("memory child failed: %1")
                .arg(QString::fromLocal8Bit(child.readAllStandardError())));
    return child.readAllStandardOutput().trimmed().toDouble();
}

void printSpread(const char *what, const Spread &spread, const char *note)
{
    std::printf("  %-44s min %8.2f / median %8.2f / max %8.2f ms   %s\n", what, spread.min(),
        spread.median(), spread.max(), note);
    std::fflush(stdout);
}

void printRatio(const char *what, const Spread &spread, const char *note)
{
    std::printf("  %-44s min %8.3f / median %8.3f / max %8.3f x    %s\n", what, spread.min(),
        spread.median(), spread.max(), note);
    std::fflush(stdout);
}

void waitUntilLoaded(CustomerListModel &model)
{
    QElapsedTimer waiting;
    waiting.start();
    while (!(model.isLoaded() && model.rowCount() > 0) && waiting.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (!model.isLoaded())
        throw KundoraError::program(
            QStringLiteral("the list did not load: %1").arg(model.errorText()));
}

// A header click is what the header does with it: the sort indicator moves and the view
// sorts. On the name column, which the list starts sorted by, it turns the order around. Then
// End in each order, from a list sorted anew, so that nothing of the end is read yet.
void sortFigures(InteropUserControl &control, int runs, const std::function<void()> &fresh)
{
    auto *view = control.findChild<QTableView *>(QStringLiteral("lvwKunden"));
    const CustomerListModel &model = *control.model();
    QElapsedTimer timer;
    for (int column = 0; column < model.columnCount(); ++column) {
        const Qt::SortOrder order
            = column == CustomerListModel::Name ? Qt::DescendingOrder : Qt::AscendingOrder;
        Spread clicks;
        Spread ends;
        for (int run = 0; run < runs; ++run) {
            fresh();
            timer.restart();
            view->horizontalHeader()->setSortIndicator(column, order);
            paint(*view);
            clicks.values << msSince(timer);
            timer.restart();
            sendKey(view, Qt::Key_End);
            paint(*view);
            ends.values << msSince(timer);
            if (view->rowAt(view->viewport()->height() - 1) < model.rowCount() - 40)
                throw KundoraError::program(QStringLiteral("End did not reach the end"));
        }
        const QByteArray title = CustomerListModel::columnTitle(column).toUtf8();
        report(("header click on " + title + ", painted").constData(), clicks, 100, "ms");
        report(("End after sorting by " + title + ", painted").constData(), ends, 50, "ms");
    }
}

// After the address editor closes, a customer added or one deleted: the list reads anew and
// selects that customer, timed from the store to the painted list. The customer lies two thirds
// down the list, selected when the editor opened (a neighbour of it for the delete). The user
// spends seconds in the editor, so the list has read its keys in the background by then; the
// bench waits for that before each store. "another customer": no change, the selection at the
// top and a customer two thirds down selected, as the bench measured before.
void reselectFigures(InteropUserControl &control, const ConnectionSetting &setting, int count,
    int runs, const std::function<void()> &fresh)
{
    CustomerListModel &model = *control.model();
    auto *view = control.findChild<QTableView *>(QStringLiteral("lvwKunden"));
    QList<CustomerRow> byKey;
    {
        Connection connection(setting);
        byKey = CustomerDirectory(connection).firstByKey(count);
    }
    const auto keysRead = [&] {
        QElapsedTimer waiting;
        waiting.start();
        while (count >= CustomerListModel::KeysOfListFrom && !model.hasKeysOfList()
            && waiting.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    const auto select = [&](qint32 key) {
        const std::optional<int> row = model.rowOfKey(key);
        if (!row)
            throw KundoraError::program(QStringLiteral("customer %1 not found").arg(key));
        view->setCurrentIndex(model.index(*row, 0));
        view->scrollTo(view->currentIndex());
        paint(*view);
    };
    const auto store = [&](qint32 key, const std::function<void(AddressStore::Texts &)> &change) {
        AddressStore address;
        address.open(key, setting);
        if (key <= 0)
            address.addNew();
        AddressStore::Texts texts = key > 0 ? address.read() : AddressStore::Texts {};
        change(texts);
        if (address.assign(texts) || address.save())
            throw KundoraError::program(QStringLiteral("customer %1 not stored").arg(key));
        const qint32 stored = address.key();
        address.close();
        return stored;
    };
    QElapsedTimer timer;
    const auto timedSelect = [&](Spread &spread, qint32 key, qint32 removed) {
        timer.restart();
        const bool found = control.LoadCustomersAndSelect(key, removed);
        paint(*view);
        spread.values << msSince(timer);
        if (!found || control.selectedCustomer().value_or(CustomerRow()).id != key)
            throw KundoraError::program(QStringLiteral("customer %1 not selected").arg(key));
    };
    Spread unchanged;
    Spread moved;
    Spread added;
    Spread deleted;
    Spread others;
    int deletedSoFar = 0;
    for (int run = 0; run < runs; ++run) {
        const qint32 key = byKey.at((count / 3 * 2 + run) % byKey.size()).id;
        fresh();
        select(key);
        keysRead();
        store(key, [](AddressStore::Texts &texts) {
            texts[int(AddressStore::Field::Telefonnummer)] = QStringLiteral("0228 4711");
        });
        timedSelect(unchanged, key, 0);

        fresh();
        select(key);
        keysRead();
        // another first name: the row moves among those of the same surname
        store(key, [run](AddressStore::Texts &texts) {
            texts[int(AddressStore::Field::Vorname)]
                = run % 2 == 0 ? QStringLiteral("Aaron") : QStringLiteral("Zoe");
        });
        timedSelect(moved, key, 0);

        fresh();
        select(key);
        keysRead();
        const qint32 newKey = store(0, [run](AddressStore::Texts &texts) {
            texts[int(AddressStore::Field::Nachname)] = QStringLiteral("Neumann");
            texts[int(AddressStore::Field::Vorname)] = QStringLiteral("Bench %1").arg(run);
            texts[int(AddressStore::Field::Ort)] = QStringLiteral("Bonn");
        });
        timedSelect(added, newKey, 0);

        fresh();
        const qint32 doomed = byKey.at((count / 3 + 2 * run + 1) % byKey.size()).id;
        select(doomed);
        keysRead();
        const qint32 neighbour = control.neighbourOfSelected();
        const CustomerRemoval::Result removal
            = CustomerRemoval(setting).remove(doomed, [](const QString &) { return true; });
        if (removal.outcome != CustomerRemoval::Outcome::Deleted || neighbour == 0)
            throw KundoraError::program(QStringLiteral("customer %1 not deleted").arg(doomed));
        ++deletedSoFar;
        timedSelect(deleted, neighbour, doomed);

        fresh();
        keysRead();
        timedSelect(others, key, 0);
    }
    report("editor closed, sort key unchanged, painted", unchanged, 30, "ms");
    report("editor closed, the row moved, painted", moved, 30, "ms");
    report("new customer selected, painted", added, 30, "ms");
    report("neighbour selected after a delete, painted", deleted, 30, "ms");
    report("another customer selected, painted", others, 30, "ms");
    std::printf("  (%d customers deleted and as many added on the way)\n", deletedSoFar);
}

// The program's own process, started on this table: what filling it took is not counted.
void memoryFigure(const ConnectionSetting &setting)
{
    const double memory = memoryOfChild(QCoreApplication::applicationFilePath(), setting);
    std::printf("  %-44s %8.1f MB   goal: under 100 MB, %s\n",
        "peak memory of the program's process", memory, memory < 100 ? "met" : "MISSED");
    std::fflush(stdout);
}

// The list's own figures on a table of count customers. Each step starts from a list loaded
// anew and painted at its top, so that nothing an earlier step read is at hand: the first jump
// after a load, a sort or a filter is what a user waits for.
void listFigures(const Database &database, int count, int runs, bool sortsOnly, bool filtersOnly,
    bool reselectionOnly, bool pagesOnly)
{
    database.use();
    const ConnectionSetting &setting = database.setting;
    std::printf("  the list with %d customers:\n", count);
    std::fflush(stdout);
    InteropUserControl control;
    control.resize(669, 400);
    control.setConnectionString(setting);
    control.LoadCustomers();
    control.show();
    auto *view = control.findChild<QTableView *>(QStringLiteral("lvwKunden"));
    auto *filter = control.findChild<QLineEdit *>(QStringLiteral("txtFilter"));
    CustomerListModel &model = *control.model();
    QObject::connect(
        &model, &CustomerListModel::loadFailed, [](const QString &message, const QString &details) {
            std::fprintf(stderr, "bench_customerlist: %s\n%s\n", message.toLocal8Bit().constData(),
                details.toLocal8Bit().constData());
        });
    waitUntilLoaded(model);
    paint(*view);
    const auto fresh = [&] {
        filter->clear();
        view->horizontalHeader()->setSortIndicator(CustomerListModel::Name, Qt::AscendingOrder);
        control.LoadCustomers();
        waitUntilLoaded(model);
        view->setFocus();
        view->scrollToTop();
        view->setCurrentIndex(model.index(0, 0));
        paint(*view);
    };

    if (sortsOnly) {
        sortFigures(control, runs, fresh);
        return;
    }
    if (reselectionOnly) {
        reselectFigures(control, setting, count, runs, fresh);
        memoryFigure(setting);
        return;
    }
    QElapsedTimer timer;
    // Keys typed: the list follows once the typing pause is over, when the model starts anew.
    // The pause is printed apart; the goal is for the work after it, to the painted list. A
    // short filter's number follows its first page (printed for information).
    const auto typing = [&] {
        bool resetting = false;
        QElapsedTimer sinceKey;
        double pause = 0;
        QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, &model, [&] {
            if (!resetting) {
                resetting = true;
                pause = msSince(sinceKey);
                timer.restart();
            }
        });
        Spread pauses;
        Spread counted;
        std::vector<std::pair<QString, Spread>> keys;
        const auto spreadOf = [&](const QString &typed) -> Spread & {
            for (auto &[name, spread] : keys) {
                if (name == typed)
                    return spread;
            }
            return keys.emplace_back(typed, Spread()).second;
        };
        for (int run = 0; run < runs; ++run) {
            for (const QString &word :
                { QStringLiteral("lü"), QStringLiteral("s"), QStringLiteral("ß") }) {
                fresh();
                filter->setFocus();
                for (qsizetype i = 0; i < word.size(); ++i) {
                    resetting = false;
                    sinceKey.restart();
                    sendKey(filter, 0, Qt::NoModifier, word.mid(i, 1));
                    QElapsedTimer waiting;
                    waiting.start();
                    while (!resetting && waiting.elapsed() < 5000)
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                    paint(*view);
                    spreadOf(word.left(i + 1)).values << msSince(timer);
                    pauses.values << pause;
                    while (model.isCountingFound() && waiting.elapsed() < 20'000)
                        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                    counted.values << msSince(timer);
                }
            }
        }
        printSpread("typing pause, from the key to the list's reset", pauses, "(kept as it is)");
        for (const auto &[typed, spread] : keys) {
            const QByteArray name
                = (typed.size() == 1 ? "first filter key (\"" : "later filter key (\"")
                + typed.toUtf8() + "\"), after the pause, painted";
            report(name.constData(), spread, 50, "ms");
        }
        printSpread("the same, to the number found shown", counted, "(for information)");
        QObject::disconnect(&model, &QAbstractItemModel::modelAboutToBeReset, &model, nullptr);
    };
    if (filtersOnly) {
        typing();
        return;
    }
    for (const auto &[name, row] : { std::pair { "page at the start, read", 0 },
             std::pair { "page in the middle, read", count / 2 },
             std::pair { "page at the end, read", count - 1 } }) {
        Spread spread;
        for (int run = 0; run < runs; ++run) {
            fresh();
            evictPages(model);
            timer.restart();
            model.data(model.index(row, CustomerListModel::Name));
            spread.values << msSince(timer);
        }
        report(name, spread, 30, "ms");
    }

    struct Jump
    {
        const char *name;
        std::function<void()> before;
        std::function<void()> act;
        bool toEnd;
    };
    QScrollBar *bar = view->verticalScrollBar();
    const auto drag = [bar](int position) {
        bar->setSliderDown(true);
        bar->setSliderPosition(position);
        bar->setSliderDown(false);
    };
    const auto sortBy = [&](int column) {
        view->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        paint(*view);
    };
    const Jump jumps[] = {
        { "End, painted", nullptr, [&] { sendKey(view, Qt::Key_End); }, true },
        { "Ctrl+End, painted", nullptr, [&] { sendKey(view, Qt::Key_End, Qt::ControlModifier); },
            true },
        { "PageDown at the end, painted",
            [&] {
                sendKey(view, Qt::Key_End);
                paint(*view);
            },
            [&] { sendKey(view, Qt::Key_PageDown); }, true },
        { "scroll bar dragged to the end, painted", nullptr, [&] { drag(bar->maximum()); }, true },
        { "scroll bar dragged to 3/4, painted", nullptr, [&] { drag(bar->maximum() / 4 * 3); },
            false },
        // the farthest from both ends, which a read by position walks the most to
        { "scroll bar dragged to the middle, painted", nullptr, [&] { drag(bar->maximum() / 2); },
            false },
        { "End after sorting by first name, painted", [&] { sortBy(CustomerListModel::Vorname); },
            [&] { sendKey(view, Qt::Key_End); }, true },
        { "End after a filter (\"e\"), painted",
            [&] {
                filter->setText(QStringLiteral("e"));
                control.LoadCustomers();
                paint(*view);
            },
            [&] { sendKey(view, Qt::Key_End); }, false },
    };
    for (const Jump &jump : jumps) {
        Spread spread;
        for (int run = 0; run < runs; ++run) {
            fresh();
            if (jump.before)
                jump.before();
            timer.restart();
            jump.act();
            paint(*view);
            spread.values << msSince(timer);
            if (jump.toEnd && view->rowAt(view->viewport()->height() - 1) < model.rowCount() - 40)
                throw KundoraError::program(
                    QStringLiteral("%1 did not reach the end").arg(QLatin1String(jump.name)));
        }
        report(jump.name, spread, 50, "ms");
    }
    if (pagesOnly)
        return;

    sortFigures(control, runs, fresh);

    typing();

    // What the start-up waits for: the count and the first page, on a model of its own.
    Spread loads;
    for (int run = 0; run < runs; ++run) {
        CustomerListModel own;
        timer.restart();
        own.load(setting);
        loads.values << msSince(timer);
    }
    printSpread("load of the list (count and first page)", loads, "(part of the start-up)");

    reselectFigures(control, setting, count, runs, fresh);
    memoryFigure(setting);
}

// A table of customers the figures are taken on.
struct CustomerTable
{
    const Database *database;
    int customers;
    const char *name;
};

// The start-up of the program on each table (the first one empty), each start a process of its
// own. The tables take turns, in rising order in one round and falling in the next, as the
// start that follows another one may fare differently; the ratios are taken within a round.
// One round first that is not counted: the first start of each finds nothing of it in the
// caches yet.
template <size_t count>
void startUpFigures(const QString &program, const CustomerTable (&tables)[count], int runs)
{
    Spread ms[count];
    Spread perEmpty[count];
    Spread perFew[count];
    const int rounds = std::max(runs, StartUpRounds);
    std::printf("  start-up: %d rounds\n", rounds);
    std::fflush(stdout);
    for (const CustomerTable &table : tables)
        startupOnce(program, *table.database);
    for (int round = 0; round < rounds; ++round) {
        double took[count] = {};
        for (size_t i = 0; i < count; ++i) {
            const size_t at = round % 2 == 0 ? i : count - 1 - i;
            took[at] = startupOnce(program, *tables[at].database);
        }
        for (size_t i = 0; i < count; ++i) {
            ms[i].values << took[i];
            perEmpty[i].values << took[i] / took[0];
            perFew[i].values << took[i] / took[1];
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const QByteArray name = QByteArray("start-up to the painted list, ") + tables[i].name;
        printSpread(name.constData(), ms[i], i == 0 ? "(for information)" : "");
    }
    for (size_t i = 1; i < count; ++i) {
        const QByteArray name = QByteArray("start-up, ") + tables[i].name + " / empty";
        printRatio(name.constData(), perEmpty[i], "(for information)");
    }
    for (size_t i = 2; i < count; ++i) {
        const QByteArray name = QByteArray("start-up, ") + tables[i].name + " / 1,000";
        report(name.constData(), perFew[i], 1.10, "x");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Options are read before QApplication, as the child makes its own.
    ConnectionSetting setting;
    bool child = false;
    bool memory = false;
    int runs = 5;
    bool sortsOnly = false;
    bool filtersOnly = false;
    bool reselectionOnly = false;
    bool pagesOnly = false;
    bool startupOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == QStringLiteral("--startup-child")) {
            child = true;
        } else if (arg == QStringLiteral("--memory-child")) {
            child = true;
            memory = true;
        } else if (arg == QStringLiteral("--server") && hasValue) {
            setting.host = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QStringLiteral("--port") && hasValue) {
            setting.port = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (arg == QStringLiteral("--file") && hasValue) {
            setting.sqliteFile = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QStringLiteral("--sorts-only")) {
            sortsOnly = true;
        } else if (arg == QStringLiteral("--filters-only")) {
            filtersOnly = true;
        } else if (arg == QStringLiteral("--reselection-only")) {
            reselectionOnly = true;
        } else if (arg == QStringLiteral("--pages-only")) {
            pagesOnly = true;
        } else if (arg == QStringLiteral("--startup-only")) {
            startupOnly = true;
        } else if (arg == QStringLiteral("--runs") && hasValue) {
            runs = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        } else {
            std::fprintf(stderr,
                "usage: bench_customerlist [--server HOST [--port N]] [--runs N] [--sorts-only | "
                "--filters-only | --reselection-only | --pages-only | --startup-only]\n");
            return 2;
        }
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (!child && !setting.isEmbedded() && !serverWipeAllowed("bench_customerlist", setting.host))
        return 2;
    if (child) {
        try {
            return memory ? memoryChild(argc, argv, setting) : startupChild(argc, argv, setting);
        } catch (const KundoraError &error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }

    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString program = QCoreApplication::applicationFilePath();
    // The tables: new SQLite files, or on a server schemas of the benchmark's own, made anew
    // and dropped at the end, and the login's own schema for the million. The list's own
    // figures are taken where a search path set in this process would not have to reach every
    // connection the list opens: on the files, and on the login's schema, filled anew for each
    // size after the million.
    const auto database = [&](const char *name) {
        Database made { setting, QByteArray() };
        if (setting.isEmbedded())
            made.setting.sqliteFile
                = folder.filePath(QLatin1String(name) + QStringLiteral(".sqlite"));
        else
            made.schema = QByteArray("kundora_bench_") + name;
        return made;
    };
    const Database empty = database("leer");
    const Database few = database("tausend");
    const Database middle = database("mittel");
    const Database many = setting.isEmbedded() ? database("million") : Database { setting, {} };
    setting = many.setting;
    std::printf("bench_customerlist: %s; %d runs each\n",
        setting.description().toLocal8Bit().constData(), runs);

    try {
        const auto dropSchemas = [&] {
            for (const Database *made : { &empty, &few, &middle }) {
                if (!made->schema.isEmpty())
                    serverCommand(setting, "DROP SCHEMA IF EXISTS " + made->schema + " CASCADE");
            }
        };
        dropSchemas();
        const auto dropSchemasAtEnd = qScopeGuard(dropSchemas);
        for (const Database *made : { &empty, &few, &middle }) {
            if (!made->schema.isEmpty())
                serverCommand(setting, "CREATE SCHEMA " + made->schema);
        }
        const CustomerTable tables[] = { { &empty, 0, "empty" }, { &few, FewCustomers, "1,000" },
            { &middle, Customers, "32,767" }, { &many, ManyCustomers, "1,000,000" } };
        QElapsedTimer filling;
        filling.start();
        for (const CustomerTable &table : tables)
            fill(*table.database, table.customers);
        std::printf("  tables of %d, %d and %d customers filled in %.1f s\n", FewCustomers,
            Customers, ManyCustomers, double(filling.elapsed()) / 1000);
        std::fflush(stdout);

        if (!sortsOnly && !filtersOnly && !reselectionOnly && !pagesOnly)
            startUpFigures(program, tables, runs);
        if (startupOnly)
            return 0;
        dropSchemas();

        // The million first: on a server its table is then refilled with the smaller sizes.
        for (const CustomerTable *table : { &tables[3], &tables[1], &tables[2] }) {
            const bool ownSchema = table->database->schema.isEmpty();
            if (!ownSchema)
                fill(many, table->customers);
            listFigures(ownSchema ? *table->database : many, table->customers, runs, sortsOnly,
                filtersOnly, reselectionOnly, pagesOnly);
        }
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_customerlist: Fehler %d: %s\n", error.number(), error.what());
        return 1;
    }
    return 0;
}
