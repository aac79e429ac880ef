#include "data/CustomerDirectory.h"

#include "data/Int16.h"
#include "data/SqlDialect.h"

#include <QHash>
#include <QSqlQuery>

namespace {

void bindFilter(QSqlQuery &query, const SqlDialect &dialect, const QString &filter)
{
    const QString argument = dialect.filterArgument(filter);
    for (int i = 0; i < dialect.filterPlaceholders(); ++i)
        query.bindValue(i, argument);
}

// The columns of a row of Kunden as selectAll lists them, by name.
class RowReader
{
public:
    explicit RowReader(const SqlDialect &dialect)
        : m_dialect(dialect)
    { }

    CustomerRow operator()(const QSqlQuery &query) const
    {
        const auto text = [&query](int index) {
            const QVariant value = query.value(index);
            return value.isNull() ? QString() : value.toString();
        };
        CustomerRow row;
        row.id = m_dialect.fromStorage(m_kunden.columns.at(m_id), query.value(m_id)).toInt32();
        row.nachname = text(m_nachname);
        row.vorname = text(m_vorname);
        row.strasse = text(m_strasse);
        row.plz = text(m_plz);
        row.ort = text(m_ort);
        const FieldValue birth = m_dialect.fromStorage(m_kunden.columns.at(m_geburtsdatum), query.value(m_geburtsdatum));
        if (!birth.isNull())
            row.geburtsdatum = birth.toDate();
        row.telefonnummer = text(m_telefonnummer);
        return row;
    }

private:
    const SqlDialect &m_dialect;
    const TableInfo &m_kunden = Schema::table(Table::Kunden);
    const int m_id = m_kunden.indexOf(QStringLiteral("IDKunde"));
    const int m_nachname = m_kunden.indexOf(QStringLiteral("Nachname"));
    const int m_vorname = m_kunden.indexOf(QStringLiteral("Vorname"));
    const int m_strasse = m_kunden.indexOf(QStringLiteral("Straße"));
    const int m_plz = m_kunden.indexOf(QStringLiteral("PLZ"));
    const int m_ort = m_kunden.indexOf(QStringLiteral("Ort"));
    const int m_geburtsdatum = m_kunden.indexOf(QStringLiteral("Geburtsdatum"));
    const int m_telefonnummer = m_kunden.indexOf(QStringLiteral("Telefonnummer"));
};

} // namespace

qint32 CustomerDirectory::count(const QString &filter)
{
    const bool filtered = !filter.isEmpty();
    QSqlQuery query = m_connection.prepare(m_connection.dialect().customerCount(filtered));
    if (filtered)
        bindFilter(query, m_connection.dialect(), filter);
    m_connection.exec(query);
    return query.next() ? Int32::fromWide(query.value(0).toLongLong()) : 0;
}

QList<qint32> CustomerDirectory::keys(const QString &filter, CustomerSort sort, Qt::SortOrder order)
{
    const SqlDialect &dialect = m_connection.dialect();
    const bool filtered = !filter.isEmpty();
    QSqlQuery query = m_connection.prepare(dialect.customerKeys(filtered, sort, order));
    if (filtered)
        bindFilter(query, dialect, filter);
    m_connection.exec(query);
    QList<qint32> result;
    while (query.next())
        result.append(Int32::fromWide(query.value(0).toLongLong()));
    return result;
}

QList<std::optional<CustomerRow>> CustomerDirectory::rows(const QList<qint32> &keys)
{
    QList<std::optional<CustomerRow>> result(keys.size());
    if (keys.isEmpty())
        return result;
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query = m_connection.prepare(dialect.customersByKeys(int(keys.size())));
    for (qsizetype i = 0; i < keys.size(); ++i)
        query.bindValue(int(i), keys.at(i));
    m_connection.exec(query);

    QHash<qint32, qsizetype> positions;
    positions.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        positions.insert(keys.at(i), i);

    const RowReader read(dialect);
    while (query.next()) {
        CustomerRow row = read(query);
        const auto position = positions.constFind(row.id);
        if (position != positions.cend())
            result[*position] = std::move(row);
    }
    return result;
}

CustomerDirectory::FirstPage CustomerDirectory::firstPage(CustomerSort sort, Qt::SortOrder order, qint32 limit)
{
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query = m_connection.prepare(dialect.customerFirstPage(sort, order));
    query.bindValue(0, limit);
    m_connection.exec(query);
    FirstPage page;
    const RowReader read(dialect);
    page.rows.reserve(limit);
    while (query.next())
        page.rows.append(read(query));
    page.total = page.rows.size() < limit ? qint32(page.rows.size()) : count(QString());
    return page;
}
