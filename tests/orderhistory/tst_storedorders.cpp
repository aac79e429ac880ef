/*
 * Checks how archived order lines are grouped into StoredOrder objects and how the list, filter
 * and position models present them. threeOrders() supplies the same six lines to the tests,
 * StoredOrder::fromLines() turns them into three orders, and these go through setOrders() or
 * setOrder() into a model whose cells column() reads back as text. The expected texts use decimal
 * commas, so the German default locale set in initTestCase() has to be in force before a model
 * formats a number.
 */
#include "ArchivedLines.h"
#include "TestSupport.h"

#include "orderhistory/OrderListModel.h"
#include "orderhistory/OrderPositionsModel.h"
#include "orderhistory/StoredOrder.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using ArchivedLines::line;

namespace {

// Three orders whose number, date, customer, count and sums each order differently.
QList<ArchivedLine> threeOrders()
{
    // The arguments after the article number are unit price, quantity, tax rate, whether the line
    // keeps a price of its own, and order number. Lines sharing the last value form one order,
    // here 3, 5 and 9.
    ArchivedLine a1 = line(1, u"A-1"_s, "10.00", 1, 19, true, 3);
    ArchivedLine b1 = line(2, u"B-1"_s, "1.50", 1, 7, false, 5);
    ArchivedLine b2 = line(3, u"B-2"_s, "0.03", 2, 19, true, 5);
    ArchivedLine c1 = line(4, u"C-1"_s, "2.00", 3, 7, true, 9);
    ArchivedLine c2 = line(5, u"C-2"_s, "0", 1, 19, true, 9); // free: counts, adds nothing
    ArchivedLine c3 = line(6, u"C-3"_s, "0", 1, 19, true, 9);
    a1.bestellDatum = QDate(2024, 5, 1);
    b1.bestellDatum = b2.bestellDatum = QDate(2024, 7, 1);
    c1.bestellDatum = c2.bestellDatum = c3.bestellDatum = QDate(2024, 6, 1);
    a1.nachname = u"Zander"_s;
    b1.nachname = b2.nachname = u"Mahler"_s;
    c1.nachname = c2.nachname = c3.nachname = u"Abel"_s;
    return { a1, b1, b2, c1, c2, c3 };
}

// Reads the display text of one column from top to bottom, in the order the given model presents
// its rows. Passing the filter model therefore shows the effect of sorting and filtering on the
// source rows.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

} // namespace

class tst_StoredOrders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests and changes what a default-constructed QLocale yields in this
    // process.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void grouping();
    void sorting_data();
    void sorting();
    void filter_data();
    void filter();
    void positions();
};

void tst_StoredOrders::grouping()
{
    const QList<StoredOrder> orders = StoredOrder::fromLines(threeOrders());
    QCOMPARE(orders.size(), 3);
    // Newest first.
    QCOMPARE(orders.at(0).bestellungsNr, qint16(5));
    QCOMPARE(orders.at(1).bestellungsNr, qint16(9));
    QCOMPARE(orders.at(2).bestellungsNr, qint16(3));
    const StoredOrder &five = orders.at(0);
    QCOMPARE(five.lines.size(), 2);
    QCOMPARE(five.kunde(), u"Mahler, Vera"_s);
    // Line B-1 keeps no price: the article's 1,50 at 7 % stands in, and the order says so.
    QVERIFY(five.priceFromArticle);
    QVERIFY(!orders.at(1).priceFromArticle);
    // Net is 1,50 plus two times 0,03. Tax is rounded for each rate: 7 % of 1,50 is 0,105 and
    // becomes 0,11, 19 % of 0,06 is 0,0114 and becomes 0,01. Gross adds the rounded parts: 1,56 +
    // 0,11 + 0,01 = 1,68.
    QCOMPARE(five.sums.netto.toString(), u"1,56"_s);
    QCOMPARE(five.sums.steuerFor(7).toString(), u"0,11"_s);
    QCOMPARE(five.sums.steuerFor(19).toString(), u"0,01"_s);
    QCOMPARE(five.sums.brutto.toString(), u"1,68"_s);
    // A stored price wins over the article's current one.
    QCOMPARE(orders.at(2).sums.netto.toString(), u"10,00"_s);
}

void tst_StoredOrders::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("numbers");

    QTest::newRow("number") << int(OrderListModel::Nummer) << Qt::AscendingOrder
                            << QStringList { u"3"_s, u"5"_s, u"9"_s };
    QTest::newRow("date, newest first") << int(OrderListModel::Datum) << Qt::DescendingOrder
                                        << QStringList { u"5"_s, u"9"_s, u"3"_s };
    QTest::newRow("customer") << int(OrderListModel::Kunde) << Qt::AscendingOrder
                              << QStringList { u"9"_s, u"5"_s, u"3"_s };
    QTest::newRow("lines") << int(OrderListModel::Positionen) << Qt::DescendingOrder
                           << QStringList { u"9"_s, u"5"_s, u"3"_s };
    // Net 10,00, 1,56 and 6,00: by amount, not by text.
    QTest::newRow("net") << int(OrderListModel::Netto) << Qt::AscendingOrder
                         << QStringList { u"5"_s, u"9"_s, u"3"_s };
    // The taxes are 1,90 for order 3, 0,42 for order 9 and 0,12 for order 5.
    QTest::newRow("tax") << int(OrderListModel::Mwst) << Qt::DescendingOrder
                         << QStringList { u"3"_s, u"9"_s, u"5"_s };
    // The gross sums are 11,90, 6,42 and 1,68. Compared character by character, 6,42 would come
    // before 11,90 in descending order.
    QTest::newRow("gross") << int(OrderListModel::Brutto) << Qt::DescendingOrder
                           << QStringList { u"3"_s, u"9"_s, u"5"_s };
}

void tst_StoredOrders::sorting()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, numbers);

    OrderListModel orders;
    OrderFilterModel filter;
    filter.setSourceModel(&orders);
    // Both testers are attached while the models are still empty, so they also watch the signals
    // sent when the orders arrive and when the filter sorts them.
    QAbstractItemModelTester tester(
        &orders, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester filterTester(
        &filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    orders.setOrders(StoredOrder::fromLines(threeOrders()));
    filter.sort(column, order);
    // The scope operator is needed because the fetched variable column hides the helper function
    // of that name.
    QCOMPARE(::column(filter, OrderListModel::Nummer), numbers);
}

void tst_StoredOrders::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");

    QTest::newRow("none") << QString() << QStringList { u"5"_s, u"9"_s, u"3"_s };
    QTest::newRow("number") << u"9"_s << QStringList { u"9"_s };
    QTest::newRow("name, any case") << u"  mahl "_s << QStringList { u"5"_s };
    QTest::newRow("first name") << u"vera"_s << QStringList { u"5"_s, u"9"_s, u"3"_s };
    QTest::newRow("nothing") << u"Xaver"_s << QStringList();
}

void tst_StoredOrders::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);

    OrderListModel orders;
    OrderFilterModel filter;
    filter.setSourceModel(&orders);
    QAbstractItemModelTester tester(
        &filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    orders.setOrders(StoredOrder::fromLines(threeOrders()));
    filter.setFilterText(text);
    QCOMPARE(column(filter, OrderListModel::Nummer), numbers);
    // The filter hides rows in its own view and leaves the source model with its three orders.
    QCOMPARE(orders.rowCount(), 3);
}

void tst_StoredOrders::positions()
{
    // Takes a copy, because the list returned by fromLines() is a temporary that is gone after
    // this statement. The first entry is order 5, the newest.
    const StoredOrder five = StoredOrder::fromLines(threeOrders()).constFirst();
    OrderPositionsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setOrder(five);
    QCOMPARE(column(model, OrderPositionsModel::Pos), QStringList({ u"1"_s, u"2"_s }));
    QCOMPARE(
        column(model, OrderPositionsModel::Artikelnummer), QStringList({ u"B-1"_s, u"B-2"_s }));
    QCOMPARE(
        column(model, OrderPositionsModel::Einzelpreis), QStringList({ u"1,50"_s, u"0,03"_s }));
    QCOMPARE(column(model, OrderPositionsModel::Mwst), QStringList({ u"7 %"_s, u"19 %"_s }));
    QCOMPARE(column(model, OrderPositionsModel::Netto), QStringList({ u"1,50"_s, u"0,06"_s }));
    const QModelIndex fromArticle = model.index(0, OrderPositionsModel::Einzelpreis);
    // The mark belongs to one cell: B-1 takes its price from the article, so its price cell
    // carries it, while the price of B-2 and the name of B-1 do not.
    QVERIFY(fromArticle.data(OrderPositionsModel::FromArticleRole).toBool());
    QCOMPARE(
        fromArticle.data(Qt::ToolTipRole).toString(), u"Preis aus dem aktuellen Artikelstamm"_s);
    QVERIFY(!model.index(1, OrderPositionsModel::Einzelpreis)
                 .data(OrderPositionsModel::FromArticleRole)
                 .toBool());
    QVERIFY(!model.index(0, OrderPositionsModel::Name)
                 .data(OrderPositionsModel::FromArticleRole)
                 .toBool());
}

// The models need no window, so the test runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(tst_StoredOrders)
#include "tst_storedorders.moc"
