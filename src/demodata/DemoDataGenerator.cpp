/*
 * Fills the customer, article and order tables with random but repeatable rows. The entry points
 * that take a Recordset wrap it in a RecordsetRows for the generators, which know only the RowSink
 * interface; for orders, the customer and article keys are read first over the same connection.
 * Helpers turn each draw into a list position or a number in a range. The sequence of draws
 * decides the rows, so adding, dropping or reordering one changes those that follow. The clock and
 * the key filter are static settings that the override classes replace for a while.
 */
#include "demodata/DemoDataGenerator.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/Currency.h"
#include "data/DateValue.h"
#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/RandomSource.h"
#include "data/Recordset.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

namespace {

// An empty function means that no override is active and currentDate() asks the system.
DemoDataGenerator::Clock &clockSetting()
{
    static DemoDataGenerator::Clock current;
    return current;
}

DemoDataGenerator::KeyFilter &keyFilterSetting()
{
    static DemoDataGenerator::KeyFilter current;
    return current;
}

// Each call uses up one value of the shared source. C++ leaves the evaluation order of function
// arguments open, so callers take several draws in separate statements.
double draw()
{
    return RandomSource::instance().next();
}

// A draw times a small whole number is a single-precision product, as it has always been
// computed; only the key lists, whose sizes are 32-bit counts, are picked in double precision.
// Near a whole number the two can differ, and with them the rows.
double singleProduct(double r, int factor)
{
    return double(float(r) * float(factor));
}

// Int(product) as a position 0 … size − 1. The clamp only matters for a draw that is not
// below 1, which a scripted source can hand out: a pick must never leave its list.
qsizetype position(double product, qsizetype size)
{
    const double index = std::floor(product);
    // Written as a negation so that NaN, for which the comparison is false, ends at 0 like a
    // negative product.
    if (!(index >= 0.0))
        return 0;
    // The size must be at least 1, as an empty list would yield −1 here. With size 10, a product
    // of 7.3 gives 7, and 10.0 is cut to 9.
    return index >= double(size) ? size - 1 : qsizetype(index);
}

// With size 5, a draw of 0.5 becomes 2.5 and so position 2. The size passed has to match the array
// that is indexed with the result.
std::size_t pick(double r, int size)
{
    return std::size_t(position(singleProduct(r, size), size));
}

// Like pick() but without narrowing to float: with 200 keys, a draw of 0.25 gives position 50.
// Callers make sure the list is not empty.
qsizetype pickKey(double r, qsizetype size)
{
    return position(r * double(size), size);
}

// Int(r × span) + base, for the numbers that are not picks from a list.
int wholeNumber(double r, int span, int base)
{
    // A draw of 0.5 with span 60 and base 1935 gives 1965. Nothing is clamped here, unlike in
    // pick(), so a draw of 1 gives base + span.
    return int(std::floor(singleProduct(r, span))) + base;
}

// Dates reach from year 100 to 9999; a month further back fails the run rather than reach
// the database as something else.
DateValue orderDate(QDate now, int monthsBack, int day)
{
    try {
        // The month goes in uncorrected and may be zero or negative: in March, five months back is
        // month −2, which fromYmd has to carry back to October of the previous year.
        return DateValue::fromYmd(now.year(), now.month() - monthsBack, day);
    } catch (const KundoraError &error) {
        // Only an overflow means that too many months were asked for; other errors go on
        // unchanged.
        if (error.number() != KundoraError::Overflow)
            throw;
        // The limit is the largest count whose day 0 still falls in year 100. In June 2024 it is
        // 1924 × 12 + 6 − 2 = 23092, which leads to February 100, whose day 0 is 31 January.
        throw KundoraError(KundoraError::Overflow,
            QStringLiteral("„Testdaten für Anzahl Monate“: Die Bestelldaten reichten so bis "
                           "vor das Jahr 100 zurück; bitte höchstens %1 Monate eingeben.")
                .arg((now.year() - 100) * 12 + now.month() - 2)); // day 0 is the month before
    }
}

// Refers to the record set without owning it, so the record set must outlive it. column() and
// set() are overridden as a pair: the numbers are the record set's own indexes, not positions in
// RowSink's name list.
class RecordsetRows : public RowSink
{
public:
    explicit RecordsetRows(Recordset &recordset)
        : m_recordset(recordset)
    { }

    void addNew() override { m_recordset.addNew(); }
    void setField(const QString &name, const FieldValue &value) override
    {
        m_recordset.setField(name, value);
    }
    int column(const QString &name) override { return m_recordset.columnIndex(name); }
    void set(int column, const FieldValue &value) override { m_recordset.setField(column, value); }
    FieldValue field(const QString &name) override { return m_recordset.field(name); }
    void update() override { m_recordset.update(); }

private:
    Recordset &m_recordset;
};

QList<qint32> readKeys(Connection &connection, Statement countStatement, Statement keysStatement,
    const QString &table, const QString &column)
{
    const qint32 count = connection.value(countStatement).toInt32();
    QList<qint32> keys;
    // An empty table is done here, without running the second query.
    if (count <= 0)
        return keys;
    keys.reserve(count);
    Recordset rows(connection, keysStatement);
    // Rows added by someone else since the count are left out rather than written past the
    // list's end; rows removed since leave the list shorter, so no pick lands on a gap.
    while (keys.size() < count && !rows.eof()) {
        try {
            keys.append(rows.field(column).toInt32());
        } catch (const KundoraError &error) {
            // Puts table and column in front of the message, so a key that does not convert can be
            // traced.
            throw error.prefixed(QStringLiteral("Tabelle „%1“, Spalte „%2“: ").arg(table, column));
        }
        rows.moveNext();
    }
    rows.close();
    return keys;
}

} // namespace

void DemoDataGenerator::ZufallsKundenGenerieren(Recordset &rsKunden, qint16 Anzahl)
{
    RecordsetRows rows(rsKunden);
    generateCustomers(rows, Anzahl);
}

void DemoDataGenerator::ZufallsArtikelGenerieren(Recordset &rsArtikel, qint16 Anzahl)
{
    RecordsetRows rows(rsArtikel);
    generateArticles(rows, Anzahl);
}

void DemoDataGenerator::ZufallsbestellungenGenerieren(Recordset &rsBestellungen,
    qint16 BestellungenProMonat, qint16 MonateDaten, qint16 AnzahlArtikelProBestellung)
{
    // Read before the first row is added, over the record set's own connection, so customers and
    // articles added earlier in the same open transaction are found too.
    QList<qint32> customers = customerKeys(rsBestellungen);
    QList<qint32> articles = articleKeys(rsBestellungen);
    // The filter may change both lists in place and even empty them; generateOrders() then writes
    // no lines.
    if (const KeyFilter &filter = keyFilterSetting())
        filter(customers, articles);
    RecordsetRows rows(rsBestellungen);
    generateOrders(
        rows, customers, articles, BestellungenProMonat, MonateDaten, AnzahlArtikelProBestellung);
}

QList<qint32> DemoDataGenerator::customerKeys(Recordset &recordset)
{
    return readKeys(recordset.activeConnection(), Statement::CustomerCount, Statement::CustomerKeys,
        QStringLiteral("Kunden"), QStringLiteral("IDKunde"));
}

QList<qint32> DemoDataGenerator::articleKeys(Recordset &recordset)
{
    return readKeys(recordset.activeConnection(), Statement::ArticleCount, Statement::ArticleKeys,
        QStringLiteral("Artikel"), QStringLiteral("IDArtikel"));
}

void DemoDataGenerator::generateCustomers(RowSink &rows, qint16 count)
{
    // A name listed twice comes up twice as often: Overbeck holds positions 2 and 5, so draws of
    // 0.2 and 0.5 both lead to it. Each list must keep the ten entries that pick() is told below.
    const std::array<QString, 10> nachnamen {
        QStringLiteral("Hagedorn"),
        QStringLiteral("Wittkamp"),
        QStringLiteral("Overbeck"),
        QStringLiteral("Kellner"),
        QStringLiteral("Brandt"),
        QStringLiteral("Overbeck"),
        QStringLiteral("Lindemann"),
        QStringLiteral("Focke"),
        QStringLiteral("Winter"),
        QStringLiteral("Schwarz"),
    };
    const std::array<QString, 10> vornamen {
        QStringLiteral("Bernd"),
        QStringLiteral("Heinz"),
        QStringLiteral("Ulrike"),
        QStringLiteral("Gerold"),
        QStringLiteral("Werner"),
        QStringLiteral("Stefan"),
        QStringLiteral("Silke"),
        QStringLiteral("Nadine"),
        QStringLiteral("Sabine"),
        QStringLiteral("Monika"),
    };
    const std::array<QString, 10> strassen {
        QStringLiteral("Lindenallee"),
        QStringLiteral("Am Wiesengrund"),
        QStringLiteral("Schulgasse"),
        QStringLiteral("Eichenweg"),
        QStringLiteral("Birkenhof"),
        QStringLiteral("Bahnhofstraße"),
        QStringLiteral("Breite Straße"),
        QStringLiteral("Feldweg"),
        QStringLiteral("Birkenhof"),
        QStringLiteral("Rosenstr."),
    };
    const std::array<QString, 10> orte {
        QStringLiteral("Wuppertal"),
        QStringLiteral("Ratingen"),
        QStringLiteral("München"),
        QStringLiteral("Düsseldorf"),
        QStringLiteral("Dresden"),
        QStringLiteral("Leipzig"),
        QStringLiteral("Hamburg"),
        QStringLiteral("Soest"),
        QStringLiteral("Werl"),
        QStringLiteral("Unna"),
    };
    const int nachname = rows.column(QStringLiteral("Nachname"));
    const int vorname = rows.column(QStringLiteral("Vorname"));
    const int strasse = rows.column(QStringLiteral("Straße"));
    const int ort = rows.column(QStringLiteral("Ort"));
    const int geburtsdatum = rows.column(QStringLiteral("Geburtsdatum"));
    const int plz = rows.column(QStringLiteral("PLZ"));
    const int telefonnummer = rows.column(QStringLiteral("Telefonnummer"));

    // A wide counter, so that a count of 32767 ends without stepping past the 16-bit range.
    for (int i = 1; i <= count; ++i) {
        rows.addNew();
        rows.set(nachname, nachnamen[pick(draw(), 10)]);
        rows.set(vorname, vornamen[pick(draw(), 10)]);
        rows.set(strasse, strassen[pick(draw(), 10)]);
        rows.set(ort, orte[pick(draw(), 10)]);
        // Year, month and day get a statement each so that their draws keep this order. The day
        // stops at 28, which each month has, so no birthday spills into the next month.
        const int year = wholeNumber(draw(), 60, 1935);
        const int month = wholeNumber(draw(), 12, 1);
        const int day = wholeNumber(draw(), 28, 1);
        rows.set(geburtsdatum, DateValue::fromYmd(year, month, day));
        rows.set(plz, float(wholeNumber(draw(), 30000, 10000)));
        const int first = wholeNumber(draw(), 30000, 10000);
        const int second = wholeNumber(draw(), 30000, 10000);
        rows.set(telefonnummer,
            QLatin1Char('0') + QString::number(first) + QLatin1Char('/') + QString::number(second));
        rows.update();
    }
}

void DemoDataGenerator::generateArticles(RowSink &rows, qint16 count)
{
    const std::array<QString, 10> namen {
        QStringLiteral("Genial Basic 2006"),
        QStringLiteral("Genial Basic 2009"),
        QStringLiteral("Database Perfekt 2006"),
        QStringLiteral("Database Perfekt 2009"),
        QStringLiteral("Visual D-Flat 2005"),
        QStringLiteral("Visual D-Flat 2008"),
        QStringLiteral("SwapInfo Server 2008"),
        QStringLiteral("Fenestra 2007"),
        QStringLiteral("Fenestra 2005"),
        QStringLiteral("Fenestra XP"),
    };
    // The price range of a kind of article: prices start at base, and the draw adds a share of
    // spread.
    struct Category
    {
        QString name;
        Currency spread;
        Currency base;
    };
    const std::array<Category, 5> kategorien {
        Category {
            QStringLiteral("Entwicklerbuch"), Currency::fromWhole(49), Currency::fromWhole(20) },
        Category {
            QStringLiteral("Einsteigerbuch"), Currency::fromWhole(19), Currency::fromWhole(20) },
        Category {
            QStringLiteral("Standard Edition"), Currency::fromWhole(99), Currency::fromWhole(200) },
        Category { QStringLiteral("Professional Edition"), Currency::fromWhole(199),
            Currency::fromWhole(200) },
        Category { QStringLiteral("Enterprise Edition"), Currency::fromWhole(299),
            Currency::fromWhole(300) },
    };
    const QString artikelname = QStringLiteral("Artikelname");
    const QString kategorie = QStringLiteral("Kategorie");
    const int artikelnameColumn = rows.column(artikelname);
    const int kategorieColumn = rows.column(kategorie);
    const int artikelnummer = rows.column(QStringLiteral("Artikelnummer"));
    const int nettoPreis = rows.column(QStringLiteral("NettoPreis"));
    const int mwst = rows.column(QStringLiteral("Mwst"));

    for (int i = 1; i <= count; ++i) {
        rows.addNew();
        rows.set(artikelnameColumn, namen[pick(draw(), 10)]);
        const std::size_t slot = pick(draw(), 5);
        const Category &category = kategorien[slot];
        rows.set(kategorieColumn, category.name);
        // The number is built from what the row holds now, not from the lists.
        const QString name = rows.field(artikelname).toText();
        const QString categoryName = rows.field(kategorie).toText();
        // Genial Basic 2006 as Entwicklerbuch in the first row becomes GenEnt0001. The counter
        // keeps the numbers of one call apart, since Enterprise Edition also shortens to Ent; from
        // 10000 on it takes five digits.
        rows.set(artikelnummer,
            name.left(3) + categoryName.left(3)
                + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
        const double r3 = draw();
        // Rounded down only after the base is added: for an Entwicklerbuch, 0.5 × 49 + 20 = 44.5
        // becomes 44.
        rows.set(nettoPreis,
            (Currency::fromDouble(r3 * category.spread.toDouble()) + category.base).floor());
        rows.set(mwst, qint16(slot < 2 ? 19 : 7));
        rows.update();
    }
}

// Each order draws a day, a customer and a line count, then each of its lines an article and a
// quantity. The lines of an order share number, date and customer. Rows stored before an exception
// stay in the sink, so undoing them is up to the caller.
void DemoDataGenerator::generateOrders(RowSink &rows, const QList<qint32> &customerKeys,
    const QList<qint32> &articleKeys, qint16 ordersPerMonth, qint16 months, qint16 linesPerOrder)
{
    const int idKunde = rows.column(QStringLiteral("IDKunde"));
    const int idArtikel = rows.column(QStringLiteral("IDArtikel"));
    const int bestellungsNr = rows.column(QStringLiteral("BestellungsNr"));
    const int bestellDatum = rows.column(QStringLiteral("bestellDatum"));
    const int stueck = rows.column(QStringLiteral("Stück"));
    // Without customers or articles there is nothing to pick; each month still takes its one
    // draw, so the draws that follow stay where they would be.
    const bool canOrder = !customerKeys.isEmpty() && !articleKeys.isEmpty();

    qint16 orderNumber = 0;
    for (int i = 1; i <= months; ++i) {
        // With a limit of 30, a draw of 0.5 gives 15 orders and 0.99 gives 29. A limit of zero or
        // below gives none.
        const qint16 orders = Int16::fromDouble(std::floor(singleProduct(draw(), ordersPerMonth)));
        if (!canOrder)
            continue;
        for (int order = 1; order <= orders; ++order) {
            const QDate now = currentDate();
            const int day = wholeNumber(draw(), 31, 0);
            const DateValue date = orderDate(now, i, day);
            const qint32 customer = customerKeys[pickKey(draw(), customerKeys.size())];
            // With a limit of 10, draws give 1 to 10 lines. A limit of 0 still gives one line,
            // while a negative one can end at zero or below, and then the line loop does not run.
            const qint16 lines = Int16::add(
                Int16::fromDouble(std::floor(singleProduct(draw(), linesPerOrder))), 1);
            // Counted up before use rather than after, so the 32767th order does not fail on
            // a number nobody uses; an order without lines still takes its number.
            if (orderNumber == Int16::Max)
                throw KundoraError(KundoraError::Overflow,
                    QStringLiteral(
                        "Tabelle „Bestellungen“, Spalte „BestellungsNr“: Für mehr als 32767 "
                        "Bestellungen reichen die Nummern nicht; bitte weniger Bestellungen "
                        "im Monat oder weniger Monate eingeben."));
            orderNumber = Int16::add(orderNumber, 1);
            for (int line = 1; line <= lines; ++line) {
                rows.addNew();
                rows.set(idKunde, customer);
                // Each line draws its article independently, so one order can hold the same
                // article twice.
                rows.set(idArtikel, articleKeys[pickKey(draw(), articleKeys.size())]);
                rows.set(bestellungsNr, orderNumber);
                rows.set(bestellDatum, date);
                rows.set(stueck, float(wholeNumber(draw(), 10, 1)));
                rows.update();
            }
        }
    }
}

QDate DemoDataGenerator::currentDate()
{
    if (const Clock &current = clockSetting())
        return current();
    // The C library's local date: QDate::currentDate() reads the time zone anew each time,
    // which cost more than all else an order takes.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!localtime_r(&now, &local))
        return QDate::currentDate();
    // The C structure counts years from 1900 and months from 0, so 124 and 5 mean June 2024.
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

DemoDataGenerator::ClockOverride::ClockOverride(Clock clock)
    : m_previous(std::exchange(clockSetting(), std::move(clock)))
{ }

DemoDataGenerator::ClockOverride::~ClockOverride()
{
    // Puts back what was set at construction. Nested overrides have to end in reverse order of
    // their creation, or the clock of one already ended would come back.
    clockSetting() = std::move(m_previous);
}

// The former filter is set aside until destruction, not combined with the new one.
DemoDataGenerator::KeyFilterOverride::KeyFilterOverride(KeyFilter filter)
    : m_previous(std::exchange(keyFilterSetting(), std::move(filter)))
{ }

DemoDataGenerator::KeyFilterOverride::~KeyFilterOverride()
{
    keyFilterSetting() = std::move(m_previous);
}
