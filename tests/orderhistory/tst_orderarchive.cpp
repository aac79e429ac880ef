#include "../orders/OrderFixture.h"
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/OrderArchive.h"
#include "data/SchemaSql.h"
#include "demodata/DemoDataRun.h"
#include "orderhistory/StoredOrder.h"
#include "orders/OrderEntry.h"

#include <QTest>

#include <array>
#include <chrono>
#include <latch>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;
using TestSupport::snapshot;
using namespace OrderFixture;

namespace {

struct Shop
{
    QList<qint32> customers; // Abel, Özdemir
    QList<qint32> articles; // threeArticles()
};

// Order 1: Abel, two lines, 1 March 2024; order 2: Özdemir, 10 May 2024; order 3: Abel,
// 1 January 2023. Stored in another order than by number, so the reading order shows.
Shop fillShop(Connection &cn)
{
    Shop shop { addCustomers(cn, { u"Abel"_s, u"Özdemir"_s }), addArticles(cn, threeArticles()) };
    addOrderLines(cn, { { shop.customers.at(0), shop.articles.at(0), 3, 4 } },
        DateValue::fromYmd(2023, 1, 1));
    addOrderLines(cn,
        { { shop.customers.at(0), shop.articles.at(1), 1, 2 },
            { shop.customers.at(0), shop.articles.at(0), 1, 3 } },
        DateValue::fromYmd(2024, 3, 1));
    addOrderLines(cn, { { shop.customers.at(1), shop.articles.at(2), 2, 1 } },
        DateValue::fromYmd(2024, 5, 10));
    return shop;
}

QStringList numbers(const QList<ArchivedLine> &lines)
{
    QStringList result;
    for (const ArchivedLine &line : lines)
        result << u"%1:%2"_s.arg(line.bestellungsNr).arg(line.artikelnummer);
    return result;
}

} // namespace

class tst_OrderArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void readsLinesBack_data() { TestSupport::addEngineRows(); }
    void readsLinesBack();
    void cancelDeletesTheOrder_data() { TestSupport::addEngineRows(); }
    void cancelDeletesTheOrder();
    void cancelRefusedWhenChanged_data();
    void cancelRefusedWhenChanged();
    void twoCancelsOneWins_data() { TestSupport::addEngineRows(); }
    void twoCancelsOneWins();
    void pricesKeptWithTheLine_data() { TestSupport::addEngineRows(); }
    void pricesKeptWithTheLine();
    void upgradeOfTodaysFile_data() { TestSupport::addEngineRows(); }
    void upgradeOfTodaysFile();
    void linesOfAnotherProgram_data() { TestSupport::addEngineRows(); }
    void linesOfAnotherProgram();
    void refusedPriceColumns_data();
    void refusedPriceColumns();
    void demoDataKeepsTheArticlesPrices_data() { TestSupport::addEngineRows(); }
    void demoDataKeepsTheArticlesPrices();
};

void tst_OrderArchive::readsLinesBack()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    OrderArchive archive(cn);

    const QList<ArchivedLine> abel = archive.linesOfCustomer(shop.customers.at(0));
    QCOMPARE(numbers(abel), QStringList({ u"1:B-2002"_s, u"1:A-1001"_s, u"3:A-1001"_s }));
    const ArchivedLine &first = abel.at(0);
    QCOMPARE(first.bestellDatum, QDate(2024, 3, 1));
    QCOMPARE(first.idKunde, shop.customers.at(0));
    QCOMPARE(first.nachname, u"Abel"_s);
    QCOMPARE(first.vorname, u"Vera"_s);
    QCOMPARE(first.stueck, 2);
    QCOMPARE(first.idArtikel, shop.articles.at(1));
    QCOMPARE(first.artikelname, u"Wasserkocher"_s);
    QCOMPARE(first.kategorie, u"Haushalt"_s);
    QCOMPARE(first.nettoPreis, euro(1234.5));
    QCOMPARE(first.mwst, std::optional<qint16>(19));

    QCOMPARE(numbers(archive.linesBetween(QDate(2024, 1, 1), QDate(2024, 12, 31))),
        QStringList({ u"1:B-2002"_s, u"1:A-1001"_s, u"2:C-3003"_s }));
    // Both days belong to the period.
    QCOMPARE(numbers(archive.linesBetween(QDate(2024, 3, 1), QDate(2024, 5, 10))),
        QStringList({ u"1:B-2002"_s, u"1:A-1001"_s, u"2:C-3003"_s }));
    QCOMPARE(numbers(archive.linesBetween(QDate(2024, 3, 2), QDate(2024, 5, 9))), QStringList());
    QCOMPARE(numbers(archive.linesOfOrder(2)), QStringList({ u"2:C-3003"_s }));
    QCOMPARE(archive.linesOfOrder(2).constFirst().ort, QString());
    QCOMPARE(archive.linesOfCustomer(shop.customers.at(1) + 100).size(), 0);
}

void tst_OrderArchive::cancelDeletesTheOrder()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    fillShop(cn);
    OrderArchive archive(cn);
    QCOMPARE(archive.cancel(1, archive.linesOfOrder(1)), OrderArchive::CancelOutcome::Cancelled);
    QStringList left;
    for (const QString &row : snapshot(cn, Table::Bestellungen))
        left << row.section(u'|', 3, 3);
    QCOMPARE(left, QStringList({ u"3"_s, u"2"_s }));
    // Nothing left to cancel: the second try finds it changed.
    QCOMPARE(archive.cancel(1, {}), OrderArchive::CancelOutcome::ChangedElsewhere);
}

void tst_OrderArchive::cancelRefusedWhenChanged_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("change");
    for (Engine engine : TestSupport::engines()) {
        for (const char *change : { "line added", "quantity changed", "cancelled elsewhere" })
            TestSupport::newRow(engine, change) << QString::fromLatin1(change);
    }
}

// What the user saw is no longer what is stored: nothing is deleted.
void tst_OrderArchive::cancelRefusedWhenChanged()
{
    QFETCH(Engine, engine);
    QFETCH(QString, change);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    OrderArchive archive(cn);
    const QList<ArchivedLine> shown = archive.linesOfOrder(1);
    if (change == u"line added"_s)
        addOrderLines(cn, { { shop.customers.at(0), shop.articles.at(2), 1, 1 } });
    else if (change == u"quantity changed"_s)
        TestSupport::rawExec(setting,
            { uR"(UPDATE "Bestellungen" SET "Stück" = 9 WHERE "IDBestellungen" = %1)"_s.arg(
                shown.constFirst().idBestellungen) });
    else
        QCOMPARE(archive.cancel(1, shown), OrderArchive::CancelOutcome::Cancelled);
    const QStringList before = snapshot(cn, Table::Bestellungen);
    QCOMPARE(archive.cancel(1, shown), OrderArchive::CancelOutcome::ChangedElsewhere);
    QCOMPARE(snapshot(cn, Table::Bestellungen), before);
}

// Two clients cancel the same order at the same moment, each waiting a little between its
// check and its delete: exactly one succeeds, the other is told the order changed.
void tst_OrderArchive::twoCancelsOneWins()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<ArchivedLine> shown;
    {
        Connection cn(setting);
        fillShop(cn);
        shown = OrderArchive(cn).linesOfOrder(1);
    }
    std::array<std::optional<OrderArchive::CancelOutcome>, 2> outcomes;
    std::array<QString, 2> errors;
    std::latch ready(2);
    const auto client = [&](std::size_t slot) {
        try {
            Connection cn(setting);
            ready.arrive_and_wait();
            outcomes[slot] = OrderArchive(cn).cancel(
                1, shown, [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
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
    QList<OrderArchive::CancelOutcome> seen { *outcomes[0], *outcomes[1] };
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen,
        QList<OrderArchive::CancelOutcome>({ OrderArchive::CancelOutcome::Cancelled,
            OrderArchive::CancelOutcome::ChangedElsewhere }));
    Connection cn(setting);
    QCOMPARE(numbers(OrderArchive(cn).linesBetween(QDate(2000, 1, 1), QDate(2030, 1, 1))),
        QStringList({ u"2:C-3003"_s, u"3:A-1001"_s }));
}

namespace {

const SchemaSql &schemaOf(Engine engine)
{
    return SchemaSql::of(
        engine == Engine::SQLite ? SqlDialect::Kind::SQLite : SqlDialect::Kind::PostgreSQL);
}

// A database of today's program brought back to the shape of schema 4: without the prices
// of the lines and the index of the dates.
QStringList backToVersionFour(Engine engine)
{
    return QStringList { uR"(DROP INDEX "Bestellungen_bestellDatum")"_s,
        uR"(ALTER TABLE "Bestellungen" DROP COLUMN "Einzelpreis")"_s,
        uR"(ALTER TABLE "Bestellungen" DROP COLUMN "MwstSatz")"_s }
    + schemaOf(engine).writeVersion(4, false);
}

} // namespace

// The article's price changes after the order: the order keeps what it cost.
void tst_OrderArchive::pricesKeptWithTheLine()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    QVERIFY(cn.hasOrderLinePrices());
    const qint32 customer = addCustomers(cn, { u"Abel"_s }).constFirst();
    addArticles(cn, threeArticles());
    const QList<ArticleRow> articles = OrderBook(cn).articles();
    OrderDraft draft;
    QCOMPARE(draft.add(articles.at(0), 3), std::nullopt);
    QCOMPARE(draft.add(articles.at(1), 1), std::nullopt);
    QCOMPARE(OrderEntry::store(cn, customer, u"5"_s, u"24.12.2024"_s, draft).outcome,
        OrderEntry::Outcome::Stored);
    TestSupport::rawExec(
        setting, { uR"(UPDATE "Artikel" SET "NettoPreis" = 2 * "NettoPreis", "Mwst" = 19)"_s });

    const QList<ArchivedLine> lines = OrderArchive(cn).linesOfOrder(5);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).einzelpreis, euro(7.9));
    QCOMPARE(lines.at(0).mwstSatz, std::optional<qint16>(7));
    QCOMPARE(lines.at(0).nettoPreis, euro(15.8));
    const StoredOrder order = StoredOrder::fromLines(lines).constFirst();
    QVERIFY(!order.priceFromArticle);
    QCOMPARE(order.sums.brutto, draft.sums().brutto);
}

void tst_OrderArchive::upgradeOfTodaysFile()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    {
        Connection cn(setting);
        fillShop(cn);
    }
    KUNDORA_TRY(TestSupport::rawExec(setting, backToVersionFour(engine)));
    QCOMPARE(TestSupport::storedVersion(engine, setting), 4);
    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QVERIFY(status.orderLinePrices);
    QCOMPARE(TestSupport::storedVersion(engine, setting), Schema::Version);
    Connection cn(setting);
    // The columns the program always had keep their rows exactly.
    const QStringList lines = snapshot(cn, Table::Bestellungen);
    QCOMPARE(lines.size(), 4);
    const QList<ArchivedLine> read = OrderArchive(cn).linesOfOrder(1);
    QCOMPARE(read.constFirst().einzelpreis, std::nullopt);
    QCOMPARE(read.constFirst().mwstSatz, std::nullopt);
    QVERIFY(StoredOrder::fromLines(read).constFirst().priceFromArticle);
    QCOMPARE(StoredOrder::fromLines(read).constFirst().sums.netto, euro(2492.7));
    // Opening it again changes nothing.
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    QCOMPARE(snapshot(cn, Table::Bestellungen), lines);
}

// A line that another program writes names none of the new columns: it stays valid and is
// priced from the article.
void tst_OrderArchive::linesOfAnotherProgram()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const Shop shop = fillShop(cn);
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { uR"(INSERT INTO "Bestellungen" ("IDKunde", "IDArtikel", "BestellungsNr", "bestellDatum", "Stück") VALUES (%1, %2, 8, '2024-06-01', 2))"_s
                .arg(shop.customers.at(0))
                .arg(shop.articles.at(1)) }));
    const StoredOrder order = StoredOrder::fromLines(OrderArchive(cn).linesOfOrder(8)).constFirst();
    QVERIFY(order.priceFromArticle);
    QCOMPARE(order.sums.netto, euro(2469));
    QCOMPARE(order.sums.brutto, euro(2938.11));
}

void tst_OrderArchive::refusedPriceColumns_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QStringList>("columns"); // of Bestellungen beyond the program's others
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("problem");
    for (Engine engine : TestSupport::engines()) {
        const SchemaSql &sql = schemaOf(engine);
        const QString rate = sql.declaredType(Schema::orderLinePrices().at(1));
        TestSupport::newRow(engine, "price as text") << QStringList { uR"("Einzelpreis" TEXT)"_s,
            uR"("MwstSatz" )"_s + rate } << 5 << u"Die Spalte „Einzelpreis“ hat den Typ"_s;
        TestSupport::newRow(engine, "schema 5 without rate") << QStringList {
            uR"("Einzelpreis" )"_s + sql.declaredType(Schema::orderLinePrices().at(0))
        } << 5 << u"Die Spalte „MwstSatz“ fehlt."_s;
        TestSupport::newRow(engine, "schema 4 with a wrong rate")
            << QStringList { uR"("MwstSatz" TEXT)"_s } << 4
            << u"Die Spalte „MwstSatz“ hat den Typ"_s;
    }
}

void tst_OrderArchive::refusedPriceColumns()
{
    QFETCH(Engine, engine);
    QFETCH(QStringList, columns);
    QFETCH(int, version);
    QFETCH(QString, problem);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QStringList statements = backToVersionFour(engine);
    for (const QString &column : std::as_const(columns))
        statements << uR"(ALTER TABLE "Bestellungen" ADD COLUMN )"_s + column;
    statements << schemaOf(engine).writeVersion(version, false);
    KUNDORA_TRY(TestSupport::rawExec(setting, statements));
    QString message;
    try {
        Connection::prepareDatabase(setting);
    } catch (const KundoraError &error) {
        message = error.message();
    }
    QVERIFY2(message.contains(problem), qPrintable(message));
    QVERIFY(message.endsWith(u"An der Datenbank wurde nichts geändert."_s));
    QCOMPARE(TestSupport::storedVersion(engine, setting), version);
}

void tst_OrderArchive::demoDataKeepsTheArticlesPrices()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    DemoDataRun::Counts counts;
    counts.kundendaten = 20;
    counts.artikeldaten = 15;
    counts.bestellungenProMonat = 6;
    counts.testdatenMonate = 3;
    counts.artikelProBestellung = 4;
    QCOMPARE(DemoDataRun::run(cn, counts), DemoDataRun::Outcome::Done);
    const QList<QStringList> rows = TestSupport::rawExec(setting,
        { uR"(SELECT COUNT(*), SUM(CASE WHEN b."Einzelpreis" = a."NettoPreis" AND b."MwstSatz" = a."Mwst" THEN 1 ELSE 0 END) FROM "Bestellungen" b JOIN "Artikel" a ON a."IDArtikel" = b."IDArtikel")"_s });
    QVERIFY(rows.constFirst().value(0).toInt() > 0);
    QCOMPARE(rows.constFirst().value(1), rows.constFirst().value(0));
}

QTEST_GUILESS_MAIN(tst_OrderArchive)
#include "tst_orderarchive.moc"
