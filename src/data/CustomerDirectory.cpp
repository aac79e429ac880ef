/*
 * Reads the customer list in pieces: counts, keys in list order, whole rows for given keys, and
 * the place of one customer in the list. Each query takes its SQL from the dialect's customer
 * list, which is given the filter, the sort and whether stored sort keys can be used, and binds
 * values by position in the order that SQL expects. Keys and rows are fetched separately, so a
 * caller can hold a long list as keys and load only the rows it needs. A key together with its
 * sort values marks a place from which reading can go on.
 */
#include "data/CustomerDirectory.h"

#include "data/CustomerListSql.h"
#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/RowReader.h"
#include "data/SqlDialect.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>

namespace {

// Binds the filter's values from the first placeholder on and tells how many there were.
int bindFilter(QSqlQuery &query, const SqlDialect &dialect, const CustomerListSql::Filter &filter)
{
    // The count returned is also the index of the next free placeholder, where callers bind a key,
    // limit or offset.
    const QVariantList values = dialect.customerList().filterValues(filter);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    return int(values.size());
}

} // namespace

// Filters on the search text where the connection has one, otherwise on the columns; the other
// constructor lets the caller decide.
CustomerDirectory::CustomerDirectory(Connection &connection)
    : CustomerDirectory(connection,
        connection.hasCustomerSearchText() ? CustomerFilter::SearchText : CustomerFilter::Columns)
{ }

CustomerDirectory::CustomerDirectory(Connection &connection, CustomerFilter where)
    : m_connection(connection)
    , m_where(where)
{ }

// A text written by another program since the start lacks its key; the list is then sorted
// by the texts themselves, which gives the same order, only slower.
bool CustomerDirectory::storedSortKey(CustomerSort sort)
{
    // Sorting by customer number needs no stored text key, so the check query is spared.
    if (sort == CustomerSort::Kundennummer || !m_connection.hasCustomerSortKey())
        return false;
    QSqlQuery query = m_connection.prepare(m_connection.dialect().customerList().sortKeyMissing());
    m_connection.exec(query);
    // The statement answers whether a key is missing, hence the negation; no answer at all also
    // counts as not usable. The result is not remembered, because another program can write a row
    // between two calls.
    return query.next() && !query.value(0).toBool();
}

// Expects a query that has been executed and not yet stepped. The expected count only reserves
// room; more or fewer rows are read just the same.
QList<CustomerRow> CustomerDirectory::rowsOf(
    QSqlQuery &query, const SqlDialect &dialect, qsizetype expected)
{
    const TableInfo &kunden = Schema::table(Table::Kunden);
    const QSqlRecord record = query.record();
    // Columns are found by name once before the loop, so their order in the statement does not
    // matter, and a missing one throws instead of leaving its field silently empty.
    const auto columnOf = [&](const QString &name) {
        const int index = record.indexOf(name);
        if (index < 0)
            throw KundoraError::dataAccess(
                QStringLiteral("Die Spalte „%1“ fehlt im Ergebnis von Kunden.").arg(name));
        return index;
    };
    const int id = columnOf(kunden.key().name);
    const int nachname = columnOf(QStringLiteral("Nachname"));
    const int vorname = columnOf(QStringLiteral("Vorname"));
    const int strasse = columnOf(QStringLiteral("Straße"));
    const int plz = columnOf(QStringLiteral("PLZ"));
    const int ort = columnOf(QStringLiteral("Ort"));
    const int geburtsdatum = columnOf(QStringLiteral("Geburtsdatum"));
    const int telefonnummer = columnOf(QStringLiteral("Telefonnummer"));
    // The date goes through the dialect, which needs the column's description to convert the
    // stored form.
    const Column &birthColumn = kunden.columns.at(kunden.indexOf(QStringLiteral("Geburtsdatum")));
    auto text = [&](int column) {
        const QVariant value = query.value(column);
        return value.isNull() ? QString() : value.toString();
    };
    QList<CustomerRow> rows;
    rows.reserve(expected);
    while (query.next()) {
        CustomerRow row;
        row.id = dialect.fromStorage(kunden.key(), query.value(id)).toInt32();
        row.nachname = text(nachname);
        row.vorname = text(vorname);
        row.strasse = text(strasse);
        row.plz = text(plz);
        row.ort = text(ort);
        const FieldValue birth = dialect.fromStorage(birthColumn, query.value(geburtsdatum));
        // A missing birth date leaves the field as a new row has it.
        if (!birth.isNull())
            row.geburtsdatum = birth.toDate();
        row.telefonnummer = text(telefonnummer);
        rows.append(std::move(row));
    }
    return rows;
}

qint32 CustomerDirectory::count(const QString &filter)
{
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    QSqlQuery query = m_connection.prepare(m_connection.dialect().customerList().count(where));
    bindFilter(query, m_connection.dialect(), where);
    m_connection.exec(query);
    // Counts and keys arrive as 64-bit values and pass through Int32::fromWide here and in the
    // functions below, instead of a plain cast.
    return query.next() ? Int32::fromWide(query.value(0).toLongLong()) : 0;
}

QList<qint32> CustomerDirectory::keys(const QString &filter, CustomerSort sort, Qt::SortOrder order)
{
    return keys(filter, sort, order, -1);
}

// A limit of -1 is none.
QList<qint32> CustomerDirectory::keys(const QString &filter, CustomerSort sort, Qt::SortOrder order,
    qint32 limit, const std::function<bool()> &goOn)
{
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    QSqlQuery query = m_connection.prepare(m_connection.dialect().customerList().keys(
        where, sort, order, storedSortKey(sort), limit >= 0));
    // The limit's placeholder exists only when the statement was built with one, and it follows
    // the filter's values: with two of them it has index 2.
    const int placeholders = bindFilter(query, m_connection.dialect(), where);
    if (limit >= 0)
        query.bindValue(placeholders, limit);
    m_connection.exec(query);
    QList<qint32> result;
    // goOn is asked before each row is fetched. When it says no, the keys read so far are returned
    // like a complete result, so the caller has to know that it stopped the reading.
    while ((!goOn || goOn()) && query.next())
        result.append(Int32::fromWide(query.value(0).toLongLong()));
    return result;
}

QList<std::optional<CustomerRow>> CustomerDirectory::rows(const QList<qint32> &keys)
{
    // The result runs parallel to the keys: entry i belongs to key i and stays empty if that
    // customer is not found, for instance because it has been deleted since the keys were read.
    QList<std::optional<CustomerRow>> result(keys.size());
    if (keys.isEmpty())
        return result;
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query = m_connection.prepare(dialect.customerList().withKeys(int(keys.size())));
    for (qsizetype i = 0; i < keys.size(); ++i)
        query.bindValue(int(i), keys.at(i));
    m_connection.exec(query);
    // The rows are placed by key, not by the order in which they arrive. For a key given twice the
    // map keeps the later position, so only that entry is filled.
    QHash<qint32, qsizetype> positions;
    positions.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        positions.insert(keys.at(i), i);
    for (CustomerRow &row : rowsOf(query, dialect, keys.size())) {
        const auto position = positions.constFind(row.id);
        if (position != positions.cend())
            result[*position] = std::move(row);
    }
    return result;
}

CustomerDirectory::FirstPage CustomerDirectory::firstPage(
    CustomerSort sort, Qt::SortOrder order, qint32 limit)
{
    FirstPage page;
    page.rows = firstRows(sort, order, limit);
    // Fewer rows than the limit means the whole table has been read, so a second query is saved:
    // 37 rows at a limit of 100 make a total of 37. With exactly 100 rows there may be more, and
    // they are counted.
    page.total = page.rows.size() < limit ? qint32(page.rows.size()) : count(QString());
    return page;
}

QList<CustomerRow> CustomerDirectory::firstRows(
    CustomerSort sort, Qt::SortOrder order, qint32 limit)
{
    const SqlDialect &dialect = m_connection.dialect();
    // Fetches whole rows in one statement instead of keys first and rows afterwards; there is no
    // filter, so the limit is the first placeholder.
    QSqlQuery query
        = m_connection.prepare(dialect.customerList().firstPage(sort, order, storedSortKey(sort)));
    query.bindValue(0, limit);
    m_connection.exec(query);
    return rowsOf(query, dialect, limit);
}

std::unique_ptr<RowReader> CustomerDirectory::reader(
    const QString &filter, CustomerSort sort, Qt::SortOrder order)
{
    const CustomerListSql &list = m_connection.dialect().customerList();
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    // The statement and its values come from the same filter object and must stay together, since
    // the values are matched to placeholders by position.
    return RowReader::create(m_connection,
        list.shownColumns(where, sort, order, storedSortKey(sort)), list.filterValues(where));
}

QList<CustomerRow> CustomerDirectory::firstByKey(qint32 limit)
{
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query = m_connection.prepare(dialect.customerList().byKey());
    query.bindValue(0, limit);
    m_connection.exec(query);
    // Reserves nothing, as the limit may be far larger than the number of rows.
    return rowsOf(query, dialect, 0);
}

QList<qint32> CustomerDirectory::keys(const QString &filter)
{
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    // Takes no sort, so the query for missing sort keys is not run; callers that need list order
    // use the overloads with a sort.
    QSqlQuery query
        = m_connection.prepare(m_connection.dialect().customerList().matchingKeys(where));
    bindFilter(query, m_connection.dialect(), where);
    m_connection.exec(query);
    QList<qint32> result;
    while (query.next())
        result.append(Int32::fromWide(query.value(0).toLongLong()));
    return result;
}

bool CustomerDirectory::indexedOrder(CustomerSort sort)
{
    // The answer can change while the program runs, as it depends on the stored keys being
    // complete at this moment.
    return m_connection.dialect().customerList().indexedOrder(sort, storedSortKey(sort));
}

QList<qint32> CustomerDirectory::keysAt(const QString &filter, CustomerSort sort,
    Qt::SortOrder order, qint32 first, qint32 count, qint32 total)
{
    QList<qint32> result;
    if (count <= 0 || first < 0)
        return result;
    // Added in 64 bits, because first + count can exceed the 32-bit range.
    const qint64 wanted = qint64(first) + count;
    // A negative total means the length is unknown; the end is then capped only by the largest
    // 32-bit number, and reading stays forward.
    const qint64 length = total < 0 ? std::numeric_limits<qint32>::max() : total;
    const qint32 end = qint32(std::min(wanted, length));
    const qint32 limit = end - first;
    // A start at or beyond the end of the list gives an empty result without a query.
    if (limit <= 0)
        return result;
    // OFFSET steps over every row before it, so the back half is read from the end.
    const bool reverse = total >= 0 && first > total - end;
    // With total 1000, first 900 and count 50, end is 950. Since 900 is more than the 50 rows
    // behind the end, the statement runs in reverse, skips those 50 and reads rows 949 down to
    // 900. This holds only if total is the count for the same filter; otherwise the offset points
    // to other rows.
    const qint32 offset = reverse ? total - end : first;
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    QSqlQuery query = m_connection.prepare(m_connection.dialect().customerList().keysAt(
        where, sort, order, storedSortKey(sort), reverse));
    const int placeholder = bindFilter(query, m_connection.dialect(), where);
    // Limit first, then offset, both after the filter's values.
    query.bindValue(placeholder, limit);
    query.bindValue(placeholder + 1, offset);
    m_connection.exec(query);
    while (query.next())
        result.append(Int32::fromWide(query.value(0).toLongLong()));
    // Rows read from the end arrive backwards and are turned round, so callers get list order
    // either way.
    if (reverse)
        std::reverse(result.begin(), result.end());
    return result;
}

QList<qint32> CustomerDirectory::keysNearStart(
    const QString &filter, CustomerSort sort, Qt::SortOrder order, qint32 limit, qint32 within)
{
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query = m_connection.prepare(
        dialect.customerList().keysNearStart(where, sort, order, storedSortKey(sort)));
    // Here the range to look within comes first, so the filter's values move up by one and
    // bindFilter, which starts at 0, cannot be used. With two values the indexes are 0 for within,
    // 1 and 2 for the filter, and 3 for the limit.
    query.bindValue(0, within);
    const QVariantList values = dialect.customerList().filterValues(where);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i + 1), values.at(i));
    query.bindValue(int(values.size() + 1), limit);
    m_connection.exec(query);
    // No room kept for the limit: it may stand for "all", which is no size to allocate.
    QList<qint32> result;
    while (query.next())
        result.append(Int32::fromWide(query.value(0).toLongLong()));
    return result;
}

bool CustomerDirectory::finds(qint32 key, const QString &filter)
{
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    // by the key alone the value read is the key itself
    QSqlQuery query = m_connection.prepare(
        m_connection.dialect().customerList().sortValue(where, CustomerSort::Kundennummer, false));
    // bindFilter runs first as an argument and yields the index for the key. A row comes back only
    // if the customer exists and matches the filter.
    query.bindValue(bindFilter(query, m_connection.dialect(), where), key);
    m_connection.exec(query);
    return query.next();
}

std::optional<QVariantList> CustomerDirectory::sortValues(
    qint32 key, const QString &filter, CustomerSort sort)
{
    const CustomerListSql &list = m_connection.dialect().customerList();
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    QSqlQuery value = m_connection.prepare(list.sortValue(where, sort, storedSortKey(sort)));
    value.bindValue(bindFilter(value, m_connection.dialect(), where), key);
    m_connection.exec(value);
    // No row means the customer does not exist or the filter leaves it out; callers cannot tell
    // which.
    if (!value.next())
        return std::nullopt;
    QVariantList values;
    // Some sorts compare several columns; the values are kept in the order of sortParts, as
    // countBefore and keysAfter take them together with the key.
    for (qsizetype i = 0; i < CustomerListSql::sortParts(sort).size(); ++i)
        values << value.value(int(i));
    return values;
}

std::optional<qint32> CustomerDirectory::position(
    qint32 key, const QString &filter, CustomerSort sort, Qt::SortOrder order)
{
    // Two steps: the customer's own sort values are read, then the rows that come before them are
    // counted. That count is the position, starting at 0. The key goes along because customers can
    // share the same sort values.
    const std::optional<QVariantList> sortValues = this->sortValues(key, filter, sort);
    if (!sortValues)
        return std::nullopt;
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    const CustomerListSql::Bound count = m_connection.dialect().customerList().countBefore(
        where, sort, order, storedSortKey(sort), *sortValues, key);
    QSqlQuery before = m_connection.prepare(count.sql);
    for (qsizetype i = 0; i < count.values.size(); ++i)
        before.bindValue(int(i), count.values.at(i));
    m_connection.exec(before);
    if (!before.next())
        return std::nullopt;
    return Int32::fromWide(before.value(0).toLongLong());
}

QList<qint32> CustomerDirectory::keysAfter(const QString &filter, CustomerSort sort,
    Qt::SortOrder order, const QVariantList &sortValues, qint32 key, qint32 limit)
{
    QList<qint32> result;
    const CustomerListSql::Filter where = CustomerListSql::Filter::of(m_where, filter);
    const QList<CustomerListSql::Bound> ranges = m_connection.dialect().customerList().keysAfter(
        where, sort, order, storedSortKey(sort), sortValues, key);
    // The place after a key can be split into several ranges, read one after the other and
    // appended in that order. Reading stops once the limit is reached, so later ranges often cost
    // no query.
    for (const CustomerListSql::Bound &range : ranges) {
        if (result.size() >= limit)
            break;
        QSqlQuery query = m_connection.prepare(range.sql);
        for (qsizetype i = 0; i < range.values.size(); ++i)
            query.bindValue(int(i), range.values.at(i));
        // Each range is asked only for what is still lacking: at a limit of 50, after 30 keys from
        // the first range, the second gets 20. This placeholder is the last one.
        query.bindValue(int(range.values.size()), limit - qint32(result.size()));
        m_connection.exec(query);
        while (query.next())
            result.append(Int32::fromWide(query.value(0).toLongLong()));
    }
    return result;
}

std::optional<qint32> CustomerDirectory::positionFromEnd(
    qint32 key, const QString &filter, CustomerSort sort, Qt::SortOrder order, qint32 total)
{
    // The rows after it are the rows before it in the other direction.
    const std::optional<qint32> after = position(
        key, filter, sort, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (!after)
        return std::nullopt;
    // With a total of 10 and 3 rows after the customer, the position is 10 - 1 - 3 = 6. The total
    // has to be counted with the same filter, and the result is only as current as that count.
    return total - 1 - *after;
}
