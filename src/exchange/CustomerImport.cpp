#include "exchange/CustomerImport.h"

#include "data/Schema.h"

#include <QDate>
#include <QHash>

#include <array>
#include <optional>

namespace {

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

const std::array<QString, ColumnCount> &columnNames()
{
    static const std::array<QString, ColumnCount> names { QStringLiteral("Nachname"),
        QStringLiteral("Vorname"), QStringLiteral("Straße"), QStringLiteral("PLZ"),
        QStringLiteral("Ort"), QStringLiteral("Geburtsdatum"), QStringLiteral("Telefonnummer") };
    return names;
}

// Header keys (CustomerImport::headerKey) and the column each stands for; -1 is the key column,
// which is read past because new keys are given.
const QHash<QString, int> &knownHeaders()
{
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
        { QStringLiteral("telefon"), Telefonnummer },
        { QStringLiteral("telefonnummer"), Telefonnummer },
    };
    return headers;
}

int maxLength(ImportColumn column)
{
    const TableInfo &kunden = Schema::table(Table::Kunden);
    return kunden.columns.at(kunden.indexOf(columnNames().at(column))).maxLength;
}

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

QString CustomerImport::headerKey(const QString &name)
{
    QString key;
    const QString lower = name.toLower();
    for (const QChar c : lower) {
        if (c == u'ä')
            key += QStringLiteral("ae");
        else if (c == u'ö')
            key += QStringLiteral("oe");
        else if (c == u'ü')
            key += QStringLiteral("ue");
        else if (c == u'ß')
            key += QStringLiteral("ss");
        else if (c.isLetterOrNumber())
            key += c;
    }
    return key;
}

CustomerImport::Plan CustomerImport::plan(const CsvFile::Content &content)
{
    Plan plan;
    if (!content.isValid()) {
        plan.error = content.error;
        return plan;
    }
    if (content.rows.isEmpty()) {
        plan.error = QStringLiteral("Die Datei enthält keine Zeilen.");
        return plan;
    }
    // Where each of our columns is in the file; -1 when the file lacks it.
    std::array<qsizetype, ColumnCount> at;
    at.fill(-1);
    const QStringList &header = content.rows.first().fields;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const auto known = knownHeaders().constFind(headerKey(header.at(i)));
        if (known == knownHeaders().cend())
            plan.unknownColumns.append(header.at(i));
        else if (*known >= 0 && at[size_t(*known)] < 0)
            at[size_t(*known)] = i;
    }
    if (at[size_t(Nachname)] < 0) {
        plan.error = QStringLiteral(
            "Die erste Zeile der Datei nennt keine Spalte „Nachname“; ohne sie kann kein Kunde "
            "eingelesen werden.");
        return plan;
    }

    for (qsizetype r = 1; r < content.rows.size(); ++r) {
        const CsvFile::Row &row = content.rows.at(r);
        const auto field = [&](ImportColumn column) {
            const qsizetype i = at[size_t(column)];
            return i >= 0 && i < row.fields.size()
                ? CsvFile::unguardFormula(row.fields.at(i).trimmed())
                : QString();
        };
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
        std::optional<QString> tooLong;
        for (const ImportColumn column : { Nachname, Vorname, Strasse, Plz, Ort, Telefonnummer }) {
            const int longest = maxLength(column);
            if (longest > 0 && field(column).size() > longest) {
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
        if (const QString date = field(Geburtsdatum); !date.isEmpty()) {
            const std::optional<QDate> parsed = dateOf(date);
            if (!parsed) {
                refuse(QStringLiteral("„%1“ ist kein Datum.").arg(date.left(40)));
                continue;
            }
            customer.geburtsdatum = DateValue::fromDate(*parsed);
        }
        plan.accepted.append(customer);
        plan.acceptedLines.append(row.line);
    }
    return plan;
}
