#pragma once

#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/FieldValue.h"
#include "data/Schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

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
    // Binds every column but the key, then the key, then the values read of every column but
    // the key: a row that another client changed or deleted meanwhile matches no row.
    QString update(Table table) const;

    QString customerCount(bool filtered) const;
    QString customerPage(bool filtered, CustomerSort sort, Qt::SortOrder order) const;
    // The row number, counted from 0, of the customer with the bound key (bound last) in the
    // list's order; no row when the filter leaves it out.
    QString customerPosition(bool filtered, CustomerSort sort, Qt::SortOrder order) const;
    // Binds the key twice; deletes nothing when the customer has order lines.
    QString deleteCustomerWithoutOrders() const;
    // The number of orders (order numbers) of the customer with the bound key.
    QString customerOrderCount() const;
    // All columns of the first other customer (key bound last) whose surname, first name and
    // postcode, without surrounding blanks, equal the bound ones regardless of case.
    QString customerDuplicate() const;

    // The filter text as a LIKE pattern that matches it anywhere, its wildcards escaped.
    static QString containsPattern(const QString &text);

    QString dropTable(Table table) const;

    // A value already converted to the column's type, as the driver binds it.
    virtual QVariant toStorage(const Column &column, const FieldValue &value) const = 0;
    virtual FieldValue fromStorage(const Column &column, const QVariant &value) const;
    // A value of a statement's result, whose column is not one of the schema's.
    static FieldValue fromGeneric(const QVariant &value);

protected:
    // The column contains the bound pattern, whatever the case of either.
    virtual QString containsText(const QString &column) const = 0;
    virtual QString textOrder() const = 0;
    // The column holds the bound value, both possibly null.
    virtual QString sameValue(const QString &column) const = 0;
    // The column's text without surrounding blanks, case folded, equals the bound one's.
    virtual QString sameTextIgnoringCase(const QString &column) const = 0;

private:
    QString columnList(Table table, bool withKey) const;
    QString customerFilter() const;
    QString customerOrder(CustomerSort sort, Qt::SortOrder order) const;
};
