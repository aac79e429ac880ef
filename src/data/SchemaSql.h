#pragma once

#include "data/Schema.h"
#include "data/SqlDialect.h"

#include <QString>
#include <QStringList>

// The statements of the schema step (SchemaStep): making the tables, reading the catalog to
// check their shape, recording the version, and the upgrade from each earlier version.
class SchemaSql
{
public:
    static const SchemaSql &of(SqlDialect::Kind kind);
    virtual ~SchemaSql() = default;

    // A missing table as this program makes it: the table, the indexes on its references and
    // what the customer list keeps with Kunden.
    QStringList create(Table table) const;
    // The parts of create(), for databases of earlier versions in tests.
    QString createTable(Table table) const;
    // What schema 5 adds to Bestellungen: the price columns of each line (Schema::
    // orderLinePrices) and the index of the orders' dates.
    QStringList addOrderLinePrices() const;
    QStringList createIndexes(Table table) const;
    // The index on Bestellungen.BestellungsNr (one of Bestellungen's indexes).
    static QString orderNumberIndex();
    // The index on a column of the table, as the schema creates it, and its removal.
    static QString createIndex(Table table, const QString &column);
    static QString dropIndex(Table table, const QString &column);

    // What schema 6 adds to Artikel: the unique index on its numbers, regardless of case and
    // of surrounding blanks as far as the database's own functions tell them, so that every
    // program writing the table keeps to it; and one row telling whether the stored numbers
    // allow it. Where another program left two equal numbers, the table stays without it.
    QString articleNumberIndex() const;
    QString articleNumbersDistinct() const;
    // What that index holds of each number, so that a sort by it reads the index.
    QString articleNumberKey() const;
    static QString articleNumberIndexName();
    // One row: whether Artikel has that index. A later open creates it once the stored
    // numbers allow it (SchemaStep).
    virtual QString articleNumberIndexPresent() const = 0;

    // PostgreSQL's catalog, one row: whether the table of the current schema has a generated
    // column of that name that this login may read (a column of that name the owner made
    // himself is his); and whether the trigram index of such a column is missing and this
    // login may make it (owner of the table, pg_trgm there or to be had), with the schema
    // pg_trgm goes to.
    static QString generatedColumnPresent(const QString &table, const QString &column);
    static QString trigramIndexWanted(
        const QString &table, const QString &column, const QString &index);

    // A statement of an upgrade step, written only when its condition, a query of one row
    // with one truth value, holds; an empty condition always does.
    struct UpgradeStatement
    {
        QString sql;
        QString onlyIf;
    };
    // The statements that bring a database of the version, whose missing tables are made
    // already, to the next version. The steps are listed in SchemaSql.cpp.
    // made: the tables the step has just made in today's shape, which need no upgrade.
    QList<UpgradeStatement> upgrade(int fromVersion, const QList<Table> &made = {}) const;

    // The type a column is declared with, as the database's catalog spells it back after
    // normalizedType().
    virtual QString declaredType(const Column &column) const = 0;
    static QString normalizedType(const QString &type);

    virtual QString tableNames() const = 0; // rows of the names of all tables in our schema
    virtual QString tableColumns() const = 0; // binds a table name; rows of column name and type
    // The table that holds the schema version; empty where the database file keeps it itself.
    virtual QString versionTable() const = 0;
    virtual QString readVersion() const = 0; // one row, one value
    // One row: whether this login may read the version table. Empty where anyone who can open
    // the database can.
    virtual QString versionReadable() const = 0;
    // Records the version; the version store is new when the database had none.
    virtual QStringList writeVersion(int version, bool newStore) const = 0;
    // One row: whether this login may create tables, and the schema they would go into.
    // Empty where nobody but the file system decides.
    virtual QString createRight() const = 0;
    // Applied once the file is known to be ours or is newly made; persistent in the file.
    virtual QStringList fileSetup() const = 0;
    // The program's notes on the database beyond its version, one text under each name, where
    // they are kept in a table of their own (SQLite, whose file keeps the version itself): the
    // table's name; one row telling whether it is there; a note's text (binds the name); and
    // the statements that write one, making the table first (the last binds name and text).
    // Other programs read and write the table as any other.
    virtual QString notesTable() const { return QString(); }
    virtual QString notesPresent() const { return QString(); }
    virtual QString readNote() const { return QString(); }
    virtual QStringList writeNote() const { return {}; }
    // One row: whether this login owns the program's tables, and so may change their shape.
    // Empty where whoever may write the file may.
    virtual QString tablesOwned() const { return QString(); }
    // One row: the schema the tables go into (empty when the login may use none), whether
    // this login may create tables there, how many of the program's tables are there, and
    // whether it may read, add, change and delete rows in all of them. Empty where nobody but
    // the file system decides.
    virtual QString accessRights() const { return QString(); }

protected:
    static QString quote(const QString &identifier) { return SqlDialect::quote(identifier); }
    // The part of a column's definition after its declared type: key, checks, reference.
    virtual QString constraint(const Column &column) const = 0;
    virtual QString lengthFunction() const = 0; // a text's length in characters
    virtual QString trimFunction() const = 0; // a text without surrounding blanks
    QString lengthCheck(const Column &column) const;
    static QString int16Check(const Column &column);
    static QString reference(const Column &column);

private:
    virtual SqlDialect::Kind kind() const = 0;
};
