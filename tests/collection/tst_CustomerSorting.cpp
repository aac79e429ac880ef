/*
 * Sorts customers out of a real database and checks what comes back, once for each engine that
 * TestSupport names. A data function supplies the engine, the test creates a fresh database for
 * it, inserts rows and calls sortCustomers, which fills a SortableCollection and returns an
 * outcome. The checks then hold the outcome's flag, number of customers and keys against the
 * collection's own content. Rows must be inserted before the sort, since keys are expected to
 * count from 1 in the order of insertion.
 */
#include "CustomerFixture.h"
#include "TestSupport.h"

#include "collection/CustomerSorting.h"
#include "data/BulkLoadSql.h"

#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using CustomerSorting::By;
using TestSupport::Engine;

// QTest keeps the values of a data column by meta type, so the enum has to be known there before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(By)

namespace {

CustomerRow person(const QString &nachname, std::optional<DateValue> geburtsdatum)
{
    // First name and town are derived from the last name, so rows with different names differ in
    // these texts too.
    CustomerRow row = customer(nachname, u"Vorname "_s + nachname, u"Ort "_s + nachname);
    row.geburtsdatum = geburtsdatum;
    return row;
}

// Keys 1 to 5 in the order of insertion; name order, date order and key order all differ,
// and the date order is not the order of the dates' texts (day first).
QList<CustomerRow> fixture()
{
    // By date the keys run 3 (none), 5 (1975), 2 and 4 (both 2 January 1980), 1 (1990). Sorted as
    // day-first text, Meier's 01.12.1990 would wrongly come ahead of 02.01.1980.
    return {
        person(u"Meier"_s, DateValue::fromYmd(1990, 12, 1)),
        person(u"adler"_s, DateValue::fromYmd(1980, 1, 2)),
        person(u"Zorn"_s, std::nullopt),
        person(u"Özdemir"_s, DateValue::fromYmd(1980, 1, 2)),
        person(u"Bauer"_s, DateValue::fromYmd(1975, 6, 15)),
    };
}

} // namespace

// Qt Test runs the private slots as tests and calls the slot of the same name with _data first to
// get its rows.
class tst_CustomerSorting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsAllCustomers_data();
    void sortsAllCustomers();
    void entriesCarryTheWholeCustomer_data();
    void entriesCarryTheWholeCustomer();
    void eachRunStartsAfresh_data();
    void eachRunStartsAfresh();
    void tooManyCustomersChangeNothing_data();
    void tooManyCustomersChangeNothing();
};

void tst_CustomerSorting::sortsAllCustomers_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<By>("by");
    QTest::addColumn<QList<qint32>>("keys");
    for (Engine engine : TestSupport::engines()) {
        // Capitals before small letters, Ö after Z.
        TestSupport::newRow(engine, "by name") << By::Name << QList<qint32> { 5, 1, 3, 2, 4 };
        // No date first, then by the date itself; the two equal dates stay in key order.
        TestSupport::newRow(engine, "by date") << By::Date << QList<qint32> { 3, 5, 2, 4, 1 };
    }
}

void tst_CustomerSorting::sortsAllCustomers()
{
    QFETCH(Engine, engine);
    QFETCH(By, by);
    QFETCH(QList<qint32>, keys);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, fixture()));
    SortableCollection collection;
    CustomerSorting::Outcome outcome;
    KUNDORA_TRY(outcome = CustomerSorting::sortCustomers(collection, setting, by));
    QVERIFY(outcome.sorted);
    QCOMPARE(outcome.customers, 5);
    QCOMPARE(outcome.keys, keys);
    QCOMPARE(collection.count(), qint16(5));
    // Positions in the collection count from 1 but the list of keys from 0, hence p - 1.
    for (qint16 p = 1; p <= 5; ++p)
        QCOMPARE(collection.GetAt(InProgram(), p).IDKunde, keys.at(p - 1));
}

void tst_CustomerSorting::entriesCarryTheWholeCustomer_data()
{
    TestSupport::addEngineRows();
}

void tst_CustomerSorting::entriesCarryTheWholeCustomer()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    CustomerRow row { 0, u"Weiß"_s, u"Jürgen"_s, u"Hauptstraße 5"_s, u"01067"_s, u"Dresden"_s,
        DateValue::fromYmd(1961, 8, 13), u"0351 12345"_s };
    // Only the name is given, to show that empty texts and a missing date get through. Ö (U+00D6)
    // sorts after W (U+0057), so this row lands at position 2.
    CustomerRow noDate { 0, u"Öz"_s, QString(), QString(), QString(), QString(), std::nullopt,
        QString() };
    KUNDORA_TRY(addCustomers(setting, { row, noDate }));
    SortableCollection collection;
    KUNDORA_TRY(CustomerSorting::sortCustomers(collection, setting, By::Name));
    // AddressEntry takes the first name before the last name, the other way round from
    // CustomerRow. The key is 1 although the row was handed over with 0.
    AddressEntry expected { 1, u"Jürgen"_s, u"Weiß"_s, u"Hauptstraße 5"_s, u"01067"_s, u"Dresden"_s,
        DateValue::fromYmd(1961, 8, 13), u"0351 12345"_s };
    QCOMPARE(collection.GetAt(InProgram(), 1), expected);
    const AddressEntry second = collection.GetAt(InProgram(), 2);
    QCOMPARE(second.IDKunde, 2);
    QCOMPARE(second.Name, u"Öz"_s);
    QVERIFY(!second.Date);
}

void tst_CustomerSorting::eachRunStartsAfresh_data()
{
    TestSupport::addEngineRows();
}

void tst_CustomerSorting::eachRunStartsAfresh()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(20)));
    SortableCollection collection;
    KUNDORA_TRY(CustomerSorting::sortCustomers(collection, setting, By::Name));
    QCOMPARE(collection.count(), qint16(20));

    // A customer added meanwhile is in the next run, and nobody twice.
    KUNDORA_TRY(addCustomers(setting, { customer(u"Aaron"_s) }));
    CustomerSorting::Outcome outcome;
    KUNDORA_TRY(outcome = CustomerSorting::sortCustomers(collection, setting, By::Date));
    // Had the second run added to the first, the count would be 20 + 21 = 41.
    QCOMPARE(collection.count(), qint16(21));
    QCOMPARE(outcome.keys.size(), 21);
    // A set drops duplicates, so 21 members prove 21 different keys.
    QCOMPARE(QSet<qint32>(outcome.keys.cbegin(), outcome.keys.cend()).size(), 21);
    KUNDORA_TRY(outcome = CustomerSorting::sortCustomers(collection, setting, By::Name));
    QCOMPARE(outcome.keys.front(), 21);

    // An empty table empties the collection.
    {
        // The block ends the connection's lifetime before the next sort starts.
        Connection connection(setting);
        connection.execute(Statement::DeleteCustomers);
    }
    KUNDORA_TRY(outcome = CustomerSorting::sortCustomers(collection, setting, By::Name));
    QVERIFY(outcome.sorted);
    QCOMPARE(collection.count(), qint16(0));
    QVERIFY(outcome.keys.isEmpty());
}

void tst_CustomerSorting::tooManyCustomersChangeNothing_data()
{
    TestSupport::addEngineRows();
}

void tst_CustomerSorting::tooManyCustomersChangeNothing()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(SortableCollection::MaxEntries)));
    SortableCollection collection;
    CustomerSorting::Outcome outcome;
    // As many as fit: all of them are sorted.
    KUNDORA_TRY(outcome = CustomerSorting::sortCustomers(collection, setting, By::Date));
    QVERIFY(outcome.sorted);
    QCOMPARE(collection.count(), SortableCollection::MaxEntries);

    KUNDORA_TRY(addCustomers(setting, numberedCustomers(2)));
    // Holds one entry with a key and name of its own, so a refused run that cleared or refilled
    // the collection would show.
    SortableCollection earlier;
    earlier.Add(InProgram(), AddressEntry { 7, u"Vera"_s, u"Alt"_s, {}, {}, {}, std::nullopt, {} });
    KUNDORA_TRY(outcome = CustomerSorting::sortCustomers(earlier, setting, By::Name));
    QVERIFY(!outcome.sorted);
    // The outcome still reports how many customers there are, 16384 + 2 = 16386, though none were
    // sorted.
    QCOMPARE(outcome.customers, SortableCollection::MaxEntries + 2);
    QVERIFY(outcome.keys.isEmpty());
    QCOMPARE(earlier.count(), qint16(1));
    QCOMPARE(earlier.GetAt(InProgram(), 1).Name, u"Alt"_s);
}

QTEST_GUILESS_MAIN(tst_CustomerSorting)
#include "tst_CustomerSorting.moc"
