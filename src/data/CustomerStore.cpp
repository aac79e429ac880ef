#include "data/CustomerStore.h"

#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/SqlDialect.h"
#include "data/StoreSql.h"

#include <QSqlQuery>

namespace {

// At most one row: the query selects by key or stops after the first.
std::optional<CustomerRow> firstCustomer(const SqlDialect &dialect, QSqlQuery &query)
{
    QList<CustomerRow> rows = CustomerDirectory::rowsOf(query, dialect, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return std::move(rows.first());
}

// A null QString would be bound as NULL, which equals nothing, not even an empty column.
QString comparable(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

} // namespace

std::optional<CustomerRow> CustomerStore::find(qint32 key)
{
    QSqlQuery query = m_connection.prepare(m_connection.dialect().selectByKey(Table::Kunden));
    query.bindValue(0, key);
    m_connection.exec(query);
    return firstCustomer(m_connection.dialect(), query);
}

std::optional<CustomerRow> CustomerStore::findDuplicate(
    const QString &nachname, const QString &vorname, const QString &plz, qint32 exceptKey)
{
    QSqlQuery query = m_connection.prepare(m_connection.dialect().stores().customerDuplicate());
    query.bindValue(0, comparable(nachname));
    query.bindValue(1, comparable(vorname));
    query.bindValue(2, comparable(plz));
    query.bindValue(3, exceptKey);
    m_connection.exec(query);
    return firstCustomer(m_connection.dialect(), query);
}

qint32 CustomerStore::orderCount(qint32 key)
{
    QSqlQuery query = m_connection.prepare(m_connection.dialect().stores().customerOrderCount());
    query.bindValue(0, key);
    m_connection.exec(query);
    return query.next() ? Int32::fromWide(query.value(0).toLongLong()) : 0;
}

CustomerStore::RemoveResult CustomerStore::remove(qint32 key)
{
    QSqlQuery query
        = m_connection.prepare(m_connection.dialect().stores().deleteCustomerWithoutOrders());
    query.bindValue(0, key);
    query.bindValue(1, key);
    try {
        m_connection.exec(query);
    } catch (const KundoraError &) {
        // An order stored by another client at this moment makes the foreign key refuse.
        if (const qint32 orders = orderCount(key); orders > 0)
            return { Removal::HasOrders, orders };
        throw;
    }
    if (query.numRowsAffected() > 0)
        return { Removal::Deleted };
    if (const qint32 orders = orderCount(key); orders > 0)
        return { Removal::HasOrders, orders };
    return { Removal::NotFound };
}
