/*
 * Runs the demo data load against fresh databases and checks that it either replaces the rows of
 * Kunden, Artikel and Bestellungen or leaves them as they were. A typical test opens a database,
 * installs a random source and sometimes a fixed clock for its own scope, performs a small first
 * run and takes a snapshot. It then starts a second run, steered through the count and stage
 * callbacks, and compares the tables with that snapshot. Further tests cover the parsing of count
 * texts and the German error messages. The connection limits set before the first test apply
 * throughout.
 */
#include "ScriptedRandomSource.h"
#include "TestSupport.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerListSql.h"
#include "data/KundoraError.h"
#include "data/RandomSource.h"
#include "data/Recordset.h"
#include "demodata/DemoDataGenerator.h"
#include "demodata/DemoDataRun.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <optional>

using TestSupport::Engine;
using Input = DemoDataRun::Input;
using Stage = DemoDataRun::Stage;

// Input, Stage and Counts are used as column types in the data tables below, and Qt Test carries
// such values through the meta-type system. The macros have to stand outside the anonymous
// namespace.
Q_DECLARE_METATYPE(DemoDataRun::Input)
Q_DECLARE_METATYPE(DemoDataRun::Stage)
Q_DECLARE_METATYPE(DemoDataRun::Counts)

using TestSupport::snapshot;

namespace {

// Reads the tables one after another into a map, so that a single QCOMPARE covers them together.
// Two results are equal only if the row texts of each table match in number, order and content.
QMap<Table, QStringList> snapshotAll(Connection &cn)
{
    return { { Table::Kunden, snapshot(cn, Table::Kunden) },
        { Table::Artikel, snapshot(cn, Table::Artikel) },
        { Table::Bestellungen, snapshot(cn, Table::Bestellungen) } };
}

// Collects the first field of every row, in the order the recordset delivers them. It relies on
// the key being the first column of the table, and an empty table gives an empty list.
QList<qint32> keys(Connection &cn, Table table)
{
    QList<qint32> result;
    Recordset rs(cn, table);
    while (!rs.eof()) {
        result << rs.field(0).toInt32();
        rs.moveNext();
    }
    return result;
}

// The values are, in order, customers, articles, orders per month (max), months and articles per
// order (max). Tests that expect order lines after a run with these counts need at least two
// orders per month, because a maximum of one yields none.
const DemoDataRun::Counts SmallCounts { 5, 4, 3, 2, 2 };
// Same customers and articles as SmallCounts, but up to 30 orders in each of three months, for the
// tests that look at the bulk load of order lines and its indexes.
const DemoDataRun::Counts ManyOrders { 5, 4, 30, 3, 3 };

QStringList orderLineIndexes(Connection &cn)
{
    QStringList names;
    Recordset rs(cn, Statement::OrderLineIndexes);
    while (!rs.eof()) {
        names << rs.field(0).toText();
        rs.moveNext();
    }
    return names;
}

// Both indexes must be present, so a run that restored only one of them is noticed. Further
// indexes in the list do not matter.
bool hasOrderLineIndexes(Connection &cn)
{
    const QStringList names = orderLineIndexes(cn);
    return names.contains(QStringLiteral("Bestellungen_IDKunde"))
        && names.contains(QStringLiteral("Bestellungen_IDArtikel"));
}

// Where Kunden keeps sort keys (SQLite): the list's indexes are there and every key is the one
// of its text.
bool sortKeysInPlace(Connection &cn)
{
    // A database without sort key columns has nothing to check, so the answer is true and callers
    // need not ask for the engine first.
    if (!cn.hasCustomerSortKey())
        return true;
    // An underscore is a wildcard in LIKE, so it is escaped here; otherwise any character in its
    // place would match and the count could come out too high.
    QSqlQuery index
        = cn.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE type = "
                                    "'index' AND name LIKE 'Kunden\\_Liste\\_%' ESCAPE '\\'"));
    cn.exec(index);
    // Builds one condition per sort key column and joins them with OR, so a row counts as wrong as
    // soon as one of its keys deviates. IS NOT also compares NULL, where a plain <> would give
    // NULL and let a missing key pass unnoticed.
    QStringList differs;
    for (const QString &column : CustomerListSql::sortKeyColumns())
        differs << QStringLiteral("\"%1Sortierung\" IS NOT kundora_sortkey(\"%1\")").arg(column);
    QSqlQuery wrong = cn.prepare(QStringLiteral("SELECT COUNT(*) FROM \"Kunden\" WHERE ")
        + differs.join(QStringLiteral(" OR ")));
    cn.exec(wrong);
    // next() has to come before value(0), since a query stands in front of its first row after
    // execution. The number of indexes must equal the number of sorts the list offers, and the
    // number of deviating rows must be zero.
    return index.next() && index.value(0).toInt() == CustomerListSql::allSorts().size()
        && wrong.next() && wrong.value(0).toInt() == 0;
}

// The order dates hang on today's month; the tests fix it.
QDate fixedToday()
{
    // With this day the newest order month is March 2008, and a default run reaches back to April
    // 2007. The date bounds and the month limit expected below are worked out from it.
    return QDate(2008, 4, 15);
}

} // namespace

// Qt Test calls the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row.
class tst_DemoDataRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so connections opened later work with the short limits. The
    // frozen server case depends on this: its expected message speaks of 3 seconds.
    void initTestCase() { ConnectionLimits::setCurrent(TestSupport::shortLimits()); }
    void defaultRunReplacesEverything_data();
    void defaultRunReplacesEverything();
    void stagesAndCountReads();
    void failingStageChangesNothing_data();
    void failingStageChangesNothing();
    void stoppedRunChangesNothing_data();
    void stoppedRunChangesNothing();
    void danglingReferenceFailsTheRun_data();
    void danglingReferenceFailsTheRun();
    void indexesAfterEveryRun_data();
    void indexesAfterEveryRun();
    void countsBelowOne_data();
    void countsBelowOne();
    void keysContinueAfterEarlierRuns_data();
    void keysContinueAfterEarlierRuns();
    void sameSequenceSameRows_data();
    void sameSequenceSameRows();
    void parseCount_data();
    void parseCount();
    void invalidCountErrors_data();
    void invalidCountErrors();
    void serverTroubleDuringRunRollsBack_data();
    void serverTroubleDuringRunRollsBack();
    void monthsBeforeYear100();
};

void tst_DemoDataRun::defaultRunReplacesEverything_data()
{
    TestSupport::addEngineRows("defaults");
}

// Loads a small set first and then runs with the default counts, so the second run has rows to
// remove. Afterwards it reads the tables back and checks sizes, references, dates and order
// numbers.
void tst_DemoDataRun::defaultRunReplacesEverything()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    DemoDataGenerator::ClockOverride clock(fixedToday);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);
    KUNDORA_TRY(DemoDataRun::run(cn, SmallCounts));
    // The keys of the first run are kept so that the later check can tell replaced rows from rows
    // that were merely added to or reused.
    const QList<qint32> oldCustomers = keys(cn, Table::Kunden);
    QCOMPARE(oldCustomers.size(), 5);

    // Starts with the value that is not expected, so the comparison below cannot pass unless the
    // run really assigned its result. The stop test does the same the other way round.
    DemoDataRun::Outcome outcome = DemoDataRun::Outcome::Stopped;
    KUNDORA_TRY(outcome = DemoDataRun::run(cn, DemoDataRun::Counts()));
    QCOMPARE(outcome, DemoDataRun::Outcome::Done);

    QSet<qint32> customers;
    QSet<qint32> articles;
    KUNDORA_TRY({
        for (const qint32 key : keys(cn, Table::Kunden))
            customers.insert(key);
        for (const qint32 key : keys(cn, Table::Artikel))
            articles.insert(key);
    });
    QCOMPARE(customers.size(), 100);
    QCOMPARE(articles.size(), 100);
    // None of the five old keys may turn up again. Together with the exact size of 100 this shows
    // that the old customers are gone and their keys were not handed out anew.
    for (const qint32 old : oldCustomers)
        QVERIFY(!customers.contains(old));

    // Every line refers to a stored customer and article; one order has one customer and date;
    // the dates lie in the 12 months before April 2008, as far as the day roll-over reaches.
    struct Order
    {
        qint32 customer;
        QDate date;
    };
    // Maps an order number to the customer and date of its first line. Later lines with the same
    // number are compared with that entry, which is how lines are checked to belong to one order.
    QMap<int, Order> orders;
    int lines = 0;
    KUNDORA_TRY({
        Recordset rs(cn, Table::Bestellungen);
        while (!rs.eof()) {
            ++lines;
            const qint32 customer = rs.field(QStringLiteral("IDKunde")).toInt32();
            const QDate date = rs.field(QStringLiteral("bestellDatum")).toDate().date();
            const int number = rs.field(QStringLiteral("BestellungsNr")).toInt16();
            const int quantity = rs.field(QStringLiteral("Stück")).toInt32();
            QVERIFY(customers.contains(customer));
            QVERIFY(articles.contains(rs.field(QStringLiteral("IDArtikel")).toInt32()));
            // The earliest month is April 2007, and its day 0 rolls back to 31 March 2007, the
            // lower bound. The upper bound is day 30 of the last month, March 2008.
            QVERIFY2(date >= QDate(2007, 3, 31) && date <= QDate(2008, 3, 30),
                qPrintable(date.toString()));
            QVERIFY(quantity >= 1 && quantity <= 10);
            if (orders.contains(number)) {
                QCOMPARE(orders[number].customer, customer);
                QCOMPARE(orders[number].date, date);
            } else {
                orders.insert(number, { customer, date });
            }
            rs.moveNext();
        }
    });
    // Holds only if at least one order has more than one line. With exactly one line per order
    // both numbers would be equal, and the grouping check above would have compared nothing.
    QVERIFY(lines > orders.size());
    // With at least one line per order the numbers have no gaps.
    QCOMPARE(orders.firstKey(), 1);
    // The map is sorted and its keys are distinct, so a first key of 1 and a last key equal to the
    // size leave no room for a gap. Numbers 1, 2 and 4, for example, would give a size of 3 but a
    // last key of 4.
    QCOMPARE(orders.lastKey(), int(orders.size()));
}

// Records the callbacks of a run in one list, so the order of stage announcements and count
// requests can be compared as a whole.
void tst_DemoDataRun::stagesAndCountReads()
{
    KUNDORA_FRESH_DATABASE(setting, TestSupport::Engine::SQLite);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);

    QStringList events;
    // The entry is made at the moment the run asks, not when the test sets up its counts. This
    // makes a count that is fetched too early or twice visible in the list.
    const auto counts = [&events](Input input) {
        events << QStringLiteral("count %1").arg(int(input));
        return SmallCounts.value(input);
    };
    // Reads the customer count through the run's own connection and therefore sees the run's
    // uncommitted changes. That is how the wipe shows up as 5 customers at stage 1 and 0 at stage
    // 2.
    const auto onStage = [&events, &cn](Stage stage) {
        events << QStringLiteral("stage %1 with %2 customers")
                      .arg(int(stage))
                      .arg(cn.value(Statement::CustomerCount).toInt32());
        return true;
    };
    // Without this first run the tables would be empty from the start, and the count at stage 1
    // could not show that the wipe is still to come.
    KUNDORA_TRY(DemoDataRun::run(cn, SmallCounts));
    KUNDORA_TRY(DemoDataRun::run(cn, counts, onStage));

    // The wipe comes after stage 1 is announced; each count is asked for when its stage begins,
    // the order counts last-first.
    const QStringList expected {
        QStringLiteral("stage 1 with 5 customers"),
        QStringLiteral("stage 2 with 0 customers"),
        QStringLiteral("count %1").arg(int(Input::Kundendaten)),
        QStringLiteral("stage 3 with 5 customers"),
        QStringLiteral("count %1").arg(int(Input::Artikeldaten)),
        QStringLiteral("stage 4 with 5 customers"),
        QStringLiteral("count %1").arg(int(Input::ArtikelProBestellung)),
        QStringLiteral("count %1").arg(int(Input::TestdatenMonate)),
        QStringLiteral("count %1").arg(int(Input::BestellungenProMonat)),
    };
    QCOMPARE(events, expected);
}

void tst_DemoDataRun::failingStageChangesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("errorNumber");

    // Error number 13 stands in the rows whose text is not a number, 6 in the one whose number
    // does not fit the range. The failures are spread over the stages, so the rollback has
    // different amounts of work to undo.
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "customer count is no number")
            << QStringLiteral("Kundendaten") << 13;
        TestSupport::newRow(engine, "article count is no number")
            << QStringLiteral("Artikeldaten") << 13;
        TestSupport::newRow(engine, "first order count too large")
            << QStringLiteral("ArtikelProBestellung") << 6;
        TestSupport::newRow(engine, "last order count is no number")
            << QStringLiteral("BestellungenProMonat") << 13;
        TestSupport::newRow(engine, "connection gone before stage 3")
            << QStringLiteral("connection") << 3000;
    }
}

// Lets a second run fail at the point the row names and checks through a new connection that the
// rows of the first run are still there.
void tst_DemoDataRun::failingStageChangesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(QString, failure);
    QFETCH(int, errorNumber);
    KUNDORA_FRESH_DATABASE(setting, engine);
    DemoDataGenerator::ClockOverride clock(fixedToday);

    QMap<Table, QStringList> before;
    {
        // The block ends the first run's random source override and connection before the scripted
        // source is installed. Only the snapshot is kept beyond it.
        DefaultRandomSource source;
        RandomSource::Override use(source);
        Connection cn(setting);
        KUNDORA_TRY(DemoDataRun::run(cn, SmallCounts));
        KUNDORA_TRY(before = snapshotAll(cn));
    }

    DemoDataRun::Counts counts = SmallCounts;
    // Provides 5 * 10 + 4 * 3 = 62 draws of 0.5, ten for each customer and three for each article.
    QList<double> draws(counts.kundendaten * 10 + counts.artikeldaten * 3, 0.5);
    if (failure == QStringLiteral("date")) {
        // No order for 32766 months, then one dated before year 100.
        counts.testdatenMonate = 32767;
        draws << QList<double>(32766, 0.0) << 0.5 << 0.5;
    }
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    Connection cn(setting);
    // The bad text goes through toCount inside the callback, so the error is thrown in the middle
    // of the run, after earlier stages have already written. Inputs not named by the row get their
    // normal count.
    const auto countSource = [&](Input input) -> qint16 {
        if (failure == QStringLiteral("Kundendaten") && input == Input::Kundendaten)
            return DemoDataRun::toCount(input, QStringLiteral("abc"));
        if (failure == QStringLiteral("Artikeldaten") && input == Input::Artikeldaten)
            return DemoDataRun::toCount(input, QStringLiteral("abc"));
        if (failure == QStringLiteral("ArtikelProBestellung")
            && input == Input::ArtikelProBestellung)
            return DemoDataRun::toCount(input, QStringLiteral("40000"));
        if (failure == QStringLiteral("BestellungenProMonat")
            && input == Input::BestellungenProMonat)
            return DemoDataRun::toCount(input, QStringLiteral("zehn"));
        return counts.value(input);
    };
    // Closes the connection when the article stage is announced. The old rows are deleted and the
    // new customers written by then, but nothing is committed.
    const auto onStage = [&](Stage stage) {
        if (failure == QStringLiteral("connection") && stage == Stage::Articles)
            cn.close();
        return true;
    };
    // The flag is checked after the try block, so a run that returns normally is reported as a
    // failure of the test as well.
    bool failed = false;
    try {
        DemoDataRun::run(cn, countSource, onStage);
    } catch (const KundoraError &error) {
        failed = true;
        QCOMPARE(error.number(), errorNumber);
        QVERIFY(!error.message().isEmpty());
    }
    QVERIFY2(failed, "the run did not fail");

    // A second connection sees only what was committed, and it works even in the case where the
    // run's connection was closed.
    Connection check(setting);
    KUNDORA_TRY(QCOMPARE(snapshotAll(check), before));
}

void tst_DemoDataRun::stoppedRunChangesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<Stage>("stopAt");

    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "stage 1") << Stage::DeleteAll;
        TestSupport::newRow(engine, "stage 2") << Stage::Customers;
        TestSupport::newRow(engine, "stage 3") << Stage::Articles;
        TestSupport::newRow(engine, "stage 4") << Stage::Orders;
    }
}

// Stops a run at each stage in turn by returning false from the stage callback. A stop is a normal
// outcome and not an error, but it has to undo the work just the same.
void tst_DemoDataRun::stoppedRunChangesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(Stage, stopAt);
    KUNDORA_FRESH_DATABASE(setting, engine);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);
    KUNDORA_TRY(DemoDataRun::run(cn, SmallCounts));
    QMap<Table, QStringList> before;
    KUNDORA_TRY(before = snapshotAll(cn));

    QList<Stage> announced;
    DemoDataRun::Outcome outcome = DemoDataRun::Outcome::Done;
    KUNDORA_TRY(outcome = DemoDataRun::run(
                    cn, [](Input input) { return SmallCounts.value(input); },
                    [&announced, stopAt](Stage stage) {
                        announced << stage;
                        return stage != stopAt;
                    }));
    QCOMPARE(outcome, DemoDataRun::Outcome::Stopped);
    // The last announced stage must be the one that was refused, so the run did not go on to a
    // later stage after the callback said no.
    QCOMPARE(announced.last(), stopAt);
    KUNDORA_TRY(QCOMPARE(snapshotAll(cn), before));
    // The connection is still usable for the next run.
    KUNDORA_TRY(QCOMPARE(DemoDataRun::run(cn, SmallCounts), DemoDataRun::Outcome::Done));
}

void tst_DemoDataRun::serverTroubleDuringRunRollsBack_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<QString>("sentence");
    // The expected fragments leave out the name of the server, which stands between the quotation
    // marks: the first begins with the closing mark, the second ends with the opening one.
    QTest::newRow("frozen server")
        << QStringLiteral("frozen")
        << QStringLiteral(
               "“ hat 3 Sekunden lang nicht geantwortet und die Verbindung wurde getrennt; ");
    QTest::newRow("lost server") << QStringLiteral("lost")
                                 << QStringLiteral("Die Verbindung zum Datenbankserver „");
}

// The server stops answering, or drops the connection, while the run writes: the run ends
// within the limit with a German message, and the tables hold what they held before.
void tst_DemoDataRun::serverTroubleDuringRunRollsBack()
{
    QFETCH(QString, trouble);
    QFETCH(QString, sentence);
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);
    KUNDORA_TRY(DemoDataRun::run(cn, SmallCounts));
    QMap<Table, QStringList> before;
    KUNDORA_TRY(before = snapshotAll(cn));

    // The process id is asked for before the run, while the server still answers. It belongs to
    // the backend of this very connection, so other connections are not hit.
    const qint64 backend = TestSupport::backendPid(cn);
    bool stopped = false;
    try {
        DemoDataRun::run(
            cn, [](Input input) { return SmallCounts.value(input); },
            [&](Stage stage) {
                // At this stage the wipe and the new customers are written but not committed, so
                // the rollback has something to take back. SIGSTOP leaves the connection open but
                // silent, whereas ending the backend breaks it; the run has to notice both.
                if (stage == Stage::Articles) {
                    if (trouble == QLatin1String("frozen"))
                        stopped = ::kill(pid_t(backend), SIGSTOP) == 0;
                    else
                        TestSupport::terminateBackend(setting, backend);
                }
                return true;
            });
        QFAIL("the run went through");
    } catch (const KundoraError &error) {
        QVERIFY2(error.message().contains(sentence), qPrintable(error.message()));
        QVERIFY(!error.details().isEmpty());
    }
    // A stopped process cannot react to the lost connection and would keep its transaction open.
    // It is woken before the tables are read again, and only if the signal to stop it was
    // delivered.
    if (stopped)
        ::kill(pid_t(backend), SIGCONT);
    Connection after(setting);
    KUNDORA_TRY(QCOMPARE(snapshotAll(after), before));
    // The run's own connection is mended for the next run.
    KUNDORA_TRY(QCOMPARE(DemoDataRun::run(cn, SmallCounts), DemoDataRun::Outcome::Done));
}

// Asks for more months than the calendar range allows and expects an overflow error whose text
// names the highest possible number.
void tst_DemoDataRun::monthsBeforeYear100()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    DemoDataGenerator::ClockOverride clock(fixedToday);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);
    DemoDataRun::Counts counts = SmallCounts;
    counts.testdatenMonate = 32767;
    counts.bestellungenProMonat = 2;
    try {
        DemoDataRun::run(cn, counts);
        QFAIL("dates before the year 100");
    } catch (const KundoraError &error) {
        // The limit follows from the fixed day: 1908 years from April 100 to April 2008 are 22,896
        // months, and two more lead back to February 100. One month further, day 0 of January
        // would fall into the year 99.
        QCOMPARE(error.number(), int(KundoraError::Overflow));
        // April 2008 back to February 100 is 22,898 months, and day 0 of February is still in
        // the year 100.
        QCOMPARE(error.message(),
            QStringLiteral("„Testdaten für Anzahl Monate“: Die Bestelldaten reichten so bis "
                           "vor das Jahr 100 zurück; bitte höchstens 22898 Monate eingeben."));
    }
}

void tst_DemoDataRun::danglingReferenceFailsTheRun_data()
{
    TestSupport::addEngineRows("unknown article");
}

// Makes the load write order lines whose article does not exist. The run has to find this itself,
// undo everything, and leave the connection with its indexes and reference checks in place.
void tst_DemoDataRun::danglingReferenceFailsTheRun()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    DemoDataGenerator::ClockOverride clock(fixedToday);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);
    KUNDORA_TRY(DemoDataRun::run(cn, SmallCounts));
    QMap<Table, QStringList> before;
    KUNDORA_TRY(before = snapshotAll(cn));
    // With no order lines in the snapshot, the later comparison could not show that the old lines
    // were brought back.
    QVERIFY(!before[Table::Bestellungen].isEmpty());

    {
        // Every line picks an article key that no row has, while the load checks no reference.
        DemoDataGenerator::KeyFilterOverride unknownArticles(
            [](QList<qint32> &, QList<qint32> &articles) {
                for (qint32 &key : articles)
                    key += 20000;
            });
        try {
            DemoDataRun::run(cn, ManyOrders);
            QFAIL("the run did not fail");
        } catch (const KundoraError &error) {
            QCOMPARE(error.number(), int(KundoraError::DataAccess));
            // Both databases name what the line points at, in the message or its details.
            const QString text = error.message() + u'\n' + error.details();
            QVERIFY2(text.contains(QStringLiteral("Artikel")), qPrintable(text));
        }
    }
    KUNDORA_TRY({
        QCOMPARE(snapshotAll(cn), before);
        QVERIFY(hasOrderLineIndexes(cn));
    });

    // The connection checks references again: a line for an unknown article is refused at once.
    KUNDORA_TRY({
        Recordset rs(cn, Table::Bestellungen);
        rs.addNew();
        rs.setField(QStringLiteral("IDKunde"), keys(cn, Table::Kunden).constFirst());
        rs.setField(QStringLiteral("IDArtikel"), qint32(30000));
        rs.setField(QStringLiteral("BestellungsNr"), qint16(1));
        KUNDORA_EXPECT_ERROR(rs.update(), KundoraError::DataAccess);
    });
    // The run's own connection has already shown the old rows; this second one confirms that they
    // are also the committed state.
    Connection check(setting);
    KUNDORA_TRY(QCOMPARE(snapshotAll(check), before));
    KUNDORA_TRY(QCOMPARE(DemoDataRun::run(cn, SmallCounts), DemoDataRun::Outcome::Done));
}

void tst_DemoDataRun::indexesAfterEveryRun_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("how");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "done") << QStringLiteral("done");
        TestSupport::newRow(engine, "stopped in the orders stage") << QStringLiteral("stopped");
        TestSupport::newRow(engine, "count fails in the orders stage") << QStringLiteral("failed");
        TestSupport::newRow(engine, "connection lost") << QStringLiteral("lost");
    }
}

// Ends a run in four ways and checks afterwards that the order line indexes and the sort keys are
// in place, whatever the outcome was.
void tst_DemoDataRun::indexesAfterEveryRun()
{
    QFETCH(Engine, engine);
    QFETCH(QString, how);
    KUNDORA_FRESH_DATABASE(setting, engine);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    std::optional<Connection> cn(std::in_place, setting);
    // Confirms the starting point: the fresh database has both indexes, so a missing one later on
    // was lost during the run.
    KUNDORA_TRY(QVERIFY(hasOrderLineIndexes(*cn)));

    const auto counts = [&how](Input input) -> qint16 {
        // This count is requested after the orders stage has begun, so the error strikes in the
        // same stage in which the other cases stop or lose the connection.
        if (how == QStringLiteral("failed") && input == Input::TestdatenMonate)
            return DemoDataRun::toCount(input, QStringLiteral("zwölf"));
        return ManyOrders.value(input);
    };
    const auto onStage = [&](Stage stage) {
        if (how == QStringLiteral("lost") && stage == Stage::Orders)
            cn->close();
        return !(how == QStringLiteral("stopped") && stage == Stage::Orders);
    };
    try {
        DemoDataRun::run(*cn, counts, onStage);
    } catch (const KundoraError &) {
        // Finished and stopped runs return normally, so an error is accepted only in the two cases
        // that provoke one.
        QVERIFY(how == QStringLiteral("failed") || how == QStringLiteral("lost"));
    }
    Connection check(setting);
    KUNDORA_TRY(QVERIFY(hasOrderLineIndexes(check)));
    KUNDORA_TRY(QVERIFY(sortKeysInPlace(check)));
    // The run's own connection keeps the keys of what it writes afterwards.
    if (cn->isOpen()) {
        KUNDORA_TRY({
            Recordset rs(*cn, Table::Kunden);
            rs.addNew();
            rs.setField(QStringLiteral("Nachname"), QStringLiteral("Überall"));
            rs.update();
        });
        KUNDORA_TRY(QVERIFY(sortKeysInPlace(check)));
    }
}

void tst_DemoDataRun::countsBelowOne_data()
{
    QTest::addColumn<DemoDataRun::Counts>("counts");
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("articles");
    QTest::addColumn<bool>("orders");

    // The columns give the rows expected in Kunden and Artikel and whether any order lines exist.
    // Zero and negative counts yield no rows, and orders need customers, articles and months as
    // well. A maximum of one order per month also ends without orders.
    QTest::newRow("small counts") << SmallCounts << 5 << 4 << true;
    QTest::newRow("no customers") << DemoDataRun::Counts { 0, 4, 30, 2, 2 } << 0 << 4 << false;
    QTest::newRow("negative articles")
        << DemoDataRun::Counts { 5, -3, 30, 2, 2 } << 5 << 0 << false;
    QTest::newRow("negative months") << DemoDataRun::Counts { 5, 4, 30, -2, 2 } << 5 << 4 << false;
    QTest::newRow("one order per month")
        << DemoDataRun::Counts { 5, 4, 1, 12, 2 } << 5 << 4 << false;
}

void tst_DemoDataRun::countsBelowOne()
{
    QFETCH(DemoDataRun::Counts, counts);
    QFETCH(int, customers);
    QFETCH(int, articles);
    QFETCH(bool, orders);
    KUNDORA_FRESH_DATABASE(setting, TestSupport::Engine::SQLite);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);
    // Fills the tables with larger counts first. An expected 0 therefore shows that the old rows
    // were deleted, not that the table had been empty all along.
    KUNDORA_TRY(DemoDataRun::run(cn, DemoDataRun::Counts { 20, 20, 30, 12, 10 }));

    KUNDORA_TRY(DemoDataRun::run(cn, counts));
    KUNDORA_TRY({
        QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), customers);
        QCOMPARE(cn.value(Statement::ArticleCount).toInt32(), articles);
        QCOMPARE(!Recordset(cn, Table::Bestellungen).eof(), orders);
    });
}

void tst_DemoDataRun::keysContinueAfterEarlierRuns_data()
{
    TestSupport::addEngineRows("two runs");
}

// Runs twice on the same database and checks for each table that the lowest new key lies above the
// highest old one. A key once used is thus not given to a different row by the next run.
void tst_DemoDataRun::keysContinueAfterEarlierRuns()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    DefaultRandomSource source;
    RandomSource::Override use(source);
    Connection cn(setting);

    QMap<Table, QList<qint32>> first;
    QMap<Table, QList<qint32>> second;
    KUNDORA_TRY({
        DemoDataRun::run(cn, SmallCounts);
        for (const Table table : Schema::allTables())
            first[table] = keys(cn, table);
        DemoDataRun::run(cn, SmallCounts);
        for (const Table table : Schema::allTables())
            second[table] = keys(cn, table);
    });
    for (const Table table : Schema::allTables()) {
        // The lists must not be empty, because max_element and min_element would return the end
        // iterator, which must not be dereferenced.
        QVERIFY(!first[table].isEmpty());
        QVERIFY(!second[table].isEmpty());
        const qint32 highestBefore = *std::max_element(first[table].cbegin(), first[table].cend());
        const qint32 lowestAfter = *std::min_element(second[table].cbegin(), second[table].cend());
        QVERIFY2(lowestAfter > highestBefore, qPrintable(Schema::table(table).name));
    }
}

void tst_DemoDataRun::sameSequenceSameRows_data()
{
    TestSupport::addEngineRows("defaults");
}

// Compares three runs, each on its own fresh database, so keys start alike and differences come
// from the random sequence alone.
void tst_DemoDataRun::sameSequenceSameRows()
{
    QFETCH(Engine, engine);
    DemoDataGenerator::ClockOverride clock(fixedToday);

    // Each program start begins the same sequence; a second run in it continues the sequence.
    QList<QMap<Table, QStringList>> results;
    // Lives outside the loop so that its position in the sequence is kept. The first attempt uses
    // it from the beginning, the third goes on where the first one ended.
    DefaultRandomSource programStart;
    for (int attempt = 0; attempt < 3; ++attempt) {
        KUNDORA_FRESH_DATABASE(setting, engine);
        DefaultRandomSource nextProgramStart;
        // Only the second attempt takes the new source and so begins the sequence again. Its rows
        // must equal those of the first attempt, while the customers of the third must differ.
        RandomSource::Override use(attempt == 1 ? static_cast<RandomSource &>(nextProgramStart)
                                                : static_cast<RandomSource &>(programStart));
        Connection cn(setting);
        KUNDORA_TRY(DemoDataRun::run(cn, DemoDataRun::Counts()));
        QMap<Table, QStringList> rows;
        KUNDORA_TRY(rows = snapshotAll(cn));
        results << rows;
    }
    QCOMPARE(results.at(0)[Table::Kunden].size(), 100);
    QCOMPARE(results.at(1), results.at(0));
    QVERIFY(results.at(2)[Table::Kunden] != results.at(0)[Table::Kunden]);
}

void tst_DemoDataRun::parseCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("count");

    // Texts follow German notation: a comma before the decimal places and points only between
    // groups of three digits. Rows marked as invalid carry a count of 0 that is not compared.
    QTest::newRow("whole number") << QStringLiteral("100") << true << 100;
    QTest::newRow("blanks around") << QStringLiteral(" 12 ") << true << 12;
    QTest::newRow("half rounds to even: down") << QStringLiteral("2,5") << true << 2;
    QTest::newRow("half rounds to even: up") << QStringLiteral("3,5") << true << 4;
    QTest::newRow("negative half") << QStringLiteral("-2,5") << true << -2;
    QTest::newRow("German grouping") << QStringLiteral("1.000") << true << 1000;
    QTest::newRow("grouped with places") << QStringLiteral("1.234,56") << true << 1235;
    QTest::newRow("half to even after grouping") << QStringLiteral("1234,5") << true << 1234;
    QTest::newRow("minus zero") << QStringLiteral("-0") << true << 0;
    QTest::newRow("point is no decimal separator") << QStringLiteral("1.5") << false << 0;
    QTest::newRow("point before two digits") << QStringLiteral("12.34") << false << 0;
    QTest::newRow("group of two") << QStringLiteral("1.23,4") << false << 0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << false << 0;
    QTest::newRow("lowest") << QStringLiteral("-32768") << true << -32768;
    QTest::newRow("highest") << QStringLiteral("32767") << true << 32767;
    // The range applies to the rounded value: 32767,4 becomes 32767 and is accepted, while 32767,5
    // lies halfway, goes to the even 32768 and is rejected.
    QTest::newRow("rounds down into range") << QStringLiteral("32767,4") << true << 32767;
    QTest::newRow("rounds up out of range") << QStringLiteral("32767,5") << false << 0;
    QTest::newRow("one above") << QStringLiteral("32768") << false << 0;
    QTest::newRow("one below") << QStringLiteral("-32769") << false << 0;
    QTest::newRow("letters") << QStringLiteral("abc") << false << 0;
    QTest::newRow("number with letters") << QStringLiteral("12a") << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("blank") << QStringLiteral("   ") << false << 0;
    QTest::newRow("infinity") << QStringLiteral("inf") << false << 0;
    QTest::newRow("not a number") << QStringLiteral("nan") << false << 0;
}

void tst_DemoDataRun::parseCount()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, count);

    const std::optional<qint16> parsed = DemoDataRun::parseCount(text);
    // QCOMPARE leaves the test on a mismatch, so the optional is certain to hold a value when it
    // is read below.
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(int(*parsed), count);
}

void tst_DemoDataRun::invalidCountErrors_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");

    // Number 13 goes with text that is no number, including an empty one and infinity, and 6 with
    // numbers outside the range after rounding. The message quotes the label of the input and the
    // text as typed; an empty text has a sentence of its own.
    QTest::newRow("no number")
        << Input::Kundendaten << QStringLiteral("abc") << 13
        << QStringLiteral("„Anzahl Kundendaten in Datenbank“: „abc“ ist keine ganze Zahl "
                          "zwischen -32768 und 32767.");
    QTest::newRow("rounds out of range")
        << Input::Kundendaten << QStringLiteral("32767,5") << 6
        << QStringLiteral("„Anzahl Kundendaten in Datenbank“: „32767,5“ ist keine ganze Zahl "
                          "zwischen -32768 und 32767.");
    QTest::newRow("infinity is no number")
        << Input::Kundendaten << QStringLiteral("inf") << 13
        << QStringLiteral("„Anzahl Kundendaten in Datenbank“: „inf“ ist keine ganze Zahl "
                          "zwischen -32768 und 32767.");
    QTest::newRow("too large") << Input::Artikeldaten << QStringLiteral("40000") << 6
                               << QStringLiteral(
                                      "„Anzahl Artikel in Datenbank“: „40000“ ist keine ganze Zahl "
                                      "zwischen -32768 und 32767.");
    QTest::newRow("empty") << Input::BestellungenProMonat << QString() << 13
                           << QStringLiteral(
                                  "„Anzahl Bestellungen im Monat (max)“ ist leer. Bitte eine ganze "
                                  "Zahl zwischen -32768 und 32767 eingeben.");
    QTest::newRow("months")
        << Input::TestdatenMonate << QStringLiteral("x") << 13
        << QStringLiteral("„Testdaten für Anzahl Monate“: „x“ ist keine ganze Zahl zwischen "
                          "-32768 und 32767.");
    QTest::newRow("lines") << Input::ArtikelProBestellung << QStringLiteral("-40000") << 6
                           << QStringLiteral(
                                  "„Anzahl Artikel pro Bestellung (max)“: „-40000“ ist keine ganze "
                                  "Zahl zwischen -32768 und 32767.");
}

// Compares the whole message and not just a part, so a change to a label or to the wording has to
// be made in the table above as well.
void tst_DemoDataRun::invalidCountErrors()
{
    QFETCH(Input, input);
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(QString, message);

    try {
        DemoDataRun::toCount(input, text);
        QFAIL("no error raised");
    } catch (const KundoraError &error) {
        QCOMPARE(error.number(), number);
        QCOMPARE(error.message(), message);
    }
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DemoDataRun)
#include "tst_demodatarun.moc"
