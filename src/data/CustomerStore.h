#pragma once

#include "data/Connection.h"
#include "data/CustomerDirectory.h"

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
