/*
 * Builds the SQL text for order entry, the article store, the customer duplicate check and the
 * reading of stored orders, without running any of it. StoreSql::of picks one of two shared
 * objects by database kind, and the base class writes the statements both databases understand.
 * The subclasses supply what differs: how text is compared regardless of case and, for PostgreSQL,
 * the locks. Identifiers pass through quote and values stay as question marks, so a caller must
 * bind them in the order they appear in the text.
 */
#include "data/StoreSql.h"

#include "data/SqliteFunctions.h"

namespace {

// StoreSql is no SqlDialect, so this forwards the quoting to let the classes here call it
// unqualified.
QString quote(const QString &identifier)
{
    return SqlDialect::quote(identifier);
}

class SqliteStoreSql final : public StoreSql
{
protected:
    // A null column counts as empty text, but a null bound value makes the comparison null and
    // matches no row, so bind an empty text instead. The fold function keeps ß apart from ss,
    // unlike the customer search: "STRAßE" equals "straße" but not "strasse".
    QString sameTextIgnoringCase(const QString &column) const override
    {
        return QStringLiteral("%1(trim(coalesce(%2, ''))) = %1(trim(?))")
            .arg(QLatin1String(SqliteFunctions::FoldFunction), quote(column));
    }
};

class PostgresStoreSql final : public StoreSql
{
public:
    // The lock ends with its transaction, so it must be taken inside the one that writes the
    // lines; run on its own it would be released at once.
    QString orderStatement(OrderStatement statement) const override
    {
        // A transaction-level advisory lock under one fixed key, the same in every client: the
        // second store waits until the first has committed and then sees its lines.
        if (statement == OrderStatement::LockOrderStore)
            return QStringLiteral("SELECT pg_advisory_xact_lock(4711000309)");
        return StoreSql::orderStatement(statement);
    }
    // The key differs from the one for orders, so storing an article does not wait for an order
    // being stored.
    QString articleStatement(ArticleStatement statement) const override
    {
        // As for orders, under a key of its own: the check for a taken number and the write
        // are one step for every client, also where no unique index backs them.
        if (statement == ArticleStatement::LockArticleStore)
            return QStringLiteral("SELECT pg_advisory_xact_lock(4711000310)");
        return StoreSql::articleStatement(statement);
    }

protected:
    // A client that changes a line meanwhile waits, or is seen when it was first.
    QString rowLock() const override { return QStringLiteral(" FOR UPDATE OF b"); }
    // As in SQLite, a null column reads as empty and a null bound value matches nothing. Which
    // letters lower() converts depends on the database's locale, not on Qt's folding.
    QString sameTextIgnoringCase(const QString &column) const override
    {
        return QStringLiteral("lower(btrim(coalesce(%1, ''))) = lower(btrim(?))")
            .arg(quote(column));
    }
};

} // namespace

const StoreSql &StoreSql::of(SqlDialect::Kind kind)
{
    // Both objects are built on the first call and live until the program ends, so the returned
    // reference may be kept. They hold no state, so sharing them is harmless.
    static const SqliteStoreSql sqlite;
    static const PostgresStoreSql postgres;
    if (kind == SqlDialect::Kind::SQLite)
        return sqlite;
    return postgres;
}

QString StoreSql::articleColumns()
{
    QStringList columns;
    // Callers read the result by position, so a change of order here changes ByKey and ArticleList
    // alike.
    for (const char *name :
        { "IDArtikel", "Artikelnummer", "Artikelname", "Kategorie", "NettoPreis", "Mwst" })
        columns << quote(QString::fromLatin1(name));
    return columns.join(QStringLiteral(", "));
}

// Check and delete are one statement, so no separate query has to come first. The key's name
// serves for both tables, which works because the order lines name their customer column the same
// way.
QString StoreSql::deleteCustomerWithoutOrders() const
{
    const QString key = quote(Schema::table(Table::Kunden).key().name);
    return QStringLiteral(
        "DELETE FROM %1 WHERE %2 = ? AND NOT EXISTS (SELECT 1 FROM %3 WHERE %3.%2 = ?)")
        .arg(quote(Schema::table(Table::Kunden).name), key,
            quote(Schema::table(Table::Bestellungen).name));
}

// COUNT(*) - COUNT(number) is the count of lines without a number. Lines numbered 7, 7, null and
// null give 1 + 4 - 2 = 3 orders.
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
    // Binds surname, first name, postcode, then the key to leave out. That key must not be null,
    // even for a customer not yet stored: a comparison with null is never true, so no duplicate
    // would be found.
    return QStringLiteral(
        "SELECT %1 FROM %2 WHERE %3 AND %4 AND %5 AND %6 <> ? ORDER BY %6 LIMIT 1")
        .arg(SqlDialect::columnList(Table::Kunden, true), quote(kunden.name),
            sameTextIgnoringCase(QStringLiteral("Nachname")),
            sameTextIgnoringCase(QStringLiteral("Vorname")),
            sameTextIgnoringCase(QStringLiteral("PLZ")), key);
}

// Nulls come back as they are here, while customerDuplicate() reads them as empty text, so the
// comparing code has to treat both alike.
QString StoreSql::customerDuplicateColumns() const
{
    const TableInfo &kunden = Schema::table(Table::Kunden);
    return QStringLiteral("SELECT %1, %2, %3, %4 FROM %5")
        .arg(quote(kunden.key().name), quote(QStringLiteral("Nachname")),
            quote(QStringLiteral("Vorname")), quote(QStringLiteral("PLZ")), quote(kunden.name));
}

QString StoreSql::orderStatement(OrderStatement statement) const
{
    const QString orders = quote(Schema::table(Table::Bestellungen).name);
    const QString number = quote(QStringLiteral("BestellungsNr"));
    switch (statement) {
    // MAX skips nulls, so the result is also null when lines exist but none has a number.
    case OrderStatement::HighestOrderNumber:
        return QStringLiteral("SELECT MAX(%1) FROM %2").arg(number, orders);
    // With 1, 2 and 4 used, the first part yields nothing, the second yields 3 and 5, and MIN
    // takes 3. The upper bound 32766 keeps the answer at 32767 or below; with every number up to
    // there used, no candidate is left and MIN gives null.
    case OrderStatement::LowestFreeOrderNumber:
        // 1 when it is free, else the first number above a used one that is free itself.
        return QStringLiteral(
            "SELECT MIN(n) FROM (SELECT 1 AS n WHERE NOT EXISTS (SELECT 1 FROM %2 WHERE %1 = 1)"
            " UNION ALL SELECT b.%1 + 1 FROM %2 b WHERE b.%1 BETWEEN 1 AND 32766"
            " AND NOT EXISTS (SELECT 1 FROM %2 c WHERE c.%1 = b.%1 + 1)) free")
            .arg(number, orders);
    // Several lines can share a number, and one row is enough for the answer.
    case OrderStatement::OrderNumberUsed:
        return QStringLiteral("SELECT 1 FROM %2 WHERE %1 = ? LIMIT 1").arg(number, orders);
    case OrderStatement::CustomerExists:
        return QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
            .arg(quote(Schema::table(Table::Kunden).name),
                quote(Schema::table(Table::Kunden).key().name));
    case OrderStatement::ArticleList: {
        const TableInfo &artikel = Schema::table(Table::Artikel);
        return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(articleColumns(), quote(artikel.name), quote(artikel.key().name));
    }
    case OrderStatement::LockOrderStore:
        break;
    }
    // The write transaction holds the only write lock already.
    return QString();
}

QString StoreSql::articleStatement(ArticleStatement statement) const
{
    const TableInfo &artikel = Schema::table(Table::Artikel);
    const QString table = quote(artikel.name);
    const QString key = quote(artikel.key().name);
    switch (statement) {
    case ArticleStatement::ByKey:
        return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(articleColumns(), table, key);
    case ArticleStatement::Categories:
        return QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> ''")
            .arg(quote(QStringLiteral("Kategorie")), table);
    // Binds the number, then the key to leave out, which must not be null or no row matches.
    case ArticleStatement::SameNumber:
        return QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 AND %1 <> ? ORDER BY %1 LIMIT 1")
            .arg(key, quote(QStringLiteral("Artikelnummer")), table,
                sameTextIgnoringCase(QStringLiteral("Artikelnummer")));
    case ArticleStatement::DeleteUnused:
        return QStringLiteral(
            "DELETE FROM %1 WHERE %2 = ? AND NOT EXISTS (SELECT 1 FROM %3 WHERE %3.%2 = ?)")
            .arg(table, key, quote(Schema::table(Table::Bestellungen).name));
    // Lines numbered 7, 7 and null give 3 lines and 1 + 3 - 2 = 2 orders.
    case ArticleStatement::Usage:
        // A line without an order number counts as an order of its own.
        return QStringLiteral(
            "SELECT COUNT(*), COUNT(DISTINCT %1) + COUNT(*) - COUNT(%1) FROM %2 WHERE %3 = ?")
            .arg(quote(QStringLiteral("BestellungsNr")),
                quote(Schema::table(Table::Bestellungen).name), key);
    case ArticleStatement::LockArticleStore:
        break;
    }
    // The write transaction holds the only write lock already.
    return QString();
}

// The position in this list is the position in the result of archivedLines(), so inserting or
// moving an entry shifts what its readers get.
const QList<ArchiveColumn> &StoreSql::archiveColumns()
{
    static const QList<ArchiveColumn> columns {
        { Table::Bestellungen, "IDBestellungen" },
        { Table::Bestellungen, "BestellungsNr" },
        { Table::Bestellungen, "bestellDatum" },
        { Table::Bestellungen, "IDKunde" },
        { Table::Kunden, "Nachname" },
        { Table::Kunden, "Vorname" },
        { Table::Kunden, "Straße" },
        { Table::Kunden, "PLZ" },
        { Table::Kunden, "Ort" },
        { Table::Bestellungen, "Stück" },
        { Table::Bestellungen, "IDArtikel" },
        { Table::Artikel, "Artikelnummer" },
        { Table::Artikel, "Artikelname" },
        { Table::Artikel, "Kategorie" },
        { Table::Artikel, "NettoPreis" },
        { Table::Artikel, "Mwst" },
        // Schema::orderLinePrices()
        { Table::Bestellungen, "Einzelpreis" },
        { Table::Bestellungen, "MwstSatz" },
    };
    return columns;
}

QString StoreSql::archivedLines(ArchiveFilter filter, bool withPrices, bool lockRows) const
{
    QStringList columns;
    for (const ArchiveColumn &column : archiveColumns()) {
        // A price column the table lacks must not be named, or the statement fails. NULL takes its
        // place, so the later positions stay the same.
        if (column.table == Table::Bestellungen && !withPrices
            && Schema::table(Table::Bestellungen).indexOf(QString::fromUtf8(column.name)) < 0) {
            columns << QStringLiteral("NULL");
            continue;
        }
        // The aliases must match those in the FROM clause below, and b also the one in rowLock().
        const char alias = column.table == Table::Bestellungen ? 'b'
            : column.table == Table::Kunden                    ? 'k'
                                                               : 'a';
        columns << QStringLiteral("%1.%2").arg(
            QChar::fromLatin1(alias), quote(QString::fromUtf8(column.name)));
    }
    const QString number = quote(QStringLiteral("BestellungsNr"));
    QString where;
    switch (filter) {
    case ArchiveFilter::Customer:
        where = QStringLiteral("b.%1 = ?").arg(quote(QStringLiteral("IDKunde")));
        break;
    // A line without a date falls in no period.
    case ArchiveFilter::Period:
        where = QStringLiteral("b.%1 BETWEEN ? AND ?").arg(quote(QStringLiteral("bestellDatum")));
        break;
    case ArchiveFilter::Order:
        where = QStringLiteral("b.%1 = ?").arg(number);
        break;
    }
    // The left joins keep a line whose customer or article is gone, with nulls in those columns.
    // Sorting by number keeps an order's lines together. The lock clause has to come last and
    // names b alone, since PostgreSQL refuses to lock the nullable side of an outer join.
    return QStringLiteral("SELECT %1 FROM %2 b LEFT JOIN %3 k ON k.%4 = b.%4 "
                          "LEFT JOIN %5 a ON a.%6 = b.%6 WHERE b.%7 IS NOT NULL AND %8 "
                          "ORDER BY b.%7, b.%9")
               .arg(columns.join(QStringLiteral(", ")),
                   quote(Schema::table(Table::Bestellungen).name),
                   quote(Schema::table(Table::Kunden).name), quote(QStringLiteral("IDKunde")),
                   quote(Schema::table(Table::Artikel).name), quote(QStringLiteral("IDArtikel")),
                   number, where, quote(QStringLiteral("IDBestellungen")))
        + (lockRows ? rowLock() : QString());
}

QString StoreSql::insertOrderLine(bool withPrices) const
{
    const TableInfo &info = Schema::table(Table::Bestellungen);
    QStringList columns;
    for (const Column &column : info.columns) {
        if (column.type != ColumnType::Key)
            columns << quote(column.name);
    }
    if (withPrices) {
        for (const Column &column : Schema::orderLinePrices())
            columns << quote(column.name);
    }
    // Counted from the columns gathered above, so the question marks match them with or without
    // prices.
    QStringList placeholders;
    for (qsizetype i = 0; i < columns.size(); ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quote(info.name), columns.join(QStringLiteral(", ")),
            placeholders.join(QStringLiteral(", ")));
}

// Lines without a number are never deleted here, since not even a bound null equals null.
QString StoreSql::deleteOrder() const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
        .arg(
            quote(Schema::table(Table::Bestellungen).name), quote(QStringLiteral("BestellungsNr")));
}
