#include "data/StoreSql.h"

#include "data/SqliteFunctions.h"

namespace {

QString quote(const QString &identifier)
{
    return SqlDialect::quote(identifier);
}

class SqliteStoreSql final : public StoreSql
{
protected:
    QString sameTextIgnoringCase(const QString &column) const override
    {
        return QStringLiteral("%1(trim(coalesce(%2, ''))) = %1(trim(?))")
            .arg(QLatin1String(SqliteFunctions::FoldFunction), quote(column));
    }
};

class PostgresStoreSql final : public StoreSql
{
public:
    QString orderStatement(OrderStatement statement) const override
    {
        // A transaction-level advisory lock under one fixed key, the same in every client: the
        // second store waits until the first has committed and then sees its lines.
        if (statement == OrderStatement::LockOrderStore)
            return QStringLiteral("SELECT pg_advisory_xact_lock(4711000309)");
        return StoreSql::orderStatement(statement);
    }

protected:
    QString sameTextIgnoringCase(const QString &column) const override
    {
        return QStringLiteral("lower(btrim(coalesce(%1, ''))) = lower(btrim(?))")
            .arg(quote(column));
    }
};

} // namespace

const StoreSql &StoreSql::of(SqlDialect::Kind kind)
{
    static const SqliteStoreSql sqlite;
    static const PostgresStoreSql postgres;
    if (kind == SqlDialect::Kind::SQLite)
        return sqlite;
    return postgres;
}

QString StoreSql::deleteCustomerWithoutOrders() const
{
    const QString key = quote(Schema::table(Table::Kunden).key().name);
    return QStringLiteral(
        "DELETE FROM %1 WHERE %2 = ? AND NOT EXISTS (SELECT 1 FROM %3 WHERE %3.%2 = ?)")
        .arg(quote(Schema::table(Table::Kunden).name), key,
            quote(Schema::table(Table::Bestellungen).name));
}

QString StoreSql::customerOrderCount() const
{
    // A line without an order number counts as an order of its own.
    return QStringLiteral("SELECT COUNT(DISTINCT %1) + COUNT(*) - COUNT(%1) FROM %2 WHERE %3 = ?")
        .arg(quote(QStringLiteral("BestellungsNr")), quote(Schema::table(Table::Bestellungen).name),
            quote(Schema::table(Table::Kunden).key().name));
}

QString StoreSql::customerDuplicate() const
{
    const TableInfo &kunden = Schema::table(Table::Kunden);
    const QString key = quote(kunden.key().name);
    return QStringLiteral(
        "SELECT %1 FROM %2 WHERE %3 AND %4 AND %5 AND %6 <> ? ORDER BY %6 LIMIT 1")
        .arg(SqlDialect::columnList(Table::Kunden, true), quote(kunden.name),
            sameTextIgnoringCase(QStringLiteral("Nachname")),
            sameTextIgnoringCase(QStringLiteral("Vorname")),
            sameTextIgnoringCase(QStringLiteral("PLZ")), key);
}

QString StoreSql::orderStatement(OrderStatement statement) const
{
    const QString orders = quote(Schema::table(Table::Bestellungen).name);
    const QString number = quote(QStringLiteral("BestellungsNr"));
    switch (statement) {
    case OrderStatement::HighestOrderNumber:
        return QStringLiteral("SELECT MAX(%1) FROM %2").arg(number, orders);
    case OrderStatement::LowestFreeOrderNumber:
        // 1 when it is free, else the first number above a used one that is free itself.
        return QStringLiteral(
            "SELECT MIN(n) FROM (SELECT 1 AS n WHERE NOT EXISTS (SELECT 1 FROM %2 WHERE %1 = 1)"
            " UNION ALL SELECT b.%1 + 1 FROM %2 b WHERE b.%1 BETWEEN 1 AND 32766"
            " AND NOT EXISTS (SELECT 1 FROM %2 c WHERE c.%1 = b.%1 + 1)) free")
            .arg(number, orders);
    case OrderStatement::OrderNumberUsed:
        return QStringLiteral("SELECT 1 FROM %2 WHERE %1 = ? LIMIT 1").arg(number, orders);
    case OrderStatement::CustomerExists:
        return QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
            .arg(quote(Schema::table(Table::Kunden).name),
                quote(Schema::table(Table::Kunden).key().name));
    case OrderStatement::ArticleList: {
        const TableInfo &artikel = Schema::table(Table::Artikel);
        QStringList columns;
        for (const char *name :
            { "IDArtikel", "Artikelnummer", "Artikelname", "Kategorie", "NettoPreis", "Mwst" })
            columns << quote(QString::fromLatin1(name));
        return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(
                columns.join(QStringLiteral(", ")), quote(artikel.name), quote(artikel.key().name));
    }
    case OrderStatement::LockOrderStore:
        break;
    }
    // The write transaction holds the only write lock already.
    return QString();
}
