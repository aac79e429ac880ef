#pragma once

#include "data/Connection.h"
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
    virtual QString connectOptions() const = 0;
    virtual QStringList sessionSetup() const = 0;

    QString quote(const QString &identifier) const;
    virtual QStringList createTable(Table table) const = 0;
    virtual QString statement(Statement statement) const = 0;

    QString selectAll(Table table) const;
    QString selectByKey(Table table) const;
    // Binds every column but the key, in column order; the key of the new row comes back as
    // the result's only value when insertReturnsKey() says so.
    virtual QString insert(Table table) const;
    virtual bool insertReturnsKey() const = 0;
    // Binds every column but the key, then the key.
    QString update(Table table) const;

    QString customerCount(bool filtered) const;
    // The keys of the customers, filtered, in the list's order: the sort column, then the key.
    QString customerKeys(bool filtered, CustomerSort sort, Qt::SortOrder order) const;
    // Every column of the first bound number of customers of the unfiltered list, in order.
    QString customerFirstPage(CustomerSort sort, Qt::SortOrder order) const;
    // Every column of the customers with the given number of keys bound, in no order.
    QString customersByKeys(int count) const;
    // What each of the filter's placeholders is bound to for the text typed, and how many
    // there are.
    virtual QString filterArgument(const QString &text) const = 0;
    virtual int filterPlaceholders() const = 0;
    // The filter text as a LIKE pattern that matches it anywhere, its wildcards escaped.
    static QString containsPattern(const QString &text);

    QString dropTable(Table table) const;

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
    };
    virtual BulkLoadSteps bulkLoad() const = 0;

    // "yyyy-MM-dd".
    static QByteArray isoDate(QDate date);

    // A value already converted to the column's type, as the driver binds it.
    virtual QVariant toStorage(const Column &column, const FieldValue &value) const = 0;
    virtual FieldValue fromStorage(const Column &column, const QVariant &value) const;
    // A value of a statement's result, whose column is not one of the schema's.
    static FieldValue fromGeneric(const QVariant &value);

protected:
    // Surname, first name or town contains the text bound, whatever the case of either.
    virtual QString customerFilter() const = 0;
    // What a text column is sorted by.
    virtual QString textSortKey(const QString &column) const = 0;

    // The index on a referencing column, as the schema creates it.
    QString createIndex(Table table, const QString &column) const;
    QString dropIndex(Table table, const QString &column) const;
    QString bulkColumns(Table table) const;

private:
    QString columnList(Table table, bool withKey) const;
    QString customerOrder(CustomerSort sort, Qt::SortOrder order) const;
};
