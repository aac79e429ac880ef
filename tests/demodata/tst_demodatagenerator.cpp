/*
 * Checks the demo data generator draw by draw: a scripted random source supplies known numbers, a
 * row sink records what is stored, and both the values and the number of draws used are compared.
 * Most tests replace the random source for their own scope, the order tests also fix today's date,
 * and then a generator function runs against the sink. Because a draw too many fails and a
 * leftover draw shows in remaining(), the scripts also pin the order in which draws are consumed.
 * The later tests run the same generators through real record sets on the database engines and
 * read the tables back.
 */
#include "ScriptedRandomSource.h"
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/RandomSource.h"
#include "data/Recordset.h"
#include "demodata/DemoDataGenerator.h"

#include <QMap>
#include <QTest>

using TestSupport::Engine;

namespace {

// Keeps every row as the generator set it, and every read-back it asked for.
class RecordingRows : public RowSink
{
public:
    // addNew opens a map and later calls work on the last one, so setField or field before the
    // first addNew would access an empty list.
    QList<QMap<QString, FieldValue>> rows;
    // Counted apart from rows, so that a row that was begun but not updated makes the two differ.
    int stored = 0;

    void addNew() override { rows.append(QMap<QString, FieldValue>()); }
    void setField(const QString &name, const FieldValue &value) override
    {
        rows.last()[name] = value;
    }
    // A name that was not set gives a default-constructed FieldValue, which is null.
    FieldValue field(const QString &name) override { return rows.last().value(name); }
    void update() override { ++stored; }

    QString text(int row, const QString &name) const { return rows.at(row).value(name).toText(); }
    // Converts whatever kind is stored, so it works for Int16, Int32 and Single alike. Tests that
    // care about the kind check it separately.
    int number(int row, const QString &name) const { return rows.at(row).value(name).toInt32(); }
    QDate date(int row, const QString &name) const
    {
        return rows.at(row).value(name).toDate().date();
    }
};

// Keeps only the row being built, for the runs at the edge of the 16-bit range.
class CountingRows : public RowSink
{
public:
    int stored = 0;
    // Cleared by addNew and not by update, so after a run it still holds the last row begun. The
    // tests at the upper limit read their final numbers from it.
    QMap<QString, FieldValue> current;

    void addNew() override { current.clear(); }
    void setField(const QString &name, const FieldValue &value) override { current[name] = value; }
    FieldValue field(const QString &name) override { return current.value(name); }
    void update() override { ++stored; }
};

// Repeats the draws of one record for several records in a row; with times 0 the list is empty.
QList<double> repeated(const QList<double> &block, int times)
{
    QList<double> values;
    values.reserve(block.size() * times);
    for (int i = 0; i < times; ++i)
        values << block;
    return values;
}

// A draw that gives Int(r × span) == value.
double drawFor(int value, int span)
{
    // Aims at the middle of the slot, so that single-precision rounding cannot tip the product
    // into a neighbour. drawFor(30, 60) is 0.50833, and times 60 that is 30.5, cut to 30. The
    // value must lie between 0 and span - 1.
    return (value + 0.5) / span;
}

} // namespace

class tst_DemoDataGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysInStoredOrder_data();
    void keysInStoredOrder();
    void customerValues_data();
    void customerValues();
    void customersDrawTenEach();
    void articleValues_data();
    void articleValues();
    void articleNumbers_data();
    void articleNumbers();
    void noDrawsForCountsBelowOne_data();
    void noDrawsForCountsBelowOne();
    void countsAtTheTopOfTheRange();
    void orderDrawsAndValues();
    void orderDates_data();
    void orderDates();
    void lineCounts_data();
    void lineCounts();
    void orderNumbersSkipEmptyOrders();
    void monthDrawWithoutOrders_data();
    void monthDrawWithoutOrders();
    void orderNumberOverflow();
    void orderDateOutOfRange_data();
    void orderDateOutOfRange();

    void writesThroughRecordset_data();
    void writesThroughRecordset();
    void ordersOnEmptyTables_data();
    void ordersOnEmptyTables();
};

// A customer takes ten draws in this order: surname, first name, street, town, birth year, month,
// day, postcode and the two halves of the telephone number. The texts are picked from ten slots by
// Int(r × 10) + 1.
void tst_DemoDataGenerator::customerValues_data()
{
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<QStringList>("texts"); // Nachname, Vorname, Straße, Ort, Telefonnummer
    QTest::addColumn<QDate>("geburtsdatum");
    QTest::addColumn<QString>("plz");

    QTest::newRow("lowest draws: slot 1")
        << QList<double> { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
        << QStringList { QStringLiteral("Hagedorn"), QStringLiteral("Bernd"),
               QStringLiteral("Lindenallee"), QStringLiteral("Wuppertal"),
               QStringLiteral("010000/10000") }
        << QDate(1935, 1, 1) << QStringLiteral("10000");
    // The largest values: year 1935 + 59, month 12, day 28 and 10000 + 29999 = 39999. Days end at
    // 28, so the drawn day exists in whichever month was drawn.
    QTest::newRow("highest draws: slot 10")
        << QList<double>(10, 0.99999)
        << QStringList { QStringLiteral("Schwarz"), QStringLiteral("Monika"),
               QStringLiteral("Rosenstr."), QStringLiteral("Unna"), QStringLiteral("039999/39999") }
        << QDate(1994, 12, 28) << QStringLiteral("39999");
    // Every draw different, so a draw used for the wrong column shows.
    QTest::newRow("each draw its own column")
        << QList<double> { 0.25, 0.15, 0.55, 0.35, 0.5, 0.5, 0.5, 0.5, 0.1, 0.9 }
        << QStringList { QStringLiteral("Overbeck"), QStringLiteral("Heinz"),
               QStringLiteral("Bahnhofstraße"), QStringLiteral("Düsseldorf"),
               QStringLiteral("013000/37000") }
        << QDate(1965, 7, 15) << QStringLiteral("25000");
    // 15099494 / 2^24 times 10 is 8.99999976, which single precision rounds to 9: slot 10
    QTest::newRow("single-precision product decides the slot")
        << QList<double> { 15099494.0 / 16777216.0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
        << QStringList { QStringLiteral("Schwarz"), QStringLiteral("Bernd"),
               QStringLiteral("Lindenallee"), QStringLiteral("Wuppertal"),
               QStringLiteral("010000/10000") }
        << QDate(1935, 1, 1) << QStringLiteral("10000");
    // Surname slot 6 gives the same name as slot 3 in the row above, so repeated entries in the
    // name lists are intended and must not be merged. The remaining draws give 1935 + 30, month 1
    // + 1, day 27 + 1 and the telephone halves 10000 + 29999 and 10000 + 12345.
    QTest::newRow("duplicate slots: surname 6, street 9")
        << QList<double> { 0.55, 0.55, 0.85, 0.45, drawFor(30, 60), drawFor(1, 12), drawFor(27, 28),
               drawFor(0, 30000), drawFor(29999, 30000), drawFor(12345, 30000) }
        << QStringList { QStringLiteral("Overbeck"), QStringLiteral("Stefan"),
               QStringLiteral("Birkenhof"), QStringLiteral("Dresden"),
               QStringLiteral("039999/22345") }
        << QDate(1965, 2, 28) << QStringLiteral("10000");
}

void tst_DemoDataGenerator::customerValues()
{
    QFETCH(QList<double>, draws);
    QFETCH(QStringList, texts);
    QFETCH(QDate, geburtsdatum);
    QFETCH(QString, plz);

    // The script must exist before the override and outlive it. Once the override is in place, the
    // draws made by the generator come from this list.
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateCustomers(rows, 1));

    QCOMPARE(rows.stored, 1);
    QCOMPARE(rows.text(0, QStringLiteral("Nachname")), texts.at(0));
    QCOMPARE(rows.text(0, QStringLiteral("Vorname")), texts.at(1));
    QCOMPARE(rows.text(0, QStringLiteral("Straße")), texts.at(2));
    QCOMPARE(rows.text(0, QStringLiteral("Ort")), texts.at(3));
    QCOMPARE(rows.text(0, QStringLiteral("Telefonnummer")), texts.at(4));
    QCOMPARE(rows.date(0, QStringLiteral("Geburtsdatum")), geburtsdatum);
    QCOMPARE(rows.rows.at(0).value(QStringLiteral("Geburtsdatum")).toDate().hasTime(), false);
    const FieldValue postcode = rows.rows.at(0).value(QStringLiteral("PLZ"));
    // The postcode is stored as a Single. Its text must still be plain digits such as 25000,
    // without a decimal point or grouping.
    QCOMPARE(toString(postcode.kind()), toString(FieldValue::Kind::Single));
    QCOMPARE(postcode.toText(), plz);
}

void tst_DemoDataGenerator::customersDrawTenEach()
{
    // Three customers from thirty distinct draws: the second starts exactly at draw 11.
    QList<double> draws;
    // The values run 0.05, 0.15 up to 0.95 and then start again, so three customers with ten draws
    // each come out identical. If a customer took nine draws, the second would begin with 0.95 and
    // get the surname of slot 10.
    for (int i = 0; i < 30; ++i)
        draws << (i % 10) / 10.0 + 0.05;
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateCustomers(rows, 3));

    QCOMPARE(rows.stored, 3);
    QCOMPARE(source.remaining(), 0);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(rows.text(row, QStringLiteral("Nachname")), QStringLiteral("Hagedorn"));
        QCOMPARE(rows.text(row, QStringLiteral("Vorname")), QStringLiteral("Heinz"));
        // The ninth and tenth draws: 0.85 × 30000 + 10000 = 35500 and 0.95 × 30000 + 10000 =
        // 38500.
        QCOMPARE(rows.text(row, QStringLiteral("Telefonnummer")), QStringLiteral("035500/38500"));
    }
}

// An article takes three draws: r1 picks one of ten names, r2 one of five categories, and r3 sets
// the price within the category's range.
void tst_DemoDataGenerator::articleValues_data()
{
    QTest::addColumn<double>("r1");
    QTest::addColumn<double>("r2");
    QTest::addColumn<double>("r3");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("number");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<int>("mwst");

    struct CategoryCase
    {
        const char *name;
        const char *prefix;
        int spread;
        int base;
        int mwst;
    };
    // Prefix is the start of the category name as used in the article number; two categories share
    // "Ent". The price is base plus a part of spread, and the last column is the tax rate that
    // goes with the category.
    const CategoryCase categories[] = {
        { "Entwicklerbuch", "Ent", 49, 20, 19 },
        { "Einsteigerbuch", "Ein", 19, 20, 19 },
        { "Standard Edition", "Sta", 99, 200, 7 },
        { "Professional Edition", "Pro", 199, 200, 7 },
        { "Enterprise Edition", "Ent", 299, 300, 7 },
    };
    for (int k = 0; k < 5; ++k) {
        const CategoryCase &c = categories[k];
        const QString category = QString::fromUtf8(c.name);
        // Three letters of the name, three of the category and the running number padded to four
        // digits.
        const QString number
            = QStringLiteral("Fen") + QString::fromUtf8(c.prefix) + QStringLiteral("0001");
        // The middle of slot k, for example 0.5 for k = 2, so that rounding cannot change the
        // category.
        const double r2 = (k + 0.5) / 5;
        const QByteArray label = QByteArray("slot ") + QByteArray::number(k + 1);
        QTest::newRow(label + ": r3 = 0 gives the base")
            << 0.95 << r2 << 0.0 << QStringLiteral("Fenestra XP") << category << number
            << qint64(c.base) << c.mwst;
        // r3 × m rounds to four places below m: the sum is cut down to a + m − 1.
        const double below = 1.0 - 0.0002 / c.spread;
        // With spread 49 and base 20 the product is 48.9998, the sum 68.9998, and the whole part
        // is 68 = 20 + 49 - 1.
        QTest::newRow(label + ": r3 just below 1 gives base + spread - 1")
            << 0.95 << r2 << below << QStringLiteral("Fenestra XP") << category << number
            << qint64(c.base + c.spread - 1) << c.mwst;
        // Within 0.00005 of m the product rounds up to m itself.
        const double top = 1.0 - 0.00004 / c.spread;
        // Here the product is 48.99996, which as a currency becomes 49.0000, so the price is 69
        // and the upper end is reached. Cutting before the rounding to four places would give 68.
        QTest::newRow(label + ": r3 within rounding of 1 gives base + spread")
            << 0.95 << r2 << top << QStringLiteral("Fenestra XP") << category << number
            << qint64(c.base + c.spread) << c.mwst;
    }
    // The middle draw leaves half a unit to cut: 0.5 × 49 + 20 = 44.5 gives 44.
    QTest::newRow("slot edges: name 1, category 1")
        << 0.0 << 0.0 << 0.5 << QStringLiteral("Genial Basic 2006")
        << QStringLiteral("Entwicklerbuch") << QStringLiteral("GenEnt0001") << qint64(44) << 19;
    QTest::newRow("slot edges: name 10, category 5")
        << 0.99999 << 0.99999 << 0.5 << QStringLiteral("Fenestra XP")
        << QStringLiteral("Enterprise Edition") << QStringLiteral("FenEnt0001") << qint64(449) << 7;
    // 0.39999 × 5 = 1.99995 still falls in slot 2, while 0.4 × 5 = 2 in the next row is the first
    // value of slot 3.
    QTest::newRow("category slot 2 edge")
        << 0.35 << 0.39999 << 0.5 << QStringLiteral("Database Perfekt 2009")
        << QStringLiteral("Einsteigerbuch") << QStringLiteral("DatEin0001") << qint64(29) << 19;
    QTest::newRow("category slot 3 edge")
        << 0.55 << 0.4 << 0.5 << QStringLiteral("Visual D-Flat 2008")
        << QStringLiteral("Standard Edition") << QStringLiteral("VisSta0001") << qint64(249) << 7;
}

void tst_DemoDataGenerator::articleValues()
{
    QFETCH(double, r1);
    QFETCH(double, r2);
    QFETCH(double, r3);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, number);
    QFETCH(qint64, price);
    QFETCH(int, mwst);

    ScriptedRandomSource source({ r1, r2, r3 });
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateArticles(rows, 1));

    QCOMPARE(rows.stored, 1);
    QCOMPARE(source.remaining(), 0);
    QCOMPARE(rows.text(0, QStringLiteral("Artikelname")), name);
    QCOMPARE(rows.text(0, QStringLiteral("Kategorie")), category);
    QCOMPARE(rows.text(0, QStringLiteral("Artikelnummer")), number);
    // The kind is compared as well as the amount, since a price held as another kind could still
    // convert to the same currency value.
    const FieldValue netto = rows.rows.at(0).value(QStringLiteral("NettoPreis"));
    QCOMPARE(toString(netto.kind()), toString(FieldValue::Kind::Currency));
    QCOMPARE(netto.toCurrency(), Currency::fromWhole(price));
    const FieldValue tax = rows.rows.at(0).value(QStringLiteral("Mwst"));
    QCOMPARE(toString(tax.kind()), toString(FieldValue::Kind::Int16));
    QCOMPARE(tax.toInt16(), qint16(mwst));
}

void tst_DemoDataGenerator::articleNumbers_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("number");

    QTest::newRow("first") << 7 << 1 << QStringLiteral("FenSta0001");
    QTest::newRow("seventh") << 7 << 7 << QStringLiteral("FenSta0007");
    QTest::newRow("last four-digit") << 10000 << 9999 << QStringLiteral("FenSta9999");
    // Four digits are a minimum width: number 10000 is written in full rather than cut.
    QTest::newRow("five digits from 10000") << 10000 << 10000 << QStringLiteral("FenSta10000");
}

void tst_DemoDataGenerator::articleNumbers()
{
    QFETCH(int, count);
    QFETCH(int, row);
    QFETCH(QString, number);

    // The same three draws for each article keep the prefix at FenSta, so the rows differ in
    // nothing but the running number.
    ScriptedRandomSource source(repeated({ 0.95, 0.5, 0.0 }, count));
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateArticles(rows, qint16(count)));

    QCOMPARE(rows.stored, count);
    // Rows in the table count from 1, like the article numbers, while the recorded list counts
    // from 0.
    QCOMPARE(rows.text(row - 1, QStringLiteral("Artikelnummer")), number);
}

void tst_DemoDataGenerator::noDrawsForCountsBelowOne_data()
{
    QTest::addColumn<bool>("customers");
    QTest::addColumn<int>("count");

    // Counts are signed 16-bit numbers, so zero, a small negative number and the minimum are
    // tried. None may store a row or use a draw, because a used draw would shift all data
    // generated afterwards.
    for (const int count : { 0, -1, -32768 }) {
        const QByteArray suffix = QByteArray::number(count);
        QTest::newRow("customers " + suffix) << true << count;
        QTest::newRow("articles " + suffix) << false << count;
    }
}

void tst_DemoDataGenerator::noDrawsForCountsBelowOne()
{
    QFETCH(bool, customers);
    QFETCH(int, count);

    ScriptedRandomSource source; // any draw fails
    RandomSource::Override use(source);
    RecordingRows rows;
    if (customers)
        KUNDORA_TRY(DemoDataGenerator::generateCustomers(rows, qint16(count)));
    else
        KUNDORA_TRY(DemoDataGenerator::generateArticles(rows, qint16(count)));
    QCOMPARE(rows.rows.size(), 0);
    QCOMPARE(source.drawn(), 0);
}

void tst_DemoDataGenerator::countsAtTheTopOfTheRange()
{
    {
        // 32767 is the largest count a qint16 can hold. A 16-bit loop counter tested with <= could
        // not get past it, so the loop would not end and would ask for a draw the script does not
        // have. Ten draws per customer make 327670 values.
        ScriptedRandomSource source(QList<double>(qsizetype(32767) * 10, 0.5));
        RandomSource::Override use(source);
        CountingRows rows;
        KUNDORA_TRY(DemoDataGenerator::generateCustomers(rows, 32767));
        QCOMPARE(rows.stored, 32767);
        QCOMPARE(source.remaining(), 0);
    }
    {
        ScriptedRandomSource source(QList<double>(qsizetype(32767) * 3, 0.5));
        RandomSource::Override use(source);
        CountingRows rows;
        KUNDORA_TRY(DemoDataGenerator::generateArticles(rows, 32767));
        QCOMPARE(rows.stored, 32767);
        // Read from the row left in the sink after the last update. Draws of 0.5 pick name slot 6
        // and category slot 3, hence VisSta.
        QCOMPARE(rows.current.value(QStringLiteral("Artikelnummer")).toText(),
            QStringLiteral("VisSta32767"));
    }
}

void tst_DemoDataGenerator::orderDrawsAndValues()
{
    // Fixes today for this scope, because order dates are counted back from the current month.
    // Month 1 is the month before today's, here March 2008.
    DemoDataGenerator::ClockOverride clock([] { return QDate(2008, 4, 15); });
    // A month starts with one draw for its number of orders. An order then draws its day, customer
    // and line count, and a line draws its article and quantity. The day is Int(r × 31), from 0 to
    // 30, and the quantity Int(r × 10) + 1.
    ScriptedRandomSource source({
        0.7, // month 1: Int(0.7 × 3) = 2 orders
        0.5, 0.5, 0.6, // order 1: day 15, customer at position 2, Int(0.6 × 2) + 1 = 2 lines
        0.1, 0.0, // line 1: article 1, quantity 1
        0.9, 0.99999, // line 2: article 2, quantity 10
        0.0, 0.99999, 0.0, // order 2: day 0, customer at position 3, one line
        0.5, 0.45, // its line: article 2, quantity 5
    });
    RandomSource::Override use(source);
    RecordingRows rows;
    // After the two key lists come the bound for orders per month, the number of months and the
    // bound for lines per order. The keys are not consecutive from 1, so storing a position
    // instead of the key would show.
    KUNDORA_TRY(DemoDataGenerator::generateOrders(rows, { 11, 22, 33 }, { 101, 102 }, 3, 1, 2));

    QCOMPARE(source.remaining(), 0);
    QCOMPARE(rows.stored, 3);
    struct Line
    {
        int kunde, artikel, nummer;
        QDate datum;
        int stueck;
    };
    // Both lines of order 1 repeat its customer, number and date. Order 2 drew day 0 of March,
    // which is 29 February in the leap year 2008.
    const Line expected[] = {
        { 22, 101, 1, QDate(2008, 3, 15), 1 },
        { 22, 102, 1, QDate(2008, 3, 15), 10 },
        { 33, 102, 2, QDate(2008, 2, 29), 5 },
    };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows.number(i, QStringLiteral("IDKunde")), expected[i].kunde);
        QCOMPARE(rows.number(i, QStringLiteral("IDArtikel")), expected[i].artikel);
        QCOMPARE(rows.number(i, QStringLiteral("BestellungsNr")), expected[i].nummer);
        QCOMPARE(rows.date(i, QStringLiteral("bestellDatum")), expected[i].datum);
        QCOMPARE(rows.number(i, QStringLiteral("Stück")), expected[i].stueck);
    }
    // The kinds the columns are given, as the record set converts them.
    const QMap<QString, FieldValue> &line = rows.rows.at(0);
    QCOMPARE(
        toString(line.value(QStringLiteral("IDKunde")).kind()), toString(FieldValue::Kind::Int32));
    QCOMPARE(toString(line.value(QStringLiteral("IDArtikel")).kind()),
        toString(FieldValue::Kind::Int32));
    QCOMPARE(toString(line.value(QStringLiteral("BestellungsNr")).kind()),
        toString(FieldValue::Kind::Int16));
    QCOMPARE(toString(line.value(QStringLiteral("bestellDatum")).kind()),
        toString(FieldValue::Kind::Date));
    // The quantity is a Single although the generator produces whole numbers.
    QCOMPARE(
        toString(line.value(QStringLiteral("Stück")).kind()), toString(FieldValue::Kind::Single));
}

// The month is today's month minus the offset and may be zero or negative; the day runs from 0 to
// 30. Neither is limited to the real calendar, so the surplus is carried into the next or previous
// month.
void tst_DemoDataGenerator::orderDates_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("monthOffset");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("leap year: 29 February stays")
        << QDate(2008, 3, 10) << 1 << 29 << QDate(2008, 2, 29);
    QTest::newRow("leap year: 30 February is 1 March")
        << QDate(2008, 3, 10) << 1 << 30 << QDate(2008, 3, 1);
    QTest::newRow("common year: 29 February is 1 March")
        << QDate(2007, 3, 10) << 1 << 29 << QDate(2007, 3, 1);
    QTest::newRow("common year: 30 February is 2 March")
        << QDate(2007, 3, 10) << 1 << 30 << QDate(2007, 3, 2);
    QTest::newRow("day 0 is the last day of the month before")
        << QDate(2008, 4, 15) << 1 << 0 << QDate(2008, 2, 29);
    QTest::newRow("day 0 of January is New Year's Eve")
        << QDate(2008, 2, 10) << 1 << 0 << QDate(2007, 12, 31);
    QTest::newRow("day 30 of a 30-day month") << QDate(2008, 5, 1) << 1 << 30 << QDate(2008, 4, 30);
    QTest::newRow("month 0 is December before")
        << QDate(2008, 1, 15) << 1 << 15 << QDate(2007, 12, 15);
    // January minus 12 is month -11, which is January of the year before. An offset of 13 gives
    // month -12 and December 2006.
    QTest::newRow("month -11 is January before")
        << QDate(2008, 1, 15) << 12 << 1 << QDate(2007, 1, 1);
    // Today is the 31st, yet the result is the 5th: today gives the year and month, and the day
    // comes from the draw.
    QTest::newRow("month -12 is December two years before")
        << QDate(2008, 1, 31) << 13 << 5 << QDate(2006, 12, 5);
    QTest::newRow("12 months from April: earliest date")
        << QDate(2008, 4, 15) << 12 << 0 << QDate(2007, 3, 31);
    QTest::newRow("12 months from April: latest date")
        << QDate(2008, 4, 15) << 1 << 30 << QDate(2008, 3, 30);
}

void tst_DemoDataGenerator::orderDates()
{
    QFETCH(QDate, today);
    QFETCH(int, monthOffset);
    QFETCH(int, day);
    QFETCH(QDate, expected);

    // The lambda copies the date, so the clock does not depend on the local variable.
    DemoDataGenerator::ClockOverride clock([today] { return today; });
    // No order in the months before the one under test, then one order with one line.
    QList<double> draws(monthOffset - 1, 0.0);
    // 0.5 × 2 gives one order, then come the day, the first customer, Int(0 × 1) + 1 = 1 line, the
    // first article and quantity 1. The zeros before these give Int(0 × 2) = 0 orders for the
    // nearer months.
    draws << 0.5 << drawFor(day, 31) << 0.0 << 0.0 << 0.0 << 0.0;
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateOrders(rows, { 1 }, { 1 }, 2, qint16(monthOffset), 1));

    QCOMPARE(source.remaining(), 0);
    QCOMPARE(rows.stored, 1);
    QCOMPARE(rows.date(0, QStringLiteral("bestellDatum")), expected);
}

// The number of lines is Int(r × bound) + 1, where Int rounds down. Bound 0 therefore still gives
// one line, and a result of zero or less gives none.
void tst_DemoDataGenerator::lineCounts_data()
{
    QTest::addColumn<int>("bound");
    QTest::addColumn<double>("r");
    QTest::addColumn<int>("lines");

    QTest::newRow("bound 10, lowest draw") << 10 << 0.0 << 1;
    QTest::newRow("bound 10, highest draw") << 10 << 0.99999 << 10;
    QTest::newRow("bound 1") << 1 << 0.99999 << 1;
    QTest::newRow("bound 0") << 0 << 0.99999 << 1;
    QTest::newRow("bound -1, zero draw") << -1 << 0.0 << 1;
    // Int(-0.5) is -1, and plus 1 that makes no line. Truncating towards zero would give one line
    // instead, so this row fixes the direction of the rounding.
    QTest::newRow("bound -1, positive draw") << -1 << 0.5 << 0;
    QTest::newRow("bound -5") << -5 << 0.99 << 0; // Int(-4.95) + 1 = -4
    // 0.0999999999 is 0.1 in single precision, and 0.1 × 30 is 3 there
    QTest::newRow("bound 30, product in single precision") << 30 << 0.0999999999 << 4;
}

void tst_DemoDataGenerator::lineCounts()
{
    QFETCH(int, bound);
    QFETCH(double, r);
    QFETCH(int, lines);

    DemoDataGenerator::ClockOverride clock([] { return QDate(2010, 6, 1); });
    // One order in one month, with day 0 and the first customer; r is the draw under test.
    QList<double> draws { 0.5, 0.0, 0.0, r };
    // Two draws for each expected line. A line too many would run out of draws, and a line too few
    // would leave some over.
    draws << QList<double>(2 * qsizetype(lines), 0.0);
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateOrders(rows, { 7 }, { 9 }, 2, 1, qint16(bound)));

    QCOMPARE(rows.stored, lines);
    QCOMPARE(source.remaining(), 0);
}

void tst_DemoDataGenerator::orderNumbersSkipEmptyOrders()
{
    DemoDataGenerator::ClockOverride clock([] { return QDate(2010, 6, 1); });
    // With a line bound of -1, a draw of exactly 0.0 gives one line and a positive draw gives
    // none. Orders with a line use five draws, those without use three, and the groups of zeros
    // follow this pattern.
    ScriptedRandomSource source({
        0.5, // month 1: Int(0.5 × 8) = 4 orders
        0.0,
        0.0,
        0.0,
        0.0,
        0.0, // order 1: one line
        0.0,
        0.0,
        0.5, // order 2: no line
        0.0,
        0.0,
        0.9, // order 3: no line
        0.0,
        0.0,
        0.0,
        0.0,
        0.0, // order 4: one line
        0.99999, // month 2: 7 orders, the first with one line
        0.0,
        0.0,
        0.0,
        0.0,
        0.0,
        0.0,
        0.0,
        0.5,
        0.0,
        0.0,
        0.5,
        0.0,
        0.0,
        0.5,
        0.0,
        0.0,
        0.5,
        0.0,
        0.0,
        0.5,
        0.0,
        0.0,
        0.5,
    });
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateOrders(rows, { 1 }, { 1 }, 8, 2, -1));

    QCOMPARE(source.remaining(), 0);
    // Eleven orders, but only orders 1 and 4 of the first month and the first of the second have a
    // line. The others leave no row, yet still use up a number.
    QCOMPARE(rows.stored, 3);
    QCOMPARE(rows.number(0, QStringLiteral("BestellungsNr")), 1);
    QCOMPARE(rows.number(1, QStringLiteral("BestellungsNr")), 4);
    // Numbers run on across months.
    QCOMPARE(rows.number(2, QStringLiteral("BestellungsNr")), 5);
}

// Pins how many draws a run without orders consumes: one for each month, even if there is nobody
// to order or nothing to sell. Changing that would shift the draws that follow.
void tst_DemoDataGenerator::monthDrawWithoutOrders_data()
{
    QTest::addColumn<QList<qint32>>("customers");
    QTest::addColumn<QList<qint32>>("articles");
    QTest::addColumn<int>("ordersPerMonth");
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("draws");

    const QList<qint32> keys { 1, 2, 3 };
    // Int(0.99999 × 1) is 0, and since draws stay below 1, a bound of 1 cannot produce an order.
    // In general the bound itself is never reached.
    QTest::newRow("1 order per month is never reached") << keys << keys << 1 << 3 << 3;
    QTest::newRow("0 orders per month") << keys << keys << 0 << 3 << 3;
    QTest::newRow("negative orders per month") << keys << keys << -1 << 3 << 3;
    QTest::newRow("lowest orders per month") << keys << keys << -32768 << 2 << 2;
    // The draw would give Int(0.99999 × 30) = 29 orders, but without customers they must be
    // skipped before any of their own draws are made.
    QTest::newRow("no customers") << QList<qint32>() << keys << 30 << 3 << 3;
    QTest::newRow("no articles") << keys << QList<qint32>() << 30 << 3 << 3;
    QTest::newRow("neither") << QList<qint32>() << QList<qint32>() << 30 << 4 << 4;
    QTest::newRow("no months") << keys << keys << 30 << 0 << 0;
    QTest::newRow("negative months") << keys << keys << 30 << -5 << 0;
}

void tst_DemoDataGenerator::monthDrawWithoutOrders()
{
    QFETCH(QList<qint32>, customers);
    QFETCH(QList<qint32>, articles);
    QFETCH(int, ordersPerMonth);
    QFETCH(int, months);
    QFETCH(int, draws);

    // Exactly as many values as the row allows, so a draw too many fails in the generator and one
    // too few is found by the check of remaining().
    ScriptedRandomSource source(QList<double>(draws, 0.99999));
    RandomSource::Override use(source);
    RecordingRows rows;
    KUNDORA_TRY(DemoDataGenerator::generateOrders(
        rows, customers, articles, qint16(ordersPerMonth), qint16(months), 10));
    QCOMPARE(rows.rows.size(), 0);
    QCOMPARE(source.remaining(), 0);
}

void tst_DemoDataGenerator::orderNumberOverflow()
{
    DemoDataGenerator::ClockOverride clock([] { return QDate(2010, 6, 1); });
    // 32766 orders in month 1 and one in month 2 reach number 32767; month 3 asks for one more.
    QList<double> draws { 0.99999 };
    // Five zeros make an order with a single line: day, customer, line count, article and
    // quantity.
    draws << QList<double>(qsizetype(32766) * 5, 0.0);
    // 1.5 / 32767 times the bound 32767 is 1.5, so the month has one order, and five draws for it
    // follow.
    draws << 1.5 / 32767 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    draws << 1.5 / 32767 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    CountingRows rows;
    KUNDORA_EXPECT_ERROR(
        DemoDataGenerator::generateOrders(rows, { 1 }, { 1 }, 32767, 3, 1), KundoraError::Overflow);
    // The orders up to the limit stay stored; the error does not take earlier rows back.
    QCOMPARE(rows.stored, 32767);
    // addNew clears this map, so finding 32767 here also shows that the overflow is raised before
    // a new row is begun.
    QCOMPARE(rows.current.value(QStringLiteral("BestellungsNr")).toInt16(), qint16(32767));
}

void tst_DemoDataGenerator::orderDateOutOfRange_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("months");
    QTest::addColumn<bool>("fails");

    // From April 2008, 22899 months back is January of year 100; one more is December of 99.
    QTest::newRow("year 100 is the first") << QDate(2008, 4, 15) << 22899 << false;
    QTest::newRow("year 99 is outside") << QDate(2008, 4, 15) << 22900 << true;
    // 32767 months are more than 2730 years, so the year becomes negative. This must end in the
    // same Overflow as year 99 and not in a wrapped or invalid date.
    QTest::newRow("far beyond year 1") << QDate(2008, 4, 15) << 32767 << true;
}

void tst_DemoDataGenerator::orderDateOutOfRange()
{
    QFETCH(QDate, today);
    QFETCH(int, months);
    QFETCH(bool, fails);

    DemoDataGenerator::ClockOverride clock([today] { return today; });
    // No order until the last month, then one on its first day.
    QList<double> draws(months - 1, 0.0);
    // Day 1 is drawn on purpose: day 0 of January in year 100 would be carried back into year 99
    // and overflow as well.
    draws << 0.5 << drawFor(1, 31) << 0.0 << 0.0 << 0.0 << 0.0;
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    RecordingRows rows;
    if (fails) {
        KUNDORA_EXPECT_ERROR(
            DemoDataGenerator::generateOrders(rows, { 1 }, { 1 }, 2, qint16(months), 1),
            KundoraError::Overflow);
        // The date is found to be out of range before addNew, so not even a half-filled row
        // remains.
        QCOMPARE(rows.rows.size(), 0);
    } else {
        KUNDORA_TRY(DemoDataGenerator::generateOrders(rows, { 1 }, { 1 }, 2, qint16(months), 1));
        QCOMPARE(rows.date(0, QStringLiteral("bestellDatum")).year(), 100);
    }
}

void tst_DemoDataGenerator::writesThroughRecordset_data()
{
    TestSupport::addEngineRows("stored values");
}

void tst_DemoDataGenerator::writesThroughRecordset()
{
    QFETCH(Engine, engine);
    // Declares the variable setting for a new, empty database of the given engine; the connection
    // below is opened with it.
    KUNDORA_FRESH_DATABASE(setting, engine);
    DemoDataGenerator::ClockOverride clock([] { return QDate(2008, 4, 15); });
    Connection cn(setting);

    // The same ten draws as in the row "each draw its own column" of customerValues_data, so the
    // values read back below can be compared with that row.
    QList<double> draws { 0.25, 0.15, 0.55, 0.35, 0.5, 0.5, 0.5, 0.5, 0.1, 0.9 }; // one customer
    draws << QList<double> { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }; // and another
    // The first article is FenSta0001 at 0.5 × 99 + 200 = 249.5, cut to 249; the second is
    // GenEnt0002 at its base price of 20.
    draws << 0.95 << 0.5 << 0.5 << 0.0 << 0.0 << 0.0; // two articles
    // One month with one order of two lines for the second customer.
    draws << 0.5 << drawFor(30, 31) << 0.99999 << 0.99999 << 0.0 << 0.0 << 0.99999 << 0.99999;
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);

    // Customers and articles have to be stored before the orders, because this call passes no key
    // lists and the keys are read from the tables. The three steps also share one script, so their
    // order decides which draws each receives.
    KUNDORA_TRY({
        Recordset rsKunden(cn, Table::Kunden);
        DemoDataGenerator::ZufallsKundenGenerieren(rsKunden, 2);
        rsKunden.close();
        Recordset rsArtikel(cn, Table::Artikel);
        DemoDataGenerator::ZufallsArtikelGenerieren(rsArtikel, 2);
        rsArtikel.close();
        Recordset rsBestellungen(cn, Table::Bestellungen);
        DemoDataGenerator::ZufallsbestellungenGenerieren(rsBestellungen, 2, 1, 2);
        rsBestellungen.close();
    });
    QCOMPARE(source.remaining(), 0);

    // The database assigns the keys, so they are collected while reading and then compared with
    // the order lines, not assumed to be 1 and 2.
    QList<qint32> customerKeys;
    QList<qint32> articleKeys;
    KUNDORA_TRY({
        Recordset kunden(cn, Table::Kunden);
        QVERIFY(!kunden.eof());
        customerKeys << kunden.field(QStringLiteral("IDKunde")).toInt32();
        QCOMPARE(kunden.field(QStringLiteral("Nachname")).toText(), QStringLiteral("Overbeck"));
        QCOMPARE(kunden.field(QStringLiteral("Straße")).toText(), QStringLiteral("Bahnhofstraße"));
        QCOMPARE(kunden.field(QStringLiteral("Ort")).toText(), QStringLiteral("Düsseldorf"));
        QCOMPARE(kunden.field(QStringLiteral("PLZ")).toText(), QStringLiteral("25000"));
        QCOMPARE(kunden.field(QStringLiteral("Geburtsdatum")).toDate().date(), QDate(1965, 7, 15));
        QCOMPARE(
            kunden.field(QStringLiteral("Telefonnummer")).toText(), QStringLiteral("013000/37000"));
        kunden.moveNext();
        customerKeys << kunden.field(QStringLiteral("IDKunde")).toInt32();
        QCOMPARE(kunden.field(QStringLiteral("PLZ")).toText(), QStringLiteral("10000"));
        kunden.moveNext();
        QVERIFY(kunden.eof());

        Recordset artikel(cn, Table::Artikel);
        articleKeys << artikel.field(QStringLiteral("IDArtikel")).toInt32();
        QCOMPARE(
            artikel.field(QStringLiteral("Artikelnummer")).toText(), QStringLiteral("FenSta0001"));
        QCOMPARE(
            artikel.field(QStringLiteral("NettoPreis")).toCurrency(), Currency::fromWhole(249));
        QCOMPARE(artikel.field(QStringLiteral("Mwst")).toInt16(), qint16(7));
        artikel.moveNext();
        articleKeys << artikel.field(QStringLiteral("IDArtikel")).toInt32();
        QCOMPARE(
            artikel.field(QStringLiteral("Artikelnummer")).toText(), QStringLiteral("GenEnt0002"));
        QCOMPARE(artikel.field(QStringLiteral("NettoPreis")).toCurrency(), Currency::fromWhole(20));
        QCOMPARE(artikel.field(QStringLiteral("Mwst")).toInt16(), qint16(19));

        // The keys were read through the record set's connection, in the database's order.
        Recordset bestellungen(cn, Table::Bestellungen);
        for (const qint32 article : { articleKeys.at(0), articleKeys.at(1) }) {
            // The lines are expected in the order they were generated, one per article, both with
            // order number 1 and the second customer.
            QVERIFY(!bestellungen.eof());
            QCOMPARE(bestellungen.field(QStringLiteral("IDKunde")).toInt32(), customerKeys.at(1));
            QCOMPARE(bestellungen.field(QStringLiteral("IDArtikel")).toInt32(), article);
            QCOMPARE(bestellungen.field(QStringLiteral("BestellungsNr")).toInt16(), qint16(1));
            // Day 30 of the month before April 2008.
            QCOMPARE(bestellungen.field(QStringLiteral("bestellDatum")).toDate().date(),
                QDate(2008, 3, 30));
            bestellungen.moveNext();
        }
        QVERIFY(bestellungen.eof());
    });
    QCOMPARE(articleKeys.size(), 2);
}

void tst_DemoDataGenerator::ordersOnEmptyTables_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("articles");

    // Two rows per engine. newRow already fills the engine column, which is why just the two
    // counts are streamed.
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "no customers") << 0 << 2;
        TestSupport::newRow(engine, "no articles") << 2 << 0;
    }
}

void tst_DemoDataGenerator::ordersOnEmptyTables()
{
    QFETCH(Engine, engine);
    QFETCH(int, customers);
    QFETCH(int, articles);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);

    // Ten draws per customer and three per article. One of the two counts is zero, so its
    // generator must consume nothing.
    QList<double> draws(customers * 10 + articles * 3, 0.5);
    draws << 0.9 << 0.9 << 0.9; // three months, which would give 27 orders each
    ScriptedRandomSource source(draws);
    RandomSource::Override use(source);
    KUNDORA_TRY({
        Recordset rsKunden(cn, Table::Kunden);
        DemoDataGenerator::ZufallsKundenGenerieren(rsKunden, qint16(customers));
        Recordset rsArtikel(cn, Table::Artikel);
        DemoDataGenerator::ZufallsArtikelGenerieren(rsArtikel, qint16(articles));
        Recordset rsBestellungen(cn, Table::Bestellungen);
        QCOMPARE(DemoDataGenerator::customerKeys(rsBestellungen).size(), customers);
        QCOMPARE(DemoDataGenerator::articleKeys(rsBestellungen).size(), articles);
        DemoDataGenerator::ZufallsbestellungenGenerieren(rsBestellungen, 30, 3, 10);
    });
    // The three month draws are used up although no order can be placed, as monthDrawWithoutOrders
    // requires of the sink version.
    QCOMPARE(source.remaining(), 0);
    KUNDORA_TRY(QCOMPARE(Recordset(cn, Table::Bestellungen).eof(), true));
}

void tst_DemoDataGenerator::keysInStoredOrder_data()
{
    TestSupport::addEngineRows();
}

// Orders go to customers and articles by their place in the order they were stored; an index
// whose order differs (the surnames' sort keys, the article numbers) must not change it, or the
// same draws would give other demo data.
void tst_DemoDataGenerator::keysInStoredOrder()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<qint32> customers;
    QList<qint32> articles;
    // Names and numbers are stored in descending order, so reading them through an index on either
    // column would return the keys reversed and fail the comparison.
    KUNDORA_TRY({
        Connection cn(setting);
        for (const char *name : { "Zander", "Müller", "Adler" }) {
            Recordset kunden(cn, Table::Kunden);
            kunden.addNew();
            kunden.setField(QStringLiteral("Nachname"), QString::fromUtf8(name));
            kunden.update();
            // Read after update, while the record set still stands on the new row, so this is the
            // key the database gave it.
            customers << kunden.field(QStringLiteral("IDKunde")).toInt32();
        }
        for (const char *number : { "Z-3", "M-2", "A-1" }) {
            Recordset artikel(cn, Table::Artikel);
            artikel.addNew();
            artikel.setField(QStringLiteral("Artikelnummer"), QString::fromUtf8(number));
            artikel.setField(QStringLiteral("Artikelname"), QStringLiteral("Ware"));
            artikel.update();
            articles << artikel.field(QStringLiteral("IDArtikel")).toInt32();
        }
        Recordset orders(cn, Table::Bestellungen);
        QCOMPARE(DemoDataGenerator::customerKeys(orders), customers);
        QCOMPARE(DemoDataGenerator::articleKeys(orders), articles);
    });
}

// Starts the tests without a GUI. The moc output has to follow the class, because the class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_DemoDataGenerator)
#include "tst_demodatagenerator.moc"
