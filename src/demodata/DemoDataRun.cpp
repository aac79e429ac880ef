/*
 * Replaces the contents of the three demo tables inside one transaction, and turns typed counts
 * into the numbers this needs. The BulkLoad made by the constructor holds that transaction; the
 * stage methods work on the same connection, and destroying the object before commit() drops their
 * work. The order is deletion, customers, articles, orders, since orders draw on keys that the
 * earlier stages stored. The static run() keeps this order itself, while other callers may take
 * the stages one by one.
 */
#include "demodata/DemoDataRun.h"

#include "data/BulkLoad.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/NumberParser.h"
#include "data/Recordset.h"
#include "demodata/DemoDataGenerator.h"

qint16 DemoDataRun::Counts::value(Input input) const
{
    switch (input) {
    case Input::Kundendaten:
        return kundendaten;
    case Input::Artikeldaten:
        return artikeldaten;
    case Input::BestellungenProMonat:
        return bestellungenProMonat;
    case Input::TestdatenMonate:
        return testdatenMonate;
    case Input::ArtikelProBestellung:
        return artikelProBestellung;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

bool DemoDataRun::hasData(Connection &connection)
{
    // Order lines refer to customers and articles, so these two counts see every row.
    return connection.value(Statement::CustomerCount).toInt32() > 0
        || connection.value(Statement::ArticleCount).toInt32() > 0;
}

DemoDataRun::Outcome DemoDataRun::run(Connection &connection, const Counts &counts)
{
    // Capturing by reference is enough, as the source is used only while this call lasts.
    return run(connection, [&counts](Input input) { return counts.value(input); });
}

DemoDataRun::DemoDataRun(Connection &connection)
    : m_connection(connection)
    , m_load(std::make_unique<BulkLoad>(connection))
{ }

// Defined here because the unique_ptr needs the full BulkLoad type to delete it, and the header
// only declares that class.
DemoDataRun::~DemoDataRun() = default;

void DemoDataRun::deleteAll()
{
    // Order lines first: they refer to customers and articles.
    m_connection.execute(Statement::DeleteOrderLines);
    m_connection.execute(Statement::DeleteArticles);
    m_connection.execute(Statement::DeleteCustomers);
}

void DemoDataRun::addCustomers(qint16 anzahl)
{
    Recordset rsKunden = Recordset::forAppending(m_connection, Table::Kunden);
    DemoDataGenerator::ZufallsKundenGenerieren(rsKunden, anzahl);
    rsKunden.close();
}

void DemoDataRun::addArticles(qint16 anzahl)
{
    Recordset rsArtikel = Recordset::forAppending(m_connection, Table::Artikel);
    DemoDataGenerator::ZufallsArtikelGenerieren(rsArtikel, anzahl);
    rsArtikel.close();
}

void DemoDataRun::addOrders(qint16 bestellungenProMonat, qint16 monate, qint16 artikelProBestellung)
{
    Recordset rsBestellungen = Recordset::forAppending(m_connection, Table::Bestellungen);
    // Reads the customer and article keys from the database, so both tables must be filled by now;
    // if either is empty, no lines are written.
    DemoDataGenerator::ZufallsbestellungenGenerieren(
        rsBestellungen, bestellungenProMonat, monate, artikelProBestellung);
    rsBestellungen.close();
    // The lines keep the price and rate of the article each was drawn for, as an order taken
    // in the dialog does; the columns the generator writes stay as they are.
    if (m_connection.hasOrderLinePrices())
        m_connection.execute(Statement::PriceOrderLinesFromArticles);
}

void DemoDataRun::commit()
{
    m_load->commit();
}

DemoDataRun::Outcome DemoDataRun::run(
    Connection &connection, const CountSource &counts, const StageHook &onStage)
{
    // Without a hook each stage simply goes ahead.
    const auto begin = [&onStage](Stage stage) { return !onStage || onStage(stage); };

    // Every way out before the commit rolls back.
    DemoDataRun run(connection);
    if (!begin(Stage::DeleteAll))
        return Outcome::Stopped;
    run.deleteAll();
    if (!begin(Stage::Customers))
        return Outcome::Stopped;
    run.addCustomers(counts(Input::Kundendaten));
    if (!begin(Stage::Articles))
        return Outcome::Stopped;
    run.addArticles(counts(Input::Artikeldaten));
    if (!begin(Stage::Orders))
        return Outcome::Stopped;
    // Three separate statements fix the order of asking, so when several of these counts are
    // invalid, the first one asked decides which error ends the run.
    const qint16 artikelProBestellung = counts(Input::ArtikelProBestellung);
    const qint16 monate = counts(Input::TestdatenMonate);
    const qint16 bestellungenProMonat = counts(Input::BestellungenProMonat);
    run.addOrders(bestellungenProMonat, monate, artikelProBestellung);
    run.commit();
    return Outcome::Done;
}

std::optional<qint16> DemoDataRun::parseCount(const QString &text, const QLocale &locale)
{
    if (const NumberParser::Result<qint16> count = NumberParser::toInt16(text, locale))
        return count.value();
    return std::nullopt;
}

qint16 DemoDataRun::toCount(Input input, const QString &text, const QLocale &locale)
{
    const NumberParser::Result<qint16> count = NumberParser::toInt16(text, locale);
    if (count)
        return count.value();
    // 40000 is a number but too large, hence an overflow; abc is no number, hence a type mismatch.
    // The message text is the same for both.
    const bool tooLarge = count.refusal() == NumberParser::Refusal::OutOfRange;
    throw KundoraError(tooLarge ? KundoraError::Overflow : KundoraError::TypeMismatch,
        invalidCountMessage(input, text));
}

// The names match the dialog's captions without their colon, so that a message leads the user to
// the right box; change both together.
QString DemoDataRun::fieldName(Input input)
{
    switch (input) {
    case Input::Kundendaten:
        return QStringLiteral("Anzahl Kundendaten in Datenbank");
    case Input::Artikeldaten:
        return QStringLiteral("Anzahl Artikel in Datenbank");
    case Input::BestellungenProMonat:
        return QStringLiteral("Anzahl Bestellungen im Monat (max)");
    case Input::TestdatenMonate:
        return QStringLiteral("Testdaten für Anzahl Monate");
    case Input::ArtikelProBestellung:
        return QStringLiteral("Anzahl Artikel pro Bestellung (max)");
    }
    return QString();
}

QString DemoDataRun::invalidCountMessage(Input input, const QString &text)
{
    // Spaces alone count as empty, as quoting them would show the user nothing.
    if (text.trimmed().isEmpty())
        return QStringLiteral(
            "„%1“ ist leer. Bitte eine ganze Zahl zwischen -32768 und 32767 eingeben.")
            .arg(fieldName(input));
    // Both values go into one arg() call, so a %1 typed by the user is shown as it is and not
    // replaced.
    return QStringLiteral("„%1“: „%2“ ist keine ganze Zahl zwischen -32768 und 32767.")
        .arg(fieldName(input), KundoraError::echo(text));
}
