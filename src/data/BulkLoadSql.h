#pragma once

#include "data/Schema.h"
#include "data/SqlDialect.h"

#include <QList>
#include <QString>

#include <optional>

// Statements without parameters on whole tables, as the demo data sends them through
// Connection::value and execute: counts, keys, emptying, and what a bulk load of generated
// rows runs around its transaction (BulkLoadSql::steps says which apply).
enum class Statement {
    HighestOrderLineKey, // one value, or no row when Bestellungen is empty
    CustomerCount,
    ArticleCount,
    CustomerKeys, // rows of IDKunde
    ArticleKeys, // rows of IDArtikel
    DeleteOrderLines,
    DeleteArticles,
    DeleteCustomers,
    LargePageCache,
    NormalPageCache,
    ForeignKeysOff,
    ForeignKeysOn,
    DropOrderLineCustomerIndex,
    DropOrderLineArticleIndex,
    CreateOrderLineCustomerIndex,
    CreateOrderLineArticleIndex,
    // Around a bulk load into a Kunden that keeps sort keys (SQLite); the indexes are several
    // statements (BulkLoadSql::statements).
    DropCustomerSortKeyIndexes,
    CreateCustomerSortKeyIndexes,
    StopCustomerSortKeyOnInsert,
    KeepCustomerSortKeyOnInsert,
    FillCustomerSortKey,
    ForeignKeyViolations, // rows of (table, row id, referenced table); none when all is well
    OrderLineIndexes, // rows of the names of the indexes on Bestellungen
    // Each order line gets the price and rate of its article, where Bestellungen keeps them.
    PriceOrderLinesFromArticles,
};

// The statements of a bulk load of generated rows (BulkLoad, RowWriter) and of the demo
// data's work on whole tables.
class BulkLoadSql
{
public:
    static const BulkLoadSql &of(SqlDialect::Kind kind);
    virtual ~BulkLoadSql() = default;

    // Throws a program error for a statement the database does not know.
    virtual QString statement(Statement statement) const;
    // What Connection::execute runs, in order: the statement, or the several it stands for.
    virtual QStringList statements(Statement statement) const
    {
        return { this->statement(statement) };
    }

    // New rows: every column but the key, no key returned, placeholders as SQLite's own C
    // interface takes them, one row after another (rows of them in one statement).
    virtual QString insert(Table table, int rows = 1) const;
    // PostgreSQL: new rows of every column but the key, in that order, in COPY's text format.
    virtual QString copy(Table table) const;
    // New customers as insert() binds them, with the sort keys written in the same statement
    // from the bound texts, where Kunden keeps them (SQLite).
    virtual QString insertWithSortKeys(int rows = 1) const { return insert(Table::Kunden, rows); }

    // What a bulk load does around its one transaction, in order.
    struct Steps
    {
        QList<Statement> beforeTransaction; // session settings a transaction would ignore
        QList<Statement> atStart; // inside the transaction, before the first row
        QList<Statement> beforeCommit; // inside the transaction, after the last row
        std::optional<Statement> violations; // any row it returns fails the load
        QList<Statement> afterTransaction; // undoes beforeTransaction, after a rollback too
        // Where Kunden keeps sort keys: inside the transaction at its start
        // and before the commit.
        QList<Statement> sortKeyAtStart;
        QList<Statement> sortKeyBeforeCommit;
    };
    virtual Steps steps() const = 0;

protected:
    // The statements only one database knows.
    virtual QString ownStatement(Statement statement) const;
};
