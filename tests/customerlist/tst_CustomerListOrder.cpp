/*
 * Checks how CustomerListModel behaves once it is handed an explicit list of customer keys as its
 * row order. Each test fills a fresh database per engine, loads the model, calls showInOrder and
 * compares the keys read back row by row with the expected ones. The load has to come first,
 * because a later load ends the given order. Between them the tests cover paging, missing keys,
 * what ends the order and how a filter acts on it.
 */
#include "CustomerFixture.h"
#include "TestSupport.h"

#include "customerlist/CustomerListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// Reads from the first row to the last, so a long list is also read across its page boundaries. A
// row without a customer counts as 0.
QList<qint32> shownKeys(const CustomerListModel &model)
{
    QList<qint32> keys;
    for (int row = 0; row < model.rowCount(); ++row)
        keys.append(model.data(model.index(row, 0), CustomerListModel::IdRole).toInt());
    return keys;
}

// Both ends are included: range(1, 3) gives 1, 2, 3. A first above last gives an empty list.
QList<qint32> range(qint32 first, qint32 last)
{
    QList<qint32> keys;
    for (qint32 key = first; key <= last; ++key)
        keys.append(key);
    return keys;
}

// The list is taken by value, so the caller's own list keeps its order.
QList<qint32> reversed(QList<qint32> keys)
{
    std::reverse(keys.begin(), keys.end());
    return keys;
}

enum class Then { Nothing, SortBySameColumn, SortByOtherColumn, Load, Close };

} // namespace

// Lets the enum travel through a test data column. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Then)

// The list in an order given from outside, as the sort commands of the main window hand it in.
class tst_CustomerListOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheGivenOrder_data();
    void showsTheGivenOrder();
    void orderLastsUntilColumnSortOrLoad_data();
    void orderLastsUntilColumnSortOrLoad();
    void filterNarrowsTheOrder_data();
    void filterNarrowsTheOrder();
};

void tst_CustomerListOrder::showsTheGivenOrder_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("customers");
    QTest::addColumn<QList<qint32>>("order");
    QTest::addColumn<QList<qint32>>("shown");
    // Taken from the model, so that 2 * page + 10 stays two full pages and ten rows more if the
    // page size changes.
    const qint32 page = CustomerListModel::PageSize;
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "reversed")
            << 5 << QList<qint32> { 5, 4, 3, 2, 1 } << QList<qint32> { 5, 4, 3, 2, 1 };
        // An empty order is still an order: no rows are shown although five customers exist.
        TestSupport::newRow(engine, "empty order") << 5 << QList<qint32> {} << QList<qint32> {};
        // Each page holds the keys of its own stretch of the order, not the rows by key.
        TestSupport::newRow(engine, "reversed over three pages") << 2 * page
                + 10 << reversed(range(1, 2 * page + 10)) << reversed(range(1, 2 * page + 10));
        // A customer gone since the order was made leaves an empty row in its place, so every
        // other row stays at the position of its key.
        TestSupport::newRow(engine, "key without a row")
            << 3 << QList<qint32> { 3, 99, 1 } << QList<qint32> { 3, 0, 1 };
    }
}

void tst_CustomerListOrder::showsTheGivenOrder()
{
    QFETCH(Engine, engine);
    QFETCH(int, customers);
    QFETCH(QList<qint32>, order);
    QFETCH(QList<qint32>, shown);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(customers)));
    CustomerListModel model;
    // Attached before the load, so that it watches every change of the model and reports an
    // inconsistency as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    model.showInOrder(order);
    QVERIFY(model.hasExplicitOrder());
    QCOMPARE(model.rowCount(), order.size());
    QCOMPARE(shownKeys(model).mid(0, shown.size()), shown);
    // The whole row belongs to the key.
    const auto first = model.customerAt(0);
    QCOMPARE(first.has_value(), !shown.isEmpty());
    // Names count from 0 and keys from 1: with key 5 in front, the first row must read "Kunde
    // 0004".
    if (first)
        QCOMPARE(model.data(model.index(0, CustomerListModel::Name)).toString(),
            u"Kunde %1"_s.arg(shown.front() - 1, 4, 10, QLatin1Char('0')));
}

void tst_CustomerListOrder::orderLastsUntilColumnSortOrLoad_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<Then>("then");
    QTest::addColumn<QList<qint32>>("shown");
    for (Engine engine : TestSupport::engines()) {
        // This order matches neither the names ascending nor the first names descending, so an
        // order that wrongly survives shows in the other cases.
        TestSupport::newRow(engine, "nothing") << Then::Nothing << QList<qint32> { 2, 4, 1, 3 };
        // The list was sorted by name before: the same header click still ends the order.
        TestSupport::newRow(engine, "sort by the same column")
            << Then::SortBySameColumn << QList<qint32> { 1, 2, 3, 4 };
        TestSupport::newRow(engine, "sort by another column")
            << Then::SortByOtherColumn << QList<qint32> { 4, 3, 2, 1 };
        TestSupport::newRow(engine, "load") << Then::Load << QList<qint32> { 1, 2, 3, 4 };
        TestSupport::newRow(engine, "close") << Then::Close << QList<qint32> {};
    }
}

void tst_CustomerListOrder::orderLastsUntilColumnSortOrLoad()
{
    QFETCH(Engine, engine);
    QFETCH(Then, then);
    QFETCH(QList<qint32>, shown);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(4)));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    model.showInOrder({ 2, 4, 1, 3 });
    switch (then) {
    case Then::Nothing:
        break;
    case Then::SortBySameColumn:
        model.sort(CustomerListModel::Name, Qt::AscendingOrder);
        break;
    case Then::SortByOtherColumn:
        // First names "Nr. 0" … "Nr. 3", descending.
        model.sort(CustomerListModel::Vorname, Qt::DescendingOrder);
        break;
    case Then::Load:
        model.load(setting);
        break;
    case Then::Close:
        model.close();
        break;
    }
    QCOMPARE(model.hasExplicitOrder(), then == Then::Nothing);
    QCOMPARE(shownKeys(model), shown);
}

void tst_CustomerListOrder::filterNarrowsTheOrder_data()
{
    TestSupport::addEngineRows();
}

void tst_CustomerListOrder::filterNarrowsTheOrder()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // The keys follow the order of insertion: Müller 1, Schulz 2, Weber 3, Abel 4.
    KUNDORA_TRY(addCustomers(setting,
        { customer(u"Müller"_s, u"Jörg"_s, u"Köln"_s), customer(u"Schulz"_s, u"Ida"_s, u"Ulm"_s),
            customer(u"Weber"_s, u"Tom"_s, u"Müllheim"_s),
            customer(u"Abel"_s, u"Eva"_s, u"Kiel"_s) }));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    model.showInOrder({ 3, 2, 4, 1 });
    // Finds key 1 by surname and key 3 by its town Müllheim, whatever the case. By name Müller
    // would come before Weber; 3 before 1 shows that the given order holds.
    model.setFilter(u"müll"_s);
    QCOMPARE(shownKeys(model), (QList<qint32> { 3, 1 }));
    // The total still counts all customers, not just those found.
    QCOMPARE(model.totalCount(), 4);
    model.setFilter(u"nirgends"_s);
    QCOMPARE(model.rowCount(), 0);
    // Even after a filter that found nothing, clearing it brings back the full given order.
    model.setFilter(QString());
    QCOMPARE(shownKeys(model), (QList<qint32> { 3, 2, 4, 1 }));
    QVERIFY(model.hasExplicitOrder());
}

QTEST_GUILESS_MAIN(tst_CustomerListOrder)
#include "tst_CustomerListOrder.moc"
