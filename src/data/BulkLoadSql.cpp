/*
 * Builds the SQL text for bulk loads and for work on whole tables, one subclass per database. of()
 * picks the instance; statement() answers what both databases share and passes the rest to the
 * virtual ownStatement(), whose base version throws. A statement that stands for several is
 * resolved in statements() instead. steps() only names statements and their phase; their text is
 * looked up when they are run. The objects hold no state of their own, so they can be shared by
 * all connections.
 */
#include "data/BulkLoadSql.h"

#include "data/CustomerListSql.h"
#include "data/KundoraError.h"
#include "data/SchemaSql.h"
#include "data/SqliteFunctions.h"

#include <QHash>

namespace {

QString tableName(Statement statement)
{
    switch (statement) {
    case Statement::CustomerCount:
    case Statement::CustomerKeys:
    case Statement::DeleteCustomers:
        return Schema::table(Table::Kunden).name;
    case Statement::ArticleCount:
    case Statement::ArticleKeys:
    case Statement::DeleteArticles:
        return Schema::table(Table::Artikel).name;
    default:
        break;
    }
    return Schema::table(Table::Bestellungen).name;
}

class SqliteBulkLoadSql final : public BulkLoadSql
{
public:
    QString statement(Statement statement) const override
    {
        // The narrowest index of Kunden is the sort key's, of Artikel the article numbers':
        // without an order SQLite would read the keys in their order instead of as they were
        // stored.
        if (statement == Statement::CustomerKeys)
            return BulkLoadSql::statement(statement) + QStringLiteral(" ORDER BY \"IDKunde\"");
        if (statement == Statement::ArticleKeys)
            return BulkLoadSql::statement(statement) + QStringLiteral(" ORDER BY \"IDArtikel\"");
        return BulkLoadSql::statement(statement);
    }
    // The two index statements are known only here. Asked of statement(), they would fall through
    // both versions of ownStatement() and throw.
    QStringList statements(Statement statement) const override
    {
        const CustomerListSql &list = CustomerListSql::of(SqlDialect::Kind::SQLite);
        if (statement == Statement::DropCustomerSortKeyIndexes)
            return list.dropSortKeyIndexes();
        if (statement == Statement::CreateCustomerSortKeyIndexes)
            return list.createSortKeyIndexes();
        return BulkLoadSql::statements(statement);
    }

    // Each text bound once (?N), read again by its key's function.
    QString insertWithSortKeys(int rows) const override
    {
        // The column list and each tuple must keep the same order: first the bound columns as
        // Schema lists them, then the sort keys as sortKeyColumns() lists them. The key is left
        // out, so SQLite assigns it. rows must be at least 1, or VALUES is left without a tuple.
        const TableInfo &kunden = Schema::table(Table::Kunden);
        QStringList columns;
        QHash<QString, int> parameters; // a column's place among the bound values of a row
        for (const Column &column : kunden.columns) {
            if (column.type == ColumnType::Key)
                continue;
            columns << SqlDialect::quote(column.name);
            // The size is taken before the insertion, so places count from 0 in the order the
            // values are bound.
            parameters.insert(column.name, int(parameters.size()));
        }
        for (const QString &column : CustomerListSql::sortKeyColumns())
            columns << SqlDialect::quote(CustomerListSql::sortKeyName(column));
        const int perRow = int(parameters.size());
        QStringList tuples;
        for (int row = 0; row < rows; ++row) {
            QStringList values;
            // SQLite numbers parameters from 1 across the whole statement. With 5 bound columns,
            // row 0 takes ?1 to ?5 and row 1 takes ?6 to ?10.
            for (int i = 1; i <= perRow; ++i)
                values << QStringLiteral("?%1").arg(row * perRow + i);
            for (const QString &column : CustomerListSql::sortKeyColumns()) {
                // Refers to a text already bound instead of binding it twice: with 5 bound
                // columns, the column at place 2 is ?8 in row 1 (1 * 5 + 2 + 1). Each sort key
                // column must be a bound column of Kunden, since QHash::value gives 0 for an
                // unknown name and the key would be built from the row's first value. The function
                // has to be registered on the connection, or SQLite refuses the statement.
                values << QStringLiteral("%1(?%2)")
                              .arg(QLatin1String(SqliteFunctions::SortKeyFunction))
                              .arg(row * perRow + parameters.value(column) + 1);
            }
            tuples << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(SqlDialect::quote(kunden.name), columns.join(QStringLiteral(", ")),
                tuples.join(QStringLiteral(", ")));
    }

    // Reference checks and the two order-line indexes cost more than half the time of a bulk
    // load; the indexes are built once at the end and the references checked once, in the same
    // transaction, so a failure still leaves everything as it was. A larger page cache keeps
    // the pages of the load from being written out and read back.
    Steps steps() const override
    {
        // The sort keys, too, are computed at the end in one statement and the list's indexes
        // built once; a rollback brings back the indexes and the trigger that keeps the keys
        // of this connection's writes.
        return { { Statement::LargePageCache, Statement::ForeignKeysOff },
            { Statement::DropOrderLineCustomerIndex, Statement::DropOrderLineArticleIndex },
            { Statement::CreateOrderLineCustomerIndex, Statement::CreateOrderLineArticleIndex },
            Statement::ForeignKeyViolations,
            { Statement::ForeignKeysOn, Statement::NormalPageCache },
            { Statement::StopCustomerSortKeyOnInsert, Statement::DropCustomerSortKeyIndexes },
            { Statement::FillCustomerSortKey, Statement::CreateCustomerSortKeyIndexes,
                Statement::KeepCustomerSortKeyOnInsert } };
    }

protected:
    QString ownStatement(Statement statement) const override
    {
        const CustomerListSql &list = CustomerListSql::of(SqlDialect::Kind::SQLite);
        switch (statement) {
        case Statement::LargePageCache:
            // A negative cache_size counts KiB instead of pages, so the amount does not depend on
            // the database's page size.
            return QStringLiteral("PRAGMA cache_size = -65536"); // 64 MiB
        case Statement::NormalPageCache:
            return QStringLiteral("PRAGMA cache_size = -2000"); // SQLite's default
        case Statement::ForeignKeysOff:
            return QStringLiteral("PRAGMA foreign_keys = OFF");
        case Statement::ForeignKeysOn:
            return QStringLiteral("PRAGMA foreign_keys = ON");
        case Statement::ForeignKeyViolations:
            // BulkLoad::commit reads these columns by position, so their order matters. Without an
            // argument the check covers the whole database, so a broken reference from before the
            // load fails it as well. It also works while foreign_keys is off.
            return QStringLiteral(
                "SELECT \"table\", rowid, \"parent\" FROM pragma_foreign_key_check");
        case Statement::OrderLineIndexes:
            return QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                  "tbl_name = 'Bestellungen' ORDER BY name");
        case Statement::StopCustomerSortKeyOnInsert:
            return list.dropSortKeyOnInsert();
        case Statement::KeepCustomerSortKeyOnInsert:
            // Relies on the first statement of sortKeyUpkeep() being the one that
            // dropSortKeyOnInsert() undoes; reordering that list would bring back the wrong one.
            return list.sortKeyUpkeep().constFirst();
        case Statement::FillCustomerSortKey:
            // steps() runs this before the indexes are created again, so the update of every row
            // does not have to maintain them.
            return list.fillSortKey();
        default:
            break;
        }
        return BulkLoadSql::ownStatement(statement);
    }
};

// With empty steps, BulkLoad changes no session setting and runs no violation query; it only
// begins and commits around the rows, apart from the customer upkeep.
class PostgresBulkLoadSql final : public BulkLoadSql
{
public:
    // Dropping an index needs the table's owner and locks out every reader; the server checks
    // references cheaply enough.
    Steps steps() const override { return {}; }

    QString copy(Table table) const override
    {
        // Takes the same column list as insert(), so a row's values have the same order either
        // way. The rows themselves follow from the client after the statement.
        return QStringLiteral("COPY %1 (%2) FROM STDIN")
            .arg(
                SqlDialect::quote(Schema::table(table).name), SqlDialect::columnList(table, false));
    }

protected:
    QString ownStatement(Statement statement) const override
    {
        if (statement == Statement::OrderLineIndexes) {
            // The name is compared as text and so must match the stored case. current_schema()
            // keeps out tables of the same name in other schemas.
            return QStringLiteral(
                "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                "AND tablename = 'Bestellungen' ORDER BY indexname");
        }
        return BulkLoadSql::ownStatement(statement);
    }
};

} // namespace

const BulkLoadSql &BulkLoadSql::of(SqlDialect::Kind kind)
{
    // Built on first use and kept until the program ends, so callers may hold on to the reference.
    static const SqliteBulkLoadSql sqlite;
    static const PostgresBulkLoadSql postgres;
    if (kind == SqlDialect::Kind::SQLite)
        return sqlite;
    return postgres;
}

QString BulkLoadSql::statement(Statement statement) const
{
    const QString table = SqlDialect::quote(tableName(statement));
    switch (statement) {
    case Statement::HighestOrderLineKey:
        // MAX would return one row holding NULL for an empty table; this form returns no row.
        return QStringLiteral(
            "SELECT \"IDBestellungen\" FROM %1 ORDER BY \"IDBestellungen\" DESC LIMIT 1")
            .arg(table);
    case Statement::CustomerCount:
    case Statement::ArticleCount:
        return QStringLiteral("SELECT COUNT(*) FROM %1").arg(table);
    case Statement::CustomerKeys:
        return QStringLiteral("SELECT \"IDKunde\" FROM %1").arg(table);
    case Statement::ArticleKeys:
        return QStringLiteral("SELECT \"IDArtikel\" FROM %1").arg(table);
    // Each create and its drop below must name the same table and column, or a load would drop one
    // index and build another.
    case Statement::CreateOrderLineCustomerIndex:
        return SchemaSql::createIndex(Table::Bestellungen, QStringLiteral("IDKunde"));
    case Statement::CreateOrderLineArticleIndex:
        return SchemaSql::createIndex(Table::Bestellungen, QStringLiteral("IDArtikel"));
    case Statement::DropOrderLineCustomerIndex:
        return SchemaSql::dropIndex(Table::Bestellungen, QStringLiteral("IDKunde"));
    case Statement::DropOrderLineArticleIndex:
        return SchemaSql::dropIndex(Table::Bestellungen, QStringLiteral("IDArtikel"));
    case Statement::DeleteOrderLines:
    case Statement::DeleteArticles:
    case Statement::DeleteCustomers:
        return QStringLiteral("DELETE FROM %1").arg(table);
    case Statement::PriceOrderLinesFromArticles: {
        // The order of orderLinePrices() decides the pairing: the first column receives
        // NettoPreis, the second Mwst. The targets after SET stay unqualified because PostgreSQL
        // rejects a table name there, while the WHERE clause needs one, as both tables have
        // IDArtikel. A line whose article does not exist matches nothing and keeps its values.
        const QList<Column> &prices = Schema::orderLinePrices();
        return QStringLiteral("UPDATE %1 SET %2 = a.%3, %4 = a.%5 FROM %6 a WHERE a.%7 = %1.%7")
            .arg(table, SqlDialect::quote(prices.at(0).name),
                SqlDialect::quote(QStringLiteral("NettoPreis")),
                SqlDialect::quote(prices.at(1).name), SqlDialect::quote(QStringLiteral("Mwst")),
                SqlDialect::quote(Schema::table(Table::Artikel).name),
                SqlDialect::quote(QStringLiteral("IDArtikel")));
    }
    default:
        break;
    }
    return ownStatement(statement);
}

QString BulkLoadSql::ownStatement(Statement statement) const
{
    // The number is the position in the enum, counted from 0: LargePageCache asked of PostgreSQL
    // is reported as 8.
    throw KundoraError::program(
        QStringLiteral("Die Anweisung %1 gibt es für diese Datenbank nicht.").arg(int(statement)));
}

QString BulkLoadSql::insert(Table table, int rows) const
{
    // One placeholder per column that columnList() names without the key. Three such columns and
    // two rows give (?, ?, ?), (?, ?, ?), so six values are bound, row after row.
    QStringList placeholders;
    for (const Column &column : Schema::table(table).columns) {
        if (column.type != ColumnType::Key)
            placeholders << QStringLiteral("?");
    }
    const QString tuple
        = QLatin1Char('(') + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList tuples;
    for (int row = 0; row < rows; ++row)
        tuples << tuple;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(SqlDialect::quote(Schema::table(table).name), SqlDialect::columnList(table, false),
            tuples.join(QStringLiteral(", ")));
}

QString BulkLoadSql::copy(Table) const
{
    throw KundoraError::program(QStringLiteral("COPY gibt es für diese Datenbank nicht."));
}
