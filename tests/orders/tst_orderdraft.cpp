/*
 * Checks an order as it is drafted: how typed quantities, numbers and dates are read, which lines
 * are refused, how the sums split by tax rate, and what the two list models tell their views. A
 * function ending in _data fills a table, and Qt Test then runs the function of the same name once
 * per row, fetching the columns by name. Articles come from article(), and amounts are compared as
 * text through cents(). Outside the last test the expected texts use German notation, so the
 * default locale has to be a German one while they run.
 */
#include "TestSupport.h"

#include "data/Currency.h"
#include "data/KundoraError.h"
#include "orders/ArticleListModel.h"
#include "orders/OrderDraft.h"
#include "orders/OrderEntry.h"
#include "orders/OrderLinesModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Price and rate stay unset in the row when they are not given, which is how the tests get an
// article that cannot be ordered. Name and category are derived from the number: "A-1" becomes
// "Name A-1" and "Kategorie A-1".
ArticleRow article(
    qint32 id, const char *nummer, std::optional<double> price, std::optional<qint16> rate)
{
    ArticleRow row;
    row.id = id;
    row.nummer = QString::fromUtf8(nummer);
    row.name = QStringLiteral("Name ") + row.nummer;
    row.kategorie = QStringLiteral("Kategorie ") + row.nummer;
    if (price)
        row.nettoPreis = Currency::fromDouble(*price);
    row.mwst = rate;
    return row;
}

// Formats with the default locale of the moment and two places, so 23.7 is "23,70" under a German
// default and "23.70" under an English one.
QString cents(Currency amount)
{
    return amount.toString(QLocale(), 2);
}

} // namespace

struct DraftLine
{
    double price;
    qint16 rate;
    qint32 quantity;
};
// The macro specialises a Qt template, so it has to stand outside any namespace and ahead of the
// first use of the list as a column.
Q_DECLARE_METATYPE(QList<DraftLine>)

class tst_OrderDraft : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parseQuantity_data();
    void parseQuantity();
    void parseOrderNumber_data();
    void parseOrderNumber();
    void parseOrderDate_data();
    void parseOrderDate();
    void sums_data();
    void sums();
    void refusedLines_data();
    void refusedLines();
    void removeRenumbers();
    void articleListModel();
    void amountsFollowTheLocale();
};

void tst_OrderDraft::parseQuantity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // 0: refused

    QTest::newRow("one") << QStringLiteral("1") << 1;
    QTest::newRow("blanks") << QStringLiteral("  7 ") << 7;
    QTest::newRow("largest") << QStringLiteral("32767") << 32767;
    // The dot is the German group separator, so this is 2500 and not two and a half.
    QTest::newRow("grouped") << QStringLiteral("2.500") << 2500;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("negative") << QStringLiteral("-1") << 0;
    // One more than the largest signed 16-bit value: 32767 is taken, 32768 is not.
    QTest::newRow("beyond 16 bits") << QStringLiteral("32768") << 0;
    // Twenty digits do not fit even 64 bits, so the text must be refused and not wrap round into
    // some valid number.
    QTest::newRow("far beyond") << QStringLiteral("99999999999999999999") << 0;
    QTest::newRow("fraction") << QStringLiteral("1,5") << 0;
    // A group needs three digits after its dot. The text must become neither 15 nor 1.5.
    QTest::newRow("misplaced group") << QStringLiteral("1.5") << 0;
    QTest::newRow("text") << QStringLiteral("drei") << 0;
}

void tst_OrderDraft::parseQuantity()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const std::optional<qint32> parsed = OrderDraft::parseQuantity(text);
    // Zero can stand for a refusal because valid quantities start at 1. Only refused texts go on
    // to the message check, which expects the permitted range to be named.
    QCOMPARE(parsed.value_or(0), expected);
    if (!parsed)
        QVERIFY(OrderDraft::invalidQuantityMessage(text).contains(
            QStringLiteral("ganze Zahl von 1 bis 32767")));
}

void tst_OrderDraft::parseOrderNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // 0: refused

    QTest::newRow("one") << QStringLiteral("1") << 1;
    QTest::newRow("largest") << QStringLiteral("32767") << 32767;
    QTest::newRow("grouped") << QStringLiteral("12.000") << 12000;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("negative") << QStringLiteral("-4") << 0;
    QTest::newRow("beyond 16 bits") << QStringLiteral("32768") << 0;
    QTest::newRow("fraction") << QStringLiteral("3,5") << 0;
    // Places that are all zero leave the number whole, so 3,00 is read as 3 while 3,5 is refused.
    QTest::newRow("whole with places") << QStringLiteral("3,00") << 3;
    QTest::newRow("empty") << QStringLiteral(" ") << 0;
}

void tst_OrderDraft::parseOrderNumber()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(int(OrderEntry::parseOrderNumber(text).value_or(0)), expected);
}

void tst_OrderDraft::parseOrderDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: refused

    QTest::newRow("dd.MM.yyyy") << QStringLiteral("09.04.2008") << QDate(2008, 4, 9);
    QTest::newRow("d.M.yyyy") << QStringLiteral("9.4.2008") << QDate(2008, 4, 9);
    QTest::newRow("leap day") << QStringLiteral("29.02.2024") << QDate(2024, 2, 29);
    // 2023 has no 29 February. The date must be refused, not carried over to 1 March.
    QTest::newRow("no leap day") << QStringLiteral("29.02.2023") << QDate();
    QTest::newRow("31 February") << QStringLiteral("31.02.2024") << QDate();
    QTest::newRow("month 13") << QStringLiteral("01.13.2024") << QDate();
    QTest::newRow("text") << QStringLiteral("morgen") << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void tst_OrderDraft::parseOrderDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<DateValue> parsed = OrderEntry::parseOrderDate(text);
    // A refusal is turned into the invalid QDate(), which equals the invalid date in the expected
    // column.
    QCOMPARE(parsed ? parsed->date() : QDate(), expected);
}

void tst_OrderDraft::sums_data()
{
    QTest::addColumn<QList<DraftLine>>("lines");
    QTest::addColumn<QString>("netto");
    QTest::addColumn<QString>("mwst7");
    QTest::addColumn<QString>("mwst19");
    QTest::addColumn<QString>("brutto");

    QTest::newRow("none") << QList<DraftLine>() << u"0,00"_s << u"0,00"_s << u"0,00"_s << u"0,00"_s;
    // 7 % of 23,70 is 1,659; 19 % of 1.234,50 is 234,555: each rate rounds to the cent.
    QTest::newRow("7 and 19 together")
        << QList<DraftLine> { { 7.9, 7, 3 }, { 1234.5, 19, 1 } } << u"1.258,20"_s << u"1,66"_s
        << u"234,56"_s << u"1.494,42"_s;
    // Taxes are taken of each rate's sum, not line by line: 3 × 19 % of 0,05 would be 3 × 0,01.
    QTest::newRow("rate of the sum")
        << QList<DraftLine> { { 0.05, 19, 1 }, { 0.05, 19, 1 }, { 0.05, 19, 1 } } << u"0,15"_s
        << u"0,00"_s << u"0,03"_s << u"0,18"_s;
    // The dialog reckons by the one rule (OrderSums): 19 % of 0,09 is 0,0171, and 7 % of 1,50
    // is 0,105, away from zero.
    QTest::newRow("same rule as the invoice")
        << QList<DraftLine> { { 0.03, 19, 1 }, { 0.03, 19, 1 }, { 0.03, 19, 1 }, { 1.5, 7, 1 } }
        << u"1,59"_s << u"0,11"_s << u"0,02"_s << u"1,72"_s;
    // A price of zero is a price: the line is accepted and adds nothing, unlike an article without
    // a price, which refusedLines() expects to be turned away.
    QTest::newRow("free article") << QList<DraftLine> { { 0, 19, 5 } } << u"0,00"_s << u"0,00"_s
                                  << u"0,00"_s << u"0,00"_s;
    // 99,99 × 32767 is 3.276.372,33; 7 % of that is 229.346,0631, rounded to 229.346,06.
    QTest::newRow("largest quantity")
        << QList<DraftLine> { { 99.99, 7, 32767 } } << u"3.276.372,33"_s << u"229.346,06"_s
        << u"0,00"_s << u"3.505.718,39"_s;
}

void tst_OrderDraft::sums()
{
    QFETCH(QList<DraftLine>, lines);
    QFETCH(QString, netto);
    QFETCH(QString, mwst7);
    QFETCH(QString, mwst19);
    QFETCH(QString, brutto);

    OrderDraft draft;
    qint32 id = 1;
    // add() returns the refusal text, or nullopt when the line is taken. Each line gets an article
    // id of its own, so equal prices and rates still come from different articles.
    for (const DraftLine &line : lines)
        QCOMPARE(draft.add(article(id++, "X", line.price, line.rate), line.quantity), std::nullopt);
    const OrderSums sums = draft.sums();
    QCOMPARE(cents(sums.netto), netto);
    QCOMPARE(cents(sums.steuerFor(7)), mwst7);
    QCOMPARE(cents(sums.steuerFor(19)), mwst19);
    QCOMPARE(cents(sums.brutto), brutto);
    // A draft lists 7 and 19 in this order in every row of the table, even with no lines or with
    // lines of one rate only. OrderSums::of() differs: for an empty list tst_ordersums.cpp expects
    // no rates at all.
    QList<qint16> rates;
    for (const OrderSums::Rate &rate : sums.rates)
        rates << rate.rate;
    QCOMPARE(rates, QList<qint16>({ 7, 19 }));
}

void tst_OrderDraft::refusedLines_data()
{
    // Qt Test checks each streamed value against the type of its column, so the rows spell out the
    // optional types, including the empty ones.
    QTest::addColumn<std::optional<double>>("price");
    QTest::addColumn<std::optional<qint16>>("rate");
    QTest::addColumn<qint32>("quantity");
    QTest::addColumn<QString>("message");

    QTest::newRow("no price") << std::optional<double>() << std::optional<qint16>(19) << 1
                              << QStringLiteral("keinen Netto-Preis");
    QTest::newRow("no rate") << std::optional<double>(1.0) << std::optional<qint16>() << 1
                             << QStringLiteral("keinen Mehrwertsteuersatz");
    QTest::newRow("zero pieces") << std::optional<double>(1.0) << std::optional<qint16>(7) << 0
                                 << QStringLiteral("ganze Zahl von 1 bis 32767");
    QTest::newRow("too many pieces") << std::optional<double>(1.0) << std::optional<qint16>(7)
                                     << 32768 << QStringLiteral("ganze Zahl von 1 bis 32767");
    // The price alone still fits: 900000000000000 is 9 × 10^18 ten-thousandths, just below the
    // 64-bit limit of about 9.22 × 10^18. Only multiplying by the quantity goes beyond it.
    QTest::newRow("amount beyond range")
        << std::optional<double>(900000000000000.0) << std::optional<qint16>(19) << 32767
        << QStringLiteral("zu groß");
}

void tst_OrderDraft::refusedLines()
{
    QFETCH(std::optional<double>, price);
    QFETCH(std::optional<qint16>, rate);
    QFETCH(qint32, quantity);
    QFETCH(QString, message);

    OrderLinesModel model;
    // The tester watches the model's signals and indexes for as long as both live and reports a
    // breach as a test failure. Declared after the model, it is destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &OrderLinesModel::linesChanged);
    const std::optional<QString> refusal = model.add(article(1, "A-1", price, rate), quantity);
    // Has to come before the text is read: QVERIFY leaves the function when there is no refusal.
    QVERIFY(refusal);
    QVERIFY2(refusal->contains(message), qPrintable(*refusal));
    // A refused line leaves no trace, neither a row nor a linesChanged signal.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(changed.count(), 0);
}

void tst_OrderDraft::removeRenumbers()
{
    OrderLinesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &OrderLinesModel::linesChanged);
    // Line i has price i and quantity i, so the quantity still tells which line is which after the
    // positions have been renumbered.
    for (qint32 i = 1; i <= 4; ++i)
        QCOMPARE(model.add(article(i, "A", 1.0 * i, 19), i), std::nullopt);
    QCOMPARE(changed.count(), 4);

    // Created only after the four additions, so it counts nothing but what remove() causes.
    QSignalSpy positions(&model, &QAbstractItemModel::dataChanged);
    // Rows count from 0: this takes out the second line, the one with quantity 2.
    model.remove(1);
    QCOMPARE(changed.count(), 5);
    QCOMPARE(model.rowCount(), 3);
    QStringList pos;
    QStringList stueck;
    for (int row = 0; row < model.rowCount(); ++row) {
        pos << model.index(row, OrderLinesModel::Pos).data().toString();
        stueck << model.index(row, OrderLinesModel::Stueck).data().toString();
    }
    QCOMPARE(pos, QStringList({ u"1"_s, u"2"_s, u"3"_s }));
    QCOMPARE(stueck, QStringList({ u"1"_s, u"3"_s, u"4"_s }));
    // The views learn that the positions below the removed line changed.
    QCOMPARE(positions.count(), 1);
    // The two arguments are the first and last changed cell. Row 0 keeps position 1, so only rows
    // 1 and 2 are announced, and only in the position column.
    QCOMPARE(positions.first().at(0).toModelIndex(), model.index(1, OrderLinesModel::Pos));
    QCOMPARE(positions.first().at(1).toModelIndex(), model.index(2, OrderLinesModel::Pos));
    // Each line is worth i × i: without the second, 1 + 9 + 16 = 26.
    QCOMPARE(cents(model.draft().sums().netto), QStringLiteral("26,00"));

    // The last row goes, which is the sixth change. The row beyond the end is ignored and must not
    // emit linesChanged, so the count stays at 6.
    model.remove(2);
    model.remove(7); // nothing there
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(changed.count(), 6);
}

void tst_OrderDraft::articleListModel()
{
    ArticleListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Only id and number are set. Missing name, price and rate must show as empty text, whereas
    // the price 0 of the first article shows as 0,00.
    ArticleRow empty;
    empty.id = 32767;
    empty.nummer = QStringLiteral("Z-9");
    model.setArticles({ article(17, "A-1", 0, 7), article(3, "B-2", 7.9, 19),
        article(250, "C-3", 1234.5, 19), empty });
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.columnCount(), 5);
    // A key is K followed by the article's id. The rows keep the order given to setArticles(): 17
    // stays ahead of 3.
    const QStringList keys { u"K17"_s, u"K3"_s, u"K250"_s, u"K32767"_s };
    const QStringList prices { u"0,00"_s, u"7,90"_s, u"1.234,50"_s, u""_s };
    const QStringList rates { u"7"_s, u"19"_s, u"19"_s, u""_s };
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(model.index(row, 0).data(ArticleListModel::KeyRole).toString(), keys.at(row));
        QCOMPARE(model.rowOfKey(keys.at(row)), row);
        QCOMPARE(model.index(row, ArticleListModel::NettoPreis).data().toString(), prices.at(row));
        QCOMPARE(model.index(row, ArticleListModel::Mwst).data().toString(), rates.at(row));
    }
    QCOMPARE(model.index(3, ArticleListModel::Name).data().toString(), QString());
    // A key that no row has gives -1, not some neighbouring row.
    QCOMPARE(model.rowOfKey(QStringLiteral("K4")), -1);
}

void tst_OrderDraft::amountsFollowTheLocale()
{
    // Copies the default locale, so it has to be taken before setDefault() replaces it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ArticleListModel model;
    model.setArticles({ article(1, "A", 1234.5, 19) });
    const QString price = model.index(0, ArticleListModel::NettoPreis).data().toString();
    // Here the comma separates groups, so the text is one thousand; in German notation it would be
    // the decimal mark.
    const std::optional<qint32> quantity = OrderDraft::parseQuantity(QStringLiteral("1,000"));
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the American locale in force for whatever runs next.
    QLocale::setDefault(previous);
    QCOMPARE(price, QStringLiteral("1,234.50"));
    QCOMPARE(quantity.value_or(0), 1000);
}

// The models need no windows, so a QCoreApplication is enough. The .moc file is included because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_OrderDraft)
#include "tst_orderdraft.moc"
