/*
 * Turns the parsed rows of a CSV file into customers that can be stored; nothing here writes to
 * the database. plan() finds the columns by the header and sorts each row that is not blank into
 * accepted or refused, with its line in the file. findDuplicates() then marks accepted rows whose
 * key is already stored or came earlier in the file, and rowsToStore() hands out the list with or
 * without them. All three work on one Plan, whose accepted, acceptedLines and isDuplicate belong
 * together by index.
 */
#include "exchange/CustomerImport.h"

#include "data/CustomerStore.h"
#include "data/KundoraError.h"
#include "data/Schema.h"
#include "exchange/ImportColumns.h"

#include <QDate>
#include <QHash>

#include <array>
#include <optional>
#include <utility>

namespace {

// The values index columnNames() and the lengths in maxLength(), so a new column needs its name at
// the same position, before ColumnCount.
enum ImportColumn {
    Nachname,
    Vorname,
    Strasse,
    Plz,
    Ort,
    Geburtsdatum,
    Telefonnummer,
    ColumnCount
};

// Used twice: in the messages to the user and to look up the columns of Kunden in maxLength(), so
// the spelling has to match the schema.
const std::array<QString, ColumnCount> &columnNames()
{
    static const std::array<QString, ColumnCount> names { QStringLiteral("Nachname"),
        QStringLiteral("Vorname"), QStringLiteral("Straße"), QStringLiteral("PLZ"),
        QStringLiteral("Ort"), QStringLiteral("Geburtsdatum"), QStringLiteral("Telefonnummer") };
    return names;
}

// Header keys (CsvFile::headerKey) and the column each stands for; -1 is the key column,
// which is read past because new keys are given.
const QHash<QString, int> &knownHeaders()
{
    // Keys must be spelt as headerKey() returns them, or they never match: "Kd.-Nr." arrives as
    // "kdnr", "Straße" as "strasse".
    static const QHash<QString, int> headers {
        { QStringLiteral("kdnr"), -1 },
        { QStringLiteral("idkunde"), -1 },
        { QStringLiteral("kundennummer"), -1 },
        { QStringLiteral("nachname"), Nachname },
        { QStringLiteral("name"), Nachname },
        { QStringLiteral("vorname"), Vorname },
        { QStringLiteral("strasse"), Strasse },
        { QStringLiteral("plz"), Plz },
        { QStringLiteral("postleitzahl"), Plz },
        { QStringLiteral("ort"), Ort },
        { QStringLiteral("wohnort"), Ort },
        { QStringLiteral("geburtsdatum"), Geburtsdatum },
        { QStringLiteral("geburtstag"), Geburtsdatum },
        { QStringLiteral("telefon"), Telefonnummer },
        { QStringLiteral("telefonnr"), Telefonnummer },
        { QStringLiteral("telefonnummer"), Telefonnummer },
    };
    return headers;
}

int maxLength(ImportColumn column)
{
    // Read from the schema once, at the first call. plan() takes a length of 0 or less as no
    // limit.
    static const std::array<int, ColumnCount> lengths = [] {
        const TableInfo &kunden = Schema::table(Table::Kunden);
        std::array<int, ColumnCount> result {};
        for (int c = 0; c < ColumnCount; ++c)
            result.at(size_t(c))
                = kunden.columns.at(kunden.indexOf(columnNames().at(size_t(c)))).maxLength;
        return result;
    }();
    return lengths.at(size_t(column));
}

// The whole text must fit one of the formats and be a real day: 31.02.1990 fits the pattern but
// gives nullopt.
std::optional<QDate> dateOf(const QString &text)
{
    for (const QString &format : { QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"),
             QStringLiteral("yyyy-MM-dd") }) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

} // namespace

CustomerImport::Plan CustomerImport::plan(const CsvFile::Content &content)
{
    Plan plan;
    plan.error = ImportColumns::unreadable(content);
    if (!plan.error.isEmpty())
        return plan;
    const ImportColumns columns(
        content.rows.first(), knownHeaders(), ColumnCount, plan.unknownColumns);
    // Nachname is the one column the file must have, since a row without it is refused below.
    if (!columns.has(Nachname)) {
        plan.error = ImportColumns::missing(columnNames().at(Nachname), QStringLiteral("Kunde"));
        return plan;
    }

    // Row 0 is the header. Messages use row.line instead of r, because empty lines and breaks
    // inside quotes make the two differ.
    for (qsizetype r = 1; r < content.rows.size(); ++r) {
        const CsvFile::Row &row = content.rows.at(r);
        if (row.isBlank())
            continue;
        const auto field = [&](ImportColumn column) { return columns.field(row, column); };
        const auto refuse = [&](const QString &reason) {
            plan.refused.append({ row.line, reason });
        };
        CustomerRow customer;
        customer.nachname = field(Nachname);
        customer.vorname = field(Vorname);
        customer.strasse = field(Strasse);
        customer.plz = field(Plz);
        customer.ort = field(Ort);
        customer.telefonnummer = field(Telefonnummer);
        if (customer.nachname.isEmpty()) {
            refuse(QStringLiteral("Der Nachname fehlt."));
            continue;
        }
        // The pairs refer to the strings in customer without copying them. The birth date is not
        // among them, as it is checked as a date below.
        const std::pair<ImportColumn, const QString &> texts[] = { { Nachname, customer.nachname },
            { Vorname, customer.vorname }, { Strasse, customer.strasse }, { Plz, customer.plz },
            { Ort, customer.ort }, { Telefonnummer, customer.telefonnummer } };
        std::optional<QString> tooLong;
        // Stops at the first text that is too long, so a row is refused with one reason only.
        for (const auto &[column, value] : texts) {
            const int longest = maxLength(column);
            if (longest > 0 && value.size() > longest) {
                tooLong = QStringLiteral("%1 ist zu lang (höchstens %2 Zeichen).")
                              .arg(columnNames().at(column))
                              .arg(longest);
                break;
            }
        }
        if (tooLong) {
            refuse(*tooLong);
            continue;
        }
        // An empty date is accepted and leaves geburtsdatum unset; only a text that is no date
        // refuses the row.
        if (const QString date = field(Geburtsdatum); !date.isEmpty()) {
            const std::optional<QDate> parsed = dateOf(date);
            if (!parsed) {
                refuse(QStringLiteral("„%1“ ist kein Datum.").arg(KundoraError::echo(date)));
                continue;
            }
            // Today still passes, tomorrow does not.
            if (*parsed > QDate::currentDate()) {
                refuse(QStringLiteral("Das Geburtsdatum %1 liegt in der Zukunft.")
                           .arg(parsed->toString(QStringLiteral("dd.MM.yyyy"))));
                continue;
            }
            customer.geburtsdatum = DateValue::fromDate(*parsed);
        }
        // Both lists grow together, so that index i means the same row in each.
        plan.accepted.append(customer);
        plan.acceptedLines.append(row.line);
    }
    // When reading broke off, for instance at a quote never closed, the rows before it stay
    // accepted and the break is listed as one more refusal.
    if (!content.isValid())
        plan.refused.append({ content.errorLine, content.error });
    return plan;
}

void CustomerImport::findDuplicates(Plan &plan, const QHash<QString, qint32> &stored)
{
    // Earlier results are dropped first, so the same plan can be checked again against other
    // stored keys.
    plan.isDuplicate.fill(false, plan.accepted.size());
    plan.duplicates.clear();
    QHash<QString, qint32> earlier; // accepted rows by duplicate key, their lines
    for (qsizetype i = 0; i < plan.accepted.size(); ++i) {
        const CustomerRow &row = plan.accepted.at(i);
        const QString key = CustomerStore::duplicateKey(row.nachname, row.vorname, row.plz);
        const qint32 line = plan.acceptedLines.at(i);
        const QString who = QStringLiteral("%1, %2, %3")
                                .arg(KundoraError::echo(row.nachname),
                                    KundoraError::echo(row.vorname), KundoraError::echo(row.plz));
        // A stored customer is looked for first, so its number is reported even when the file
        // repeats the row too.
        if (const auto found = stored.constFind(key); found != stored.cend()) {
            plan.isDuplicate[i] = true;
            plan.duplicates.append({ line,
                QStringLiteral("%1 ist schon gespeichert (Kd.-Nr. %2).").arg(who).arg(*found) });
        } else if (const auto before = earlier.constFind(key); before != earlier.cend()) {
            plan.isDuplicate[i] = true;
            plan.duplicates.append(
                { line, QStringLiteral("%1 steht schon in Zeile %2.").arg(who).arg(*before) });
        } else {
            earlier.insert(key, line);
        }
    }
}

QList<CustomerRow> CustomerImport::rowsToStore(const Plan &plan, bool withDuplicates)
{
    // Without a preceding findDuplicates() duplicates is empty, and every accepted row is
    // returned.
    if (withDuplicates || plan.duplicates.isEmpty())
        return plan.accepted;
    // Each marked row has exactly one entry in duplicates, so the difference is the final size.
    QList<CustomerRow> rows;
    rows.reserve(plan.accepted.size() - plan.duplicates.size());
    for (qsizetype i = 0; i < plan.accepted.size(); ++i) {
        if (!plan.isDuplicate.value(i))
            rows.append(plan.accepted.at(i));
    }
    return rows;
}
