#pragma once

#include "data/ConnectionLimits.h"
#include "data/FieldValue.h"
#include "data/Schema.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class BulkLoadSql;
class CustomerListSql;
class SchemaSql;
class StoreSql;

// What differs between the databases, in one object per database: how a session is opened and
// set up, how a row of any table is read, written and numbered, and how dates and amounts are
// stored. The statements of each concern are in units of their own, reached from here: the
// schema and its catalog (SchemaSql), the customer list (CustomerListSql), the stores of
// addresses, orders and articles (StoreSql), and the bulk load of the demo data (BulkLoadSql).
// Nothing outside src/data knows which database it talks to.
class SqlDialect
{
public:
    enum class Kind { SQLite, PostgreSQL };

    static std::unique_ptr<SqlDialect> create(Kind kind);
    virtual ~SqlDialect() = default;

    virtual Kind kind() const = 0;
    const SchemaSql &schema() const;
    const CustomerListSql &customerList() const;
    const StoreSql &stores() const;
    const BulkLoadSql &bulkLoad() const;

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
    // Starts a transaction that holds the write lock from its first statement on, so that a
    // check and the write that depends on it see the same data.
    virtual QString beginWriteTransaction() const = 0;

    static QString quote(const QString &identifier);
    // The table's columns, quoted, in column order.
    static QString columnList(Table table, bool withKey);

    QString selectAll(Table table) const;
    // Every row in the order of the keys: without an order SQLite may read a smaller index that
    // holds every column, in that index's order.
    QString selectAllByKey(Table table) const;
    QString selectByKey(Table table) const;
    // Binds every column but the key, in column order; the key of the new row comes back as
    // the result's only value when insertReturnsKey() says so.
    virtual QString insert(Table table) const;
    virtual bool insertReturnsKey() const = 0;
    // Binds every column but the key, then the key, then the values read of every column but
    // the key: a row that another client changed or deleted meanwhile matches no row.
    QString update(Table table) const;

    // "yyyy-MM-dd".
    static QByteArray isoDate(QDate date);
    // A value already converted to the column's type, as the driver binds it.
    QVariant toStorage(const Column &column, const FieldValue &value) const;
    virtual FieldValue fromStorage(const Column &column, const QVariant &value) const;
    // A value of a statement's result, whose column is not one of the schema's.
    static FieldValue fromGeneric(const QVariant &value);

protected:
    virtual QVariant storedDate(QDate date) const = 0;
    virtual QVariant storedCurrency(const Currency &amount) const = 0;
    // The column holds the bound value, both possibly null.
    virtual QString sameValue(const QString &column) const = 0;
};
