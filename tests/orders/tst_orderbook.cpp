#include "OrderFixture.h"
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/OrderBook.h"
#include "data/SchemaSql.h"
#include "data/SqlDialect.h"
#include "orders/OrderEntry.h"

#include <QTest>

#include <array>
#include <chrono>
#include <latch>
#include <thread>

using TestSupport::Engine;
using TestSupport::snapshot;
using namespace OrderFixture;
using namespace Qt::Literals::StringLiterals;

namespace {

struct Shop
{
    QList<qint32> customers;
    QList<qint32> articles;
};

Shop fillShop(Connection &cn)
{
    return { addCustomers(cn, { QStringLiteral("Abel"), QStringLiteral("Özdemir") }),
        addArticles(cn, threeArticles()) };
}

void storeNumbers(Connection &cn, const Shop &shop, const QList<qint16> &numbers)
{
    QList<NewOrderLine> lines;
    for (qint16 number : numbers)
        lines.append({ shop.customers.at(0), shop.articles.at(0), number });
    addOrderLines(cn, lines);
}

OrderToStore order(qint32 idKunde, qint16 number, const QList<OrderLineToStore> &lines)
{
    return { idKunde, number, DateValue::fromYmd(2024, 12, 24), lines };
}

} // namespace

class tst_OrderBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextFreeOrderNumber_data();
    void nextFreeOrderNumber();
    void everyNumberUsed_data();
    void everyNumberUsed();
    void articlesByKey_data();
    void articlesByKey();
    void storeWritesExactlyTheLines_data();
    void storeWritesExactlyTheLines();
    void refusedStoreWritesNothing_data();
    void refusedStoreWritesNothing();
    void invalidOrderFailsBeforeWriting_data();
    void invalidOrderFailsBeforeWriting();
    void failingLineRollsBackTheOrder_data();
    void failingLineRollsBackTheOrder();
    void entryChecksBeforeTheDatabase_data();
    void entryChecksBeforeTheDatabase();
    void olderSchemaGetsTheOrderNumberIndex_data();
    void olderSchemaGetsTheOrderNumberIndex();
    void twoClientsOneNumber_data();
    void twoClientsOneNumber();
};

void tst_OrderBook::nextFreeOrderNumber_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QList<qint16>>("stored");
    QTest::addColumn<int>("highest"); // 0: none
    QTest::addColumn<int>("next");

    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "empty") << QList<qint16>() << 0 << 1;
        // Many lines, few numbers: the line keys run far above the highest number.
        TestSupport::newRow(engine, "after orders")
            << QList<qint16> { 5, 5, 5, 5, 3, 3, 3, 1, 1, 1 } << 5 << 6;
        TestSupport::newRow(engine, "gaps stay") << QList<qint16> { 1, 9 } << 9 << 10;
        TestSupport::newRow(engine, "only numbers below 1") << QList<qint16> { -7, 0 } << 0 << 1;
        TestSupport::newRow(engine, "32767 used, 1 free")
            << QList<qint16> { 32767, 2 } << 32767 << 1;
        TestSupport::newRow(engine, "32767 used, lowest gap")
            << QList<qint16> { 1, 2, 4, 32767 } << 32767 << 3;
    }
}

void tst_OrderBook::nextFreeOrderNumber()
{
    QFETCH(Engine, engine);
    QFETCH(QList<qint16>, stored);
    QFETCH(int, highest);
    QFETCH(int, next);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    storeNumbers(cn, fillShop(cn), stored);
    OrderBook book(cn);
    if (highest == 0 && !stored.isEmpty())
        QVERIFY(book.highestOrderNumber().value_or(1) < 1);
    else
        QCOMPARE(int(book.highestOrderNumber().value_or(0)), highest);
    QCOMPARE(int(book.nextFreeOrderNumber().value_or(0)), next);
}

void tst_OrderBook::everyNumberUsed_data()
{
    TestSupport::addEngineRows();
}

void tst_OrderBook::everyNumberUsed()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    QList<qint16> all;
    for (int number = 1; number <= 32767; ++number)
        all << qint16(number);
    storeNumbers(cn, shop, all);
    OrderBook book(cn);
    QCOMPARE(book.nextFreeOrderNumber(), std::nullopt);
    const OrderBook::StoreResult result
        = book.store(order(shop.customers.at(0), 100, { { shop.articles.at(0), 1 } }));
    QCOMPARE(result.outcome, OrderBook::Outcome::NumberTaken);
    QCOMPARE(result.nextFree, std::nullopt);
}

void tst_OrderBook::articlesByKey_data()
{
    TestSupport::addEngineRows();
}

void tst_OrderBook::articlesByKey()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    QCOMPARE(OrderBook(cn).articles().size(), 0);
    QList<NewArticle> articles = threeArticles();
    articles.append(
        { QString(), QStringLiteral("ohne Nummer und Preis"), QString(), std::nullopt, qint16(7) });
    articles.append({ QStringLiteral("E-5"), QString(), QStringLiteral("ohne Satz"), euro(0.0001),
        std::nullopt });
    const QList<qint32> keys = addArticles(cn, articles);

    const QList<ArticleRow> rows = OrderBook(cn).articles();
    QCOMPARE(rows.size(), articles.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ArticleRow &row = rows.at(i);
        const NewArticle &expected = articles.at(i);
        QCOMPARE(row.id, keys.at(i));
        QCOMPARE(row.key(), QStringLiteral("K%1").arg(keys.at(i)));
        QCOMPARE(row.nummer, expected.nummer.isNull() ? QString() : expected.nummer);
        QCOMPARE(row.name, expected.name.isNull() ? QString() : expected.name);
        QCOMPARE(row.kategorie, expected.kategorie.isNull() ? QString() : expected.kategorie);
        QCOMPARE(row.nettoPreis, expected.nettoPreis);
        QCOMPARE(row.mwst, expected.mwst);
    }
}

void tst_OrderBook::storeWritesExactlyTheLines_data()
{
    TestSupport::addEngineRows();
}

void tst_OrderBook::storeWritesExactlyTheLines()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    storeNumbers(cn, shop, { 1 });
    const QStringList before = snapshot(cn, Table::Bestellungen);

    // The same article twice is two lines, as in the demo orders.
    const OrderBook::StoreResult result = OrderBook(cn).store(order(shop.customers.at(1), 2,
        { { shop.articles.at(2), 32767 }, { shop.articles.at(0), 1 },
            { shop.articles.at(2), 4 } }));
    QCOMPARE(result.outcome, OrderBook::Outcome::Stored);
    const QStringList after = snapshot(cn, Table::Bestellungen);
    QCOMPARE(after.mid(0, before.size()), before);
    QStringList added;
    for (const QString &row : after.mid(before.size()))
        added << row.section(u'|', 1);
    const QString customer = QString::number(shop.customers.at(1));
    QCOMPARE(added,
        QStringList({
            customer + QStringLiteral("|%1|2|24.12.2024|32767").arg(shop.articles.at(2)),
            customer + QStringLiteral("|%1|2|24.12.2024|1").arg(shop.articles.at(0)),
            customer + QStringLiteral("|%1|2|24.12.2024|4").arg(shop.articles.at(2)),
        }));
    // Committed: another connection sees the lines.
    Connection other(setting);
    QCOMPARE(snapshot(other, Table::Bestellungen), after);
    QCOMPARE(int(OrderBook(other).nextFreeOrderNumber().value_or(0)), 3);
}

void tst_OrderBook::refusedStoreWritesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("customerThere");
    QTest::addColumn<qint16>("number");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("nextFree");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "number taken")
            << true << qint16(3) << int(OrderBook::Outcome::NumberTaken) << 8;
        TestSupport::newRow(engine, "customer gone")
            << false << qint16(4) << int(OrderBook::Outcome::CustomerMissing) << 0;
    }
}

void tst_OrderBook::refusedStoreWritesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(bool, customerThere);
    QFETCH(qint16, number);
    QFETCH(int, outcome);
    QFETCH(int, nextFree);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    storeNumbers(cn, shop, { 3, 7 });
    const QStringList before = snapshot(cn, Table::Bestellungen);
    const qint32 idKunde = customerThere ? shop.customers.at(0) : shop.customers.last() + 10;
    bool checked = false;
    const OrderBook::StoreResult result = OrderBook(cn).store(
        order(idKunde, number, { { shop.articles.at(0), 1 }, { shop.articles.at(1), 2 } }),
        [&] { checked = true; });
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(int(result.nextFree.value_or(0)), nextFree);
    QVERIFY(!checked);
    QCOMPARE(snapshot(cn, Table::Bestellungen), before);
    // The refusal ended its transaction: the connection stores the next order at once.
    QCOMPARE(
        OrderBook(cn).store(order(shop.customers.at(0), 9, { { shop.articles.at(0), 1 } })).outcome,
        OrderBook::Outcome::Stored);
}

void tst_OrderBook::invalidOrderFailsBeforeWriting_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<qint16>("number");
    QTest::addColumn<bool>("validDate");
    QTest::addColumn<qint32>("stueck");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "quantity 0") << qint16(5) << true << 0;
        TestSupport::newRow(engine, "quantity below 0") << qint16(5) << true << -3;
        TestSupport::newRow(engine, "number 0") << qint16(0) << true << 1;
        TestSupport::newRow(engine, "no date") << qint16(5) << false << 1;
    }
}

void tst_OrderBook::invalidOrderFailsBeforeWriting()
{
    QFETCH(Engine, engine);
    QFETCH(qint16, number);
    QFETCH(bool, validDate);
    QFETCH(qint32, stueck);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    OrderToStore bad = order(shop.customers.at(0), number,
        { { shop.articles.at(0), 1 }, { shop.articles.at(1), stueck } });
    if (!validDate)
        bad.bestellDatum = DateValue::fromDays(-1e12);
    KUNDORA_EXPECT_ERROR(OrderBook(cn).store(bad), KundoraError::ProgramError);
    QCOMPARE(snapshot(cn, Table::Bestellungen), QStringList());
}

void tst_OrderBook::failingLineRollsBackTheOrder_data()
{
    TestSupport::addEngineRows();
}

void tst_OrderBook::failingLineRollsBackTheOrder()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    storeNumbers(cn, shop, { 1 });
    const QStringList before = snapshot(cn, Table::Bestellungen);
    // The second line names an article that is not there: the database refuses it.
    const qint32 missingArticle = shop.articles.last() + 50;
    KUNDORA_EXPECT_ERROR(
        OrderBook(cn).store(order(shop.customers.at(0), 2,
            { { shop.articles.at(0), 1 }, { missingArticle, 1 }, { shop.articles.at(1), 1 } })),
        KundoraError::DataAccess);
    QCOMPARE(snapshot(cn, Table::Bestellungen), before);
    Connection other(setting);
    QCOMPARE(snapshot(other, Table::Bestellungen), before);
    QCOMPARE(
        OrderBook(cn).store(order(shop.customers.at(0), 2, { { shop.articles.at(0), 1 } })).outcome,
        OrderBook::Outcome::Stored);
}

void tst_OrderBook::entryChecksBeforeTheDatabase_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<qint32>("idKunde");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("withLines");
    QTest::addColumn<int>("outcome");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "no lines, nothing checked")
            << 0 << QString() << QString() << false << int(OrderEntry::Outcome::NothingToStore);
        TestSupport::newRow(engine, "no customer")
            << 0 << QStringLiteral("5") << QStringLiteral("01.02.2024") << true
            << int(OrderEntry::Outcome::NoCustomer);
        TestSupport::newRow(engine, "negative customer")
            << -3 << QStringLiteral("5") << QStringLiteral("01.02.2024") << true
            << int(OrderEntry::Outcome::NoCustomer);
        TestSupport::newRow(engine, "bad number")
            << 1 << QStringLiteral("fünf") << QStringLiteral("01.02.2024") << true
            << int(OrderEntry::Outcome::InvalidNumber);
        TestSupport::newRow(engine, "bad date")
            << 1 << QStringLiteral("5") << QStringLiteral("30.02.2024") << true
            << int(OrderEntry::Outcome::InvalidDate);
        TestSupport::newRow(engine, "stored")
            << 1 << QStringLiteral("5") << QStringLiteral("01.02.2024") << true
            << int(OrderEntry::Outcome::Stored);
        const QDate today = QDate::currentDate();
        TestSupport::newRow(engine, "a year ahead")
            << 1 << QStringLiteral("5") << today.addYears(1).toString(u"dd.MM.yyyy"_s) << true
            << int(OrderEntry::Outcome::Stored);
        TestSupport::newRow(engine, "a year and a day ahead")
            << 1 << QStringLiteral("5") << today.addYears(1).addDays(1).toString(u"dd.MM.yyyy"_s)
            << true << int(OrderEntry::Outcome::InvalidDate);
        TestSupport::newRow(engine, "01.01.9999")
            << 1 << QStringLiteral("5") << QStringLiteral("01.01.9999") << true
            << int(OrderEntry::Outcome::InvalidDate);
    }
}

void tst_OrderBook::entryChecksBeforeTheDatabase()
{
    QFETCH(Engine, engine);
    QFETCH(qint32, idKunde);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QFETCH(bool, withLines);
    QFETCH(int, outcome);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    OrderDraft draft;
    if (withLines) {
        ArticleRow article;
        article.id = shop.articles.at(1);
        article.nettoPreis = euro(2);
        article.mwst = 19;
        QCOMPARE(draft.add(article, 3), std::nullopt);
    }
    const qint32 customer = idKunde == 1 ? shop.customers.at(0) : idKunde;
    const OrderEntry::Result result = OrderEntry::store(cn, customer, number, date, draft);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.accepted(), result.message.isEmpty());
    const QStringList rows = snapshot(cn, Table::Bestellungen);
    if (result.outcome == OrderEntry::Outcome::Stored) {
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().section(u'|', 1),
            QStringLiteral("%1|%2|5|%3|3")
                .arg(shop.customers.at(0))
                .arg(shop.articles.at(1))
                .arg(date));
    } else {
        QCOMPARE(rows, QStringList());
    }
}

void tst_OrderBook::olderSchemaGetsTheOrderNumberIndex_data()
{
    TestSupport::addEngineRows();
}

// A database of the schema version before the order-number index gets it at the next start.
void tst_OrderBook::olderSchemaGetsTheOrderNumberIndex()
{
    QFETCH(Engine, engine);
    KUNDORA_EMPTY_DATABASE(setting, engine);
    const SchemaSql *dialect = &SchemaSql::of(
        engine == Engine::SQLite ? SqlDialect::Kind::SQLite : SqlDialect::Kind::PostgreSQL);
    QStringList statements;
    for (Table table : Schema::allTables()) {
        statements << dialect->createTable(table);
        for (const QString &index : dialect->createIndexes(table)) {
            if (index != dialect->orderNumberIndex())
                statements << index;
        }
    }
    statements << dialect->writeVersion(1, true);
    const QString findIndex = engine == Engine::SQLite
        ? QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND name = "
                         "'Bestellungen_BestellungsNr'")
        : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND "
                         "indexname = 'Bestellungen_BestellungsNr'");
    KUNDORA_TRY(TestSupport::rawExec(setting, statements));
    QCOMPARE(TestSupport::rawExec(setting, { findIndex }).size(), 0);

    KUNDORA_TRY(Connection::prepareDatabase(setting));
    QCOMPARE(TestSupport::rawExec(setting, { findIndex }).size(), 1);
}

void tst_OrderBook::twoClientsOneNumber_data()
{
    TestSupport::addEngineRows();
}

// Two clients store an order with the same number at the same moment. Each waits a little
// between its checks and its inserts, so without serialisation both would find the number free.
void tst_OrderBook::twoClientsOneNumber()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Shop shop;
    {
        Connection cn(setting);
        shop = fillShop(cn);
    }
    constexpr int Rounds = 4;
    for (qint16 number = 1; number <= Rounds; ++number) {
        std::array<OrderEntry::Result, 2> results;
        std::array<QString, 2> errors;
        std::latch ready(2);
        const auto client = [&](std::size_t slot) {
            const int i = int(slot);
            try {
                Connection cn(setting);
                OrderDraft draft;
                ArticleRow article;
                article.id = shop.articles.at(i);
                article.nettoPreis = euro(1);
                article.mwst = 19;
                if (draft.add(article, i + 1))
                    throw KundoraError::program(QStringLiteral("line refused"));
                ready.arrive_and_wait();
                results[slot] = OrderEntry::store(cn, shop.customers.at(i), QString::number(number),
                    QStringLiteral("24.12.2024"), draft, QLocale(),
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
            } catch (const KundoraError &error) {
                errors[slot] = error.message();
            }
        };
        std::thread first(client, std::size_t(0));
        std::thread second(client, std::size_t(1));
        first.join();
        second.join();

        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        const int winners = int(results[0].outcome == OrderEntry::Outcome::Stored)
            + int(results[1].outcome == OrderEntry::Outcome::Stored);
        QCOMPARE(winners, 1);
        const int winner = results[0].outcome == OrderEntry::Outcome::Stored ? 0 : 1;
        const OrderEntry::Result &loser = results[winner == 0 ? 1 : 0];
        QCOMPARE(loser.outcome, OrderEntry::Outcome::NumberTaken);
        QCOMPARE(int(loser.proposedNumber.value_or(0)), number + 1);
        QVERIFY2(loser.message.startsWith(
                     QStringLiteral("Die Bestellungs-Nr. %1 ist schon vergeben. Die nächste "
                                    "freie Nummer ist %2;")
                         .arg(number)
                         .arg(number + 1)),
            qPrintable(loser.message));

        Connection cn(setting);
        QStringList lines;
        for (const QString &row : snapshot(cn, Table::Bestellungen)) {
            if (row.section(u'|', 3, 3) == QString::number(number))
                lines << row.section(u'|', 1, 2);
        }
        QCOMPARE(lines,
            QStringList { QStringLiteral("%1|%2")
                              .arg(shop.customers.at(winner))
                              .arg(shop.articles.at(winner)) });
    }
}

QTEST_GUILESS_MAIN(tst_OrderBook)
#include "tst_orderbook.moc"
