/*
 * Describes the three tables, their columns in order and each column's type, as constant data that
 * the rest of the program shares. Schema::table() hands out one description per table, and
 * indexOf() and keyIndex() search its columns for a position. The row writers build on both: they
 * walk the columns in order and leave out the one at keyIndex(). Each description is built on
 * first use and lives until the program ends, so the references stay valid.
 */
#include "data/Schema.h"

int TableInfo::indexOf(const QString &columnName) const
{
    // The comparison is exact, case included: "bestellDatum" is found at 4 in Bestellungen,
    // "Bestelldatum" gives -1.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name == columnName)
            return int(i);
    }
    return -1;
}

int TableInfo::keyIndex() const
{
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns.at(i).type == ColumnType::Key)
            return int(i);
    }
    return -1; // every table of ours has one
}

namespace Schema {

const TableInfo &table(Table table)
{
    // The order is also that of the values in a row given to RowWriter: with the key at 0, it
    // takes Kunden's values from places 1 to 7. Moving a column here moves its value there.
    static const TableInfo kunden { Table::Kunden, QStringLiteral("Kunden"),
        {
            { QStringLiteral("IDKunde"), ColumnType::Key },
            { QStringLiteral("Nachname"), ColumnType::Text, 50 },
            { QStringLiteral("Vorname"), ColumnType::Text, 50 },
            { QStringLiteral("Straße"), ColumnType::Text, 100 },
            { QStringLiteral("PLZ"), ColumnType::PostalCode, 10 },
            { QStringLiteral("Ort"), ColumnType::Text, 50 },
            { QStringLiteral("Geburtsdatum"), ColumnType::Date },
            { QStringLiteral("Telefonnummer"), ColumnType::Text, 30 },
        } };
    static const TableInfo artikel { Table::Artikel, QStringLiteral("Artikel"),
        {
            { QStringLiteral("IDArtikel"), ColumnType::Key },
            { QStringLiteral("Artikelname"), ColumnType::Text, 100 },
            { QStringLiteral("Kategorie"), ColumnType::Text, 50 },
            { QStringLiteral("Artikelnummer"), ColumnType::Text, 20 },
            { QStringLiteral("NettoPreis"), ColumnType::Currency },
            { QStringLiteral("Mwst"), ColumnType::Int16 },
        } };
    static const TableInfo bestellungen { Table::Bestellungen, QStringLiteral("Bestellungen"),
        {
            { QStringLiteral("IDBestellungen"), ColumnType::Key },
            { QStringLiteral("IDKunde"), ColumnType::Reference, 0, Table::Kunden },
            { QStringLiteral("IDArtikel"), ColumnType::Reference, 0, Table::Artikel },
            { QStringLiteral("BestellungsNr"), ColumnType::Int16 },
            { QStringLiteral("bestellDatum"), ColumnType::Date },
            { QStringLiteral("Stück"), ColumnType::WholeNumber },
        } };
    switch (table) {
    case Table::Kunden:
        return kunden;
    case Table::Artikel:
        return artikel;
    case Table::Bestellungen:
        break;
    }
    return bestellungen;
}

const QList<Column> &orderLinePrices()
{
    // Not among the columns of table(Table::Bestellungen), so a row for RowWriter has no place for
    // them.
    static const QList<Column> columns {
        { QStringLiteral("Einzelpreis"), ColumnType::Currency },
        { QStringLiteral("MwstSatz"), ColumnType::Int16 },
    };
    return columns;
}

const QList<Table> &allTables()
{
    // Bestellungen comes last because it refers to both others.
    static const QList<Table> tables { Table::Kunden, Table::Artikel, Table::Bestellungen };
    return tables;
}

} // namespace Schema
