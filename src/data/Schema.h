#pragma once

#include <QList>
#include <QString>

enum class Table { Kunden, Artikel, Bestellungen };

// What a column takes; the dialects turn this into declared types and storage values.
enum class ColumnType {
    Key, // numbered by the database, never written
    Text, // up to maxLength characters
    PostalCode, // text, or a whole number stored as its digits
    Date, // a calendar date; a text must convert, an empty text is NULL
    Currency, // exact to four places
    Int16,
    WholeNumber, // 32-bit
    Reference, // 32-bit key of another table
};

struct Column
{
    QString name;
    ColumnType type;
    int maxLength = 0;
    Table references = Table::Kunden; // for ColumnType::Reference
};

struct TableInfo
{
    Table table;
    QString name;
    QList<Column> columns;

    int indexOf(const QString &columnName) const; // -1 when unknown
    int keyIndex() const;
    const Column &key() const { return columns.at(keyIndex()); }
};

namespace Schema {
const TableInfo &table(Table table);
const QList<Table> &allTables(); // in the order of creation: referenced tables first
// Kept with each order line from schema 5 on, both nullable: the net unit price and the tax
// rate as the line was ordered. Not among the columns of table(Bestellungen): lines of other
// programs and of earlier versions have none, and a database whose tables this login may not
// change works without them (DatabaseStatus::orderLinePrices).
const QList<Column> &orderLinePrices();
// The version of the tables' shape this program makes and needs; see SchemaStep. A new shape
// raises it and adds its upgrade step to the list in SchemaSql.cpp (the build checks that
// there is one step per version).
inline constexpr int Version = 11;
} // namespace Schema
