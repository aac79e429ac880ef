/*
 * Looks up, compares and deletes customers with statements taken from the connection's SQL
 * dialect; the code here binds the values, runs the query and reads the result. Values are bound
 * by position, so their order must match the placeholders of the statement. Duplicates are sought
 * either one at a time in the database or, for many rows, in a hash filled by one pass over the
 * stored customers. Deleting is tried first, and orders are counted when no row went.
 */
#include "data/CustomerStore.h"

#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/Schema.h"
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
    // The list is local and about to be destroyed, so its row is moved out instead of copied.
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

QHash<QString, qint32> CustomerStore::duplicateKeys()
{
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query = m_connection.prepare(dialect.stores().customerDuplicateColumns());
    // Has to be set before the query runs. The rows are read once from front to back, so the
    // driver need not keep those already passed.
    query.setForwardOnly(true);
    m_connection.exec(query);
    const Column &key = Schema::table(Table::Kunden).key();
    QHash<QString, qint32> keys;
    // size() is -1 when the driver cannot tell the number of rows, as with SQLite; the hash then
    // grows as it fills.
    if (query.size() > 0)
        keys.reserve(query.size());
    while (query.next()) {
        const qint32 id = dialect.fromStorage(key, query.value(0)).toInt32();
        const QString text = duplicateKey(
            query.value(1).toString(), query.value(2).toString(), query.value(3).toString());
        const auto at = keys.find(text);
        // Rows may come in any order: keys 7, 3 and 9 with the same text store 7, replace it with
        // 3 and keep 3.
        if (at == keys.end())
            keys.insert(text, id);
        else if (id < at.value())
            at.value() = id;
    }
    return keys;
}

QString CustomerStore::duplicateKey(
    const QString &nachname, const QString &vorname, const QString &plz)
{
    // A unit separator cannot be typed into a name, so no two triples give one text.
    return nachname.trimmed().toCaseFolded() + u'\x1f' + vorname.trimmed().toCaseFolded() + u'\x1f'
        + plz.trimmed().toCaseFolded();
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
        // Without orders the refusal had another cause, so the original error goes on to the
        // caller.
        throw;
    }
    if (query.numRowsAffected() > 0)
        return { Removal::Deleted };
    // The row count alone does not say whether orders held the customer back or the key does not
    // exist.
    if (const qint32 orders = orderCount(key); orders > 0)
        return { Removal::HasOrders, orders };
    return { Removal::NotFound };
}
