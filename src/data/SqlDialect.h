#pragma once

#include "data/Connection.h"
#include "data/ConnectionLimits.h"
#include "data/CustomerDirectory.h"
#include "data/FieldValue.h"
#include "data/Schema.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The statements of order entry. Parameters are bound in the order given.
enum class OrderStatement {
    HighestOrderNumber, // MAX(BestellungsNr); null when Bestellungen is empty
    LowestFreeOrderNumber, // the smallest number from 1 up that no order uses; null when none is
                           // free
    OrderNumberUsed, // (BestellungsNr): a row when an order line carries the number
    CustomerExists, // (IDKunde): a row when the customer is there
    ArticleList, // IDArtikel, Artikelnummer, Artikelname, Kategorie, NettoPreis, Mwst by key
    LockOrderStore, // serialises order stores until the transaction ends; empty when not needed
};

// Everything that differs between the databases: SQL text, declared types, how a key is
// numbered and read back, and how dates and amounts are stored. Nothing outside src/data
// knows which database it talks to.
class SqlDialect
{
public:
    enum class Kind { SQLite, PostgreSQL };

    static std::unique_ptr<SqlDialect> create(Kind kind);
    virtual ~SqlDialect() = default;

    virtual Kind kind() const = 0;
    virtual QString driverName() const = 0;
    virtual QString connectOptions(const ConnectionLimits &limits) const = 0;
    virtual QStringList sessionSetup() const = 0;
    // For a connection that reads a few things once and closes, such as the one the start-up
    // step hands on: a count goes through every page of an index once, and keeping them all
    // would only take fresh memory for each page.
    virtual QStringList shortSessionSetup() const { return {}; }
    // One statement that takes the session's waiting limits as bound values (in milliseconds,
    // as text), or empty when the database has no such setting.
    virtual QString sessionLimits() const { return QString(); }
    virtual QStringList sessionLimitValues(const ConnectionLimits &) const { return {}; }

    QString quote(const QString &identifier) const;
    virtual QString statement(Statement statement) const = 0;

    // The table as this program makes it, and the indexes on its references.
    QString createTable(Table table) const;
    QStringList createIndexes(Table table) const;
    // The index on Bestellungen.BestellungsNr (one of Bestellungen's indexes).
    QString orderNumberIndex() const;
    // What schema 3 adds to Kunden where the database gains by it: the stored search text and
    // the index of the list's first order. A new Kunden has both from createTable and
    // createIndexes already.
    virtual QStringList addCustomerSearchText() const { return {}; }
    // Where the list's first order needs a function of ours (SQLite), Kunden keeps the sort
    // key of each surname in a column of its own, kept up by the program, with an index; a
    // trigger in the file empties the key when another program changes a surname, and one
    // that another program adds has none, so a stale key is never used. What schema 4 adds:
    // the column, filled, its index and the trigger; a new Kunden gets them too.
    virtual QStringList addCustomerSortKey() const { return {}; }
    // One row: whether Kunden has the stored sort key with its index and trigger. Empty where
    // the database never has it.
    virtual QString customerSortKeyPresent() const { return QString(); }
    // Temporary triggers of one connection that keep the key of every surname it writes.
    virtual QStringList customerSortKeyUpkeep() const { return {}; }
    // One row: whether a surname lacks its key; and the statement that gives it one.
    virtual QString customerSortKeyMissing() const { return QString(); }
    virtual QString fillCustomerSortKey() const { return QString(); }
    // The name of that column.
    static QString customerSortKeyName();

    // A new row for a bulk load: every column but the key, no key returned, placeholders as
    // the database's own C interface takes them.
    virtual QString bulkInsert(Table table) const;

    // What a bulk load of generated rows does around its one transaction, in order.
    struct BulkLoadSteps
    {
        QList<Statement> beforeTransaction; // session settings a transaction would ignore
        QList<Statement> atStart; // inside the transaction, before the first row
        QList<Statement> beforeCommit; // inside the transaction, after the last row
        std::optional<Statement> violations; // any row it returns fails the load
        QList<Statement> afterTransaction; // undoes beforeTransaction, after a rollback too
        // Where Kunden keeps the sort key of the surname: inside the transaction at its start
        // and before the commit.
        QList<Statement> sortKeyAtStart;
        QList<Statement> sortKeyBeforeCommit;
    };
    virtual BulkLoadSteps bulkLoad() const = 0;

    // "yyyy-MM-dd".
    static QByteArray isoDate(QDate date);
    // The type a column is declared with, as the database's catalog spells it back after
    // normalizedType().
    virtual QString declaredType(const Column &column) const = 0;
    static QString normalizedType(const QString &type);

    // What the start-up schema step reads and writes; see SchemaStep.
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
    // One row: whether this login owns the program's tables, and so may change their shape.
    // Empty where whoever may write the file may.
    virtual QString tablesOwned() const { return QString(); }
    // One row: whether Kunden has the stored search text and this login may read it. Empty
    // where the database never has it.
    virtual QString customerSearchTextPresent() const { return QString(); }

    QString selectAll(Table table) const;
    QString selectByKey(Table table) const;
    // Binds every column but the key, in column order; the key of the new row comes back as
    // the result's only value when insertReturnsKey() says so.
    virtual QString insert(Table table) const;
    virtual bool insertReturnsKey() const = 0;
    // Binds every column but the key, then the key, then the values read of every column but
    // the key: a row that another client changed or deleted meanwhile matches no row.
    QString update(Table table) const;

    // The filter binds filterPlaceholders() values, each filterArgument().
    QString customerCount(CustomerFilter filter) const;
    // The keys of the customers, filtered, in the list's order: the sort column, then the key.
    // storedSortKey: by surname through the stored key (see addCustomerSortKey), in the same
    // order.
    QString customerKeys(CustomerFilter filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey = false) const;
    // Every column of the first bound number of customers of the unfiltered list, in order.
    QString customerFirstPage(
        CustomerSort sort, Qt::SortOrder order, bool storedSortKey = false) const;
    // Binds the key twice; deletes nothing when the customer has order lines.
    QString deleteCustomerWithoutOrders() const;
    // The number of orders (order numbers) of the customer with the bound key.
    QString customerOrderCount() const;
    // All columns of the first other customer (key bound last) whose surname, first name and
    // postcode, without surrounding blanks, equal the bound ones regardless of case.
    QString customerDuplicate() const;

    // Binds the limit.
    QString customersByKey() const;
    // Binds count keys.
    QString customersWithKeys(int count) const;
    QString matchingCustomerKeys(CustomerFilter filter) const;
    // What each of the filter's placeholders is bound to for the text typed, and how many
    // there are, in either place it looks.
    virtual QString filterArgument(const QString &text) const = 0;
    virtual int filterPlaceholders() const = 0;
    // The filter text as a LIKE pattern that matches it anywhere, its wildcards escaped.
    static QString containsPattern(const QString &text);

    virtual QString orderStatement(OrderStatement statement) const;
    // Starts a transaction that holds the write lock from its first statement on, so that a
    // check and the write that depends on it see the same data.
    virtual QString beginWriteTransaction() const = 0;

    // A value already converted to the column's type, as the driver binds it.
    QVariant toStorage(const Column &column, const FieldValue &value) const;
    virtual FieldValue fromStorage(const Column &column, const QVariant &value) const;
    // A value of a statement's result, whose column is not one of the schema's.
    static FieldValue fromGeneric(const QVariant &value);

protected:
    // The part of a column's definition after its declared type: key, checks, reference.
    virtual QString constraint(const Column &column) const = 0;
    virtual QString lengthFunction() const = 0; // a text's length in characters
    virtual QVariant storedDate(QDate date) const = 0;
    virtual QVariant storedCurrency(const Currency &amount) const = 0;
    QString lengthCheck(const Column &column) const;
    QString int16Check(const Column &column) const;
    QString reference(const Column &column) const;

    // Surname, first name or town contains the text bound, whatever the case of either.
    virtual QString customerFilter() const = 0;
    // The same, found in Kunden's stored search text.
    virtual QString searchTextFilter() const;
    // The definition of Kunden's stored search text, and the index of the list's first order;
    // empty where the database has none.
    virtual QString customerSearchColumn() const { return QString(); }
    virtual QString customerOrderIndex() const { return QString(); }
    // The definition of Kunden's stored sort key; empty where the database has none.
    virtual QString customerSortKeyColumn() const { return QString(); }
    // What a text column is sorted by.
    virtual QString textSortKey(const QString &column) const = 0;
    // The column holds the bound value, both possibly null.
    virtual QString sameValue(const QString &column) const = 0;
    // The column's text without surrounding blanks, case folded, equals the bound one's.
    virtual QString sameTextIgnoringCase(const QString &column) const = 0;

    // The index on a referencing column, as the schema creates it.
    QString createIndex(Table table, const QString &column) const;
    QString dropIndex(Table table, const QString &column) const;
    QString bulkColumns(Table table) const;

private:
    QString columnList(Table table, bool withKey) const;
    QString customerOrder(
        CustomerSort sort, Qt::SortOrder order, bool storedSortKey, bool filtered) const;
    QString filterClause(CustomerFilter filter) const;
};
