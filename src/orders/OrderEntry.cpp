/*
 * Turns the texts of the order dialog into a stored order or a German message. store() checks in a
 * fixed order and returns at the first failure, so a result names one problem, and field() tells
 * which input it concerns. Only when the checks pass are the draft's lines copied into an
 * OrderToStore and handed to OrderBook, whose outcome is then translated into one of this class.
 */
#include "orders/OrderEntry.h"

#include "data/Connection.h"
#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/OrderBook.h"

OrderEntry::Field OrderEntry::Result::field() const
{
    // Without a default label the compiler can warn when a new outcome is not assigned to a field
    // here.
    switch (outcome) {
    case Outcome::NoCustomer:
    case Outcome::CustomerMissing:
        return Field::Customer;
    case Outcome::InvalidNumber:
    case Outcome::NumberTaken:
        return Field::Number;
    case Outcome::InvalidDate:
        return Field::Date;
    case Outcome::Stored:
    case Outcome::NothingToStore:
        break;
    }
    return Field::None;
}

std::optional<qint16> OrderEntry::parseOrderNumber(const QString &text, const QLocale &locale)
{
    const std::optional<qint32> number = OrderDraft::parseWholeNumber(
        text, OrderBook::FirstOrderNumber, qint32(Int16::Max), locale);
    if (!number)
        return std::nullopt;
    // Nothing is lost in the cast, as the upper bound above is the largest 16-bit value.
    return qint16(*number);
}

std::optional<DateValue> OrderEntry::parseOrderDate(const QString &text, const QLocale &locale)
{
    return DateValue::fromText(text, locale);
}

QString OrderEntry::dateText(QDate date)
{
    // Day and month are padded to two digits; an invalid date gives an empty text.
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString OrderEntry::numberText(std::optional<qint16> number)
{
    return number ? QString::number(*number) : QString();
}

OrderEntry::Result OrderEntry::store(Connection &connection, qint32 idKunde,
    const QString &bestellungsNr, const QString &bestelldatum, const OrderDraft &draft,
    const QLocale &locale, const std::function<void()> &afterChecks)
{
    // Tested first, so an empty draft is accepted even when the customer is missing or the number
    // and date are unreadable.
    if (draft.isEmpty())
        return { Outcome::NothingToStore, QString(), std::nullopt };
    // This covers an id that cannot belong to a selection; a positive id that the database lacks
    // comes back from OrderBook as CustomerMissing.
    if (idKunde <= 0)
        return { Outcome::NoCustomer,
            QStringLiteral(
                "Für diese Bestellung ist kein Kunde ausgewählt. Bitte wählen Sie im "
                "Hauptfenster zuerst einen Kunden aus und öffnen Sie dann die Bestellung."),
            std::nullopt };

    const std::optional<qint16> number = parseOrderNumber(bestellungsNr, locale);
    if (!number) {
        const QString message = bestellungsNr.trimmed().isEmpty()
            ? QStringLiteral(
                "Bitte geben Sie eine Bestellungs-Nr. ein: eine ganze Zahl von 1 bis 32767.")
            : QStringLiteral("Die Bestellungs-Nr. „%1“ ist keine ganze Zahl von 1 bis 32767.")
                  .arg(KundoraError::echo(bestellungsNr));
        return { Outcome::InvalidNumber, message, std::nullopt };
    }
    const std::optional<DateValue> datum = parseOrderDate(bestelldatum, locale);
    if (!datum) {
        // Today's date, written in the locale that also parses the input, shows the user a form
        // that fits.
        const QString example = DateValue::today().toText(locale);
        const QString message = bestelldatum.trimmed().isEmpty()
            ? QStringLiteral("Bitte geben Sie ein Bestelldatum ein, zum Beispiel %1.").arg(example)
            : QStringLiteral(
                "„%1“ ist kein gültiges Bestelldatum. Bitte geben Sie ein Datum wie %2 ein.")
                  .arg(KundoraError::echo(bestelldatum), example);
        return { Outcome::InvalidDate, message, std::nullopt };
    }
    // A year ahead is as far as an order is planned; beyond it the year was mistyped.
    if (datum->date() > QDate::currentDate().addYears(1)) {
        // A date exactly one year from today still passes, because only later ones are refused.
        return { Outcome::InvalidDate,
            QStringLiteral("Das Bestelldatum %1 liegt mehr als ein Jahr in der Zukunft. Bitte "
                           "prüfen Sie das Jahr.")
                .arg(datum->toText(locale)),
            std::nullopt };
    }

    // Price and rate are taken from the article as the draft holds it, not read again. The
    // position is not copied; the lines go over in the draft's order.
    OrderToStore order;
    order.idKunde = idKunde;
    order.bestellungsNr = *number;
    order.bestellDatum = *datum;
    for (const OrderLine &line : draft.lines())
        order.lines.append(
            { line.article.id, line.stueck, line.article.nettoPreis, line.article.mwst });

    // The connection is not used before this point, so a refusal above costs no database access.
    // Exceptions are not caught here and reach the caller.
    const OrderBook::StoreResult result = OrderBook(connection).store(order, afterChecks);
    switch (result.outcome) {
    case OrderBook::Outcome::Stored:
        break;
    case OrderBook::Outcome::CustomerMissing:
        return { Outcome::CustomerMissing,
            QStringLiteral(
                "Den Kunden mit der ID %1 gibt es in der Datenbank nicht mehr. Die Bestellung "
                "wurde nicht gespeichert.")
                .arg(idKunde),
            std::nullopt };
    // The first message says that the free number already stands in the field. That holds only if
    // the caller puts proposedNumber there; when no number is free, proposedNumber stays empty and
    // the other message is used.
    case OrderBook::Outcome::NumberTaken: {
        const QString message = result.nextFree
            ? QStringLiteral(
                "Die Bestellungs-Nr. %1 ist schon vergeben. Die nächste freie Nummer ist %2; "
                "sie steht jetzt im Feld „Bestellungs-Nr“. Mit „OK“ wird die Bestellung "
                "unter dieser Nummer gespeichert.")
                  .arg(*number)
                  .arg(*result.nextFree)
            : QStringLiteral(
                "Die Bestellungs-Nr. %1 ist schon vergeben, und es ist keine Nummer von 1 bis "
                "32767 mehr frei. Die Bestellung wurde nicht gespeichert.")
                  .arg(*number);
        return { Outcome::NumberTaken, message, result.nextFree };
    }
    }
    // Only Stored leaves the switch by break; the other outcomes have returned their refusal.
    return { Outcome::Stored, QString(), std::nullopt };
}
