/*
 * Checks that rows read ahead of their use arrive whole and in order, and that the connection
 * serves other statements afterwards. Each test fills a fresh database with numbered customers,
 * gives RowReadAhead a reader sorted by key and a function that puts a row's texts into a batch,
 * and takes batches with next(): to the end, up to a failure, or just one. The row counts are
 * built from BatchRows and Queued, so they fall around the edge of a batch or exceed the room for
 * waiting batches.
 */
#include "TestSupport.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/KundoraError.h"
#include "data/RowReadAhead.h"
#include "data/RowReader.h"

#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::Engine;

class tst_RowReadAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsComeWholeAndInOrder_data();
    void rowsComeWholeAndInOrder();
    void failureComesAfterTheRowsBeforeIt_data();
    void failureComesAfterTheRowsBeforeIt();
    void givingUpWhileTheReaderWaitsFreesTheConnection_data() { TestSupport::addEngineRows(); }
    void givingUpWhileTheReaderWaitsFreesTheConnection();
};

namespace {

// The number of rows in a full batch, not to be confused with the type RowReadAhead::Batch.
constexpr int Batch = RowReadAhead::BatchRows;

// Customers 1 to count, each with the surname "Name <key>".
void addNumbered(const ConnectionSetting &setting, Engine engine, int count)
{
    // The recursive query gives its first row, 1, before it looks at the limit, so a count of 0
    // would still add a customer.
    if (count == 0)
        return;
    // PostgreSQL needs OVERRIDING SYSTEM VALUE to accept a given key for an identity column that
    // is always generated.
    TestSupport::rawExec(setting,
        { engine == Engine::SQLite
                ? u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                  "INSERT INTO \"Kunden\" (\"IDKunde\", \"Nachname\") SELECT i, 'Name ' || i "
                  "FROM n"_s.arg(count)
                : u"INSERT INTO \"Kunden\" (\"IDKunde\", \"Nachname\") OVERRIDING SYSTEM VALUE "
                  "SELECT i, 'Name ' || i FROM generate_series(1, %1) AS i"_s.arg(count) });
}

std::unique_ptr<RowReader> byKey(Connection &connection)
{
    // Ascending keys make the nth row the customer with key n, which the tests count on.
    return CustomerDirectory(connection)
        .reader(QString(), CustomerSort::Kundennummer, Qt::AscendingOrder);
}

// The key and the surname of each row.
void keyAndName(RowReader &reader, RowReadAhead::Batch &batch)
{
    // Two texts for each row: row i of a batch stands at 2 * i and 2 * i + 1.
    batch.add(reader.text(0));
    batch.add(reader.text(1));
}

} // namespace

void tst_RowReadAhead::rowsComeWholeAndInOrder_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("count");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "none") << 0;
        TestSupport::newRow(engine, "one") << 1;
        TestSupport::newRow(engine, "a batch less one") << Batch - 1;
        TestSupport::newRow(engine, "a batch") << Batch;
        TestSupport::newRow(engine, "a batch and one") << Batch + 1;
        // more batches than wait at once: the reader waits for the taker
        TestSupport::newRow(engine, "many batches") << (RowReadAhead::Queued + 3) * Batch + 7;
    }
}

void tst_RowReadAhead::rowsComeWholeAndInOrder()
{
    QFETCH(Engine, engine);
    QFETCH(int, count);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addNumbered(setting, engine, count));
    Connection connection(setting);
    // Runs on across the batches, so a row lost, doubled or swapped at an edge shows at the next
    // key.
    int expected = 0;
    KUNDORA_TRY({
        RowReadAhead rows(byKey(connection), keyAndName);
        while (const RowReadAhead::Batch *batch = rows.next()) {
            QCOMPARE(batch->size(), 2 * batch->rows());
            QVERIFY(batch->rows() <= Batch);
            for (qsizetype i = 0; i < batch->size(); i += 2) {
                ++expected;
                QCOMPARE(batch->at(i), QByteArray::number(expected));
                QCOMPARE(batch->at(i + 1), "Name " + QByteArray::number(expected));
            }
        }
        QCOMPARE(rows.next(), nullptr);
    });
    // Catches rows missing at the end, which the loop cannot see, and covers a count of 0, where
    // its body does not run.
    QCOMPARE(expected, count);
}

void tst_RowReadAhead::failureComesAfterTheRowsBeforeIt_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("failingRow");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "the first") << 1;
        // Four whole rows precede the failing one in the second batch; in the next case the third
        // batch has none.
        TestSupport::newRow(engine, "inside a batch") << Batch + 5;
        TestSupport::newRow(engine, "first of a batch") << 2 * Batch + 1;
    }
}

// A row whose texts cannot be made: the rows before it arrive, whole, then the failure; the
// half-made row does not. The connection serves the next statement.
void tst_RowReadAhead::failureComesAfterTheRowsBeforeIt()
{
    QFETCH(Engine, engine);
    QFETCH(int, failingRow);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Enough that rows remain behind the failing one in each case, the last of which fails at 2 *
    // Batch + 1.
    KUNDORA_TRY(addNumbered(setting, engine, 3 * Batch));
    Connection connection(setting);
    // The row function holds this by reference, so it is declared outside the block in which rows
    // lives.
    int made = 0;
    QList<QByteArray> keys;
    QString failure;
    try {
        RowReadAhead rows(byKey(connection), [&made, failingRow](RowReader &reader, auto &batch) {
            // Added before the throw, so the failing row is half made. Were its key to stay in the
            // batch, the size would no longer be twice the rows.
            batch.add(reader.text(0));
            if (++made == failingRow)
                throw KundoraError::program(u"kaputt"_s);
            batch.add(reader.text(1));
        });
        while (const RowReadAhead::Batch *batch = rows.next()) {
            QCOMPARE(batch->size(), 2 * batch->rows());
            for (qsizetype i = 0; i < batch->size(); i += 2)
                keys << batch->at(i).toByteArray();
        }
    } catch (const KundoraError &error) {
        failure = error.message();
    }
    QCOMPARE(failure, u"kaputt"_s);
    QCOMPARE(keys.size(), failingRow - 1);
    // With the first row failing there is no key, and last() needs a list that is not empty.
    if (!keys.isEmpty())
        QCOMPARE(keys.last(), QByteArray::number(failingRow - 1));
    QCOMPARE(CustomerDirectory(connection).count(QString()), 3 * Batch);
}

// The taker stops after one batch while the reader waits for room: it ends at once, and the
// connection (on a server: out of the reader's transaction) serves the next statement.
void tst_RowReadAhead::givingUpWhileTheReaderWaitsFreesTheConnection()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Four batches more than can wait, so the reader is still not done after one is taken.
    constexpr int Rows = (RowReadAhead::Queued + 4) * Batch;
    KUNDORA_TRY(addNumbered(setting, engine, Rows));
    Connection connection(setting);
    // The end of this block destroys rows with batches still to come, which is the giving up under
    // test.
    KUNDORA_TRY({
        RowReadAhead rows(byKey(connection), keyAndName);
        QVERIFY(rows.next() != nullptr);
        // long enough for the reader to fill every batch there is room for
        QTest::qWait(200);
    });
    // The count shows that a statement runs and sees all rows, the empty transaction that a new
    // one can begin.
    KUNDORA_TRY({
        QCOMPARE(CustomerDirectory(connection).count(QString()), Rows);
        connection.beginTransaction();
        connection.rollback();
    });
}

QTEST_GUILESS_MAIN(tst_RowReadAhead)
#include "tst_rowreadahead.moc"
