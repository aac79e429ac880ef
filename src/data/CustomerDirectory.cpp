#include "data/CustomerDirectory.h"

#include "data/Int16.h"
#include "data/SqlDialect.h"

#include <QSqlQuery>

namespace {

void bindFilter(QSqlQuery &query, const QString &filter)
{
    const QString pattern = SqlDialect::containsPattern(filter);
    for (int i = 0; i < 3; ++i)
        query.bindValue(i, pattern);
}

} // namespace

qint32 CustomerDirectory::count(const QString &filter)
{
    const bool filtered = !filter.isEmpty();
    QSqlQuery query = m_connection.prepare(m_connection.dialect().customerCount(filtered));
    if (filtered)
        bindFilter(query, filter);
    m_connection.exec(query);
    return query.next() ? Int32::fromWide(query.value(0).toLongLong()) : 0;
}

QList<CustomerRow> CustomerDirectory::page(const QString &filter, CustomerSort sort, Qt::SortOrder order,
                                           qint32 offset, qint32 limit)
{
    const SqlDialect &dialect = m_connection.dialect();
    const bool filtered = !filter.isEmpty();
    QSqlQuery query = m_connection.prepare(dialect.customerPage(filtered, sort, order));
    int position = 0;
    if (filtered) {
        bindFilter(query, filter);
        position = 3;
    }
    query.bindValue(position, limit);
    query.bindValue(position + 1, offset);
    m_connection.exec(query);

    const TableInfo &kunden = Schema::table(Table::Kunden);
    auto text = [&](int column) {
        const QVariant value = query.value(column);
        return value.isNull() ? QString() : value.toString();
    };
    QList<CustomerRow> rows;
    rows.reserve(limit);
    while (query.next()) {
        CustomerRow row;
        row.id = dialect.fromStorage(kunden.columns.at(0), query.value(0)).toInt32();
        row.nachname = text(1);
        row.vorname = text(2);
        row.strasse = text(3);
        row.plz = text(4);
        row.ort = text(5);
        const FieldValue birth = dialect.fromStorage(kunden.columns.at(6), query.value(6));
        if (!birth.isNull())
            row.geburtsdatum = birth.toDate();
        row.telefonnummer = text(7);
        rows.append(std::move(row));
    }
    return rows;
}

std::optional<qint32> CustomerDirectory::position(const QString &filter, CustomerSort sort, Qt::SortOrder order,
                                                  qint32 key)
{
    const bool filtered = !filter.isEmpty();
    QSqlQuery query = m_connection.prepare(m_connection.dialect().customerPosition(filtered, sort, order));
    int position = 0;
    if (filtered) {
        bindFilter(query, filter);
        position = 3;
    }
    query.bindValue(position, key);
    m_connection.exec(query);
    if (!query.next())
        return std::nullopt;
    return Int32::fromWide(query.value(0).toLongLong());
}
