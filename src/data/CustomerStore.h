#pragma once

#include "data/Connection.h"
#include "data/CustomerDirectory.h"

#include <QHash>
#include <QString>

#include <optional>

// Single customers by key: looking one up, finding a likely duplicate, and deleting one that
// has no orders.
class CustomerStore
{
public:
    explicit CustomerStore(Connection &connection)
        : m_connection(connection)
    { }

    std::optional<CustomerRow> find(qint32 key);
    // Another customer (not exceptKey) with the same surname, first name and postcode,
    // ignoring case and surrounding blanks.
    std::optional<CustomerRow> findDuplicate(
        const QString &nachname, const QString &vorname, const QString &plz, qint32 exceptKey = 0);
    // The comparison of findDuplicate() for many rows at once: the duplicateKey() of every
    // stored customer with its key (the lowest where several share one). SQLite folds case as
    // Qt does (SqliteFunctions); PostgreSQL's lower() agrees with that on German names.
    QHash<QString, qint32> duplicateKeys();
    // Surname, first name and postcode without surrounding blanks, case folded, in one text.
    static QString duplicateKey(
        const QString &nachname, const QString &vorname, const QString &plz);
    // Orders, not order lines: the distinct order numbers of the customer.
    qint32 orderCount(qint32 key);

    enum class Removal { Deleted, NotFound, HasOrders };
    struct RemoveResult
    {
        Removal outcome;
        qint32 orders = 0;
    };
    // Never cascades into Bestellungen: a customer with orders stays as it is.
    RemoveResult remove(qint32 key);

private:
    Connection &m_connection;
};
