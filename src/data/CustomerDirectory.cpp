#include "data/CustomerDirectory.h"

#include "data/Int16.h"
#include "data/SqlDialect.h"

#include <QHash>
#include <QSqlQuery>

namespace {

void bindFilter(QSqlQuery &query, const SqlDialect &dialect, const QString &filter)
{
    const QString argument = dialect.filterArgument(filter);
    for (int i = 0; i < 3; ++i)
        query.bindValue(i, argument);
}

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

    const TableInfo &kunden = Schema::table(Table::Kunden);
    const auto column = [&kunden](const char *name) { return kunden.indexOf(QLatin1String(name)); };
    const int id = column("IDKunde");
    const int nachname = column("Nachname");
    const int vorname = column("Vorname");
    const int strasse = kunden.indexOf(QStringLiteral("Straße"));
    const int plz = column("PLZ");
    const int ort = column("Ort");
    const int geburtsdatum = column("Geburtsdatum");
    const int telefonnummer = column("Telefonnummer");
    const auto text = [&query](int index) {
        const QVariant value = query.value(index);
        return value.isNull() ? QString() : value.toString();
    };
    while (query.next()) {
        CustomerRow row;
        row.id = dialect.fromStorage(kunden.columns.at(id), query.value(id)).toInt32();
        const auto position = positions.constFind(row.id);
        if (position == positions.cend())
            continue;
        row.nachname = text(nachname);
        row.vorname = text(vorname);
        row.strasse = text(strasse);
        row.plz = text(plz);
        row.ort = text(ort);
        const FieldValue birth = dialect.fromStorage(kunden.columns.at(geburtsdatum), query.value(geburtsdatum));
        if (!birth.isNull())
            row.geburtsdatum = birth.toDate();
        row.telefonnummer = text(telefonnummer);
        result[*position] = std::move(row);
    }
    return result;
}
