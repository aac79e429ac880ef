#include "data/SchemaSql.h"

#include "data/ArticleListSql.h"
#include "data/CustomerListSql.h"

#include <iterator>

namespace {

// One step per version: upgradeSteps[n] brings a database of version n, whose missing tables
// are made already, to version n + 1. A new shape of the tables adds its step at the end (the
// texts that differ between the databases in their own classes) and raises Schema::Version.
using Statements = QList<SchemaSql::UpgradeStatement>;
using UpgradeStep = Statements (*)(SqlDialect::Kind kind, const QList<Table> &made);

Statements always(const QStringList &sql)
{
    Statements statements;
    for (const QString &statement : sql)
        statements.append({ statement, QString() });
    return statements;
}

constexpr UpgradeStep upgradeSteps[] = {
    // to 1: the first version made its indexes on every open; an early file may lack some. A
    // table made just now has today's (a new Kunden no longer has the surnames' index)
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        QStringList statements;
        for (Table table : Schema::allTables()) {
            if (!made.contains(table))
                statements << SchemaSql::of(kind).createIndexes(table);
        }
        return always(statements);
    },
    // to 2: the index on the order number
    [](SqlDialect::Kind, const QList<Table> &) {
        return always({ SchemaSql::orderNumberIndex() });
    },
    // to 3: Kunden's stored search text (PostgreSQL); a Kunden made just now has the one of
    // schema 7 instead
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        return made.contains(Table::Kunden) ? Statements()
                                            : always(CustomerListSql::of(kind).addSearchText());
    },
    // to 4: Kunden's stored sort key of the surname (SQLite); a Kunden made just now has every
    // key already, and adding the column again would fail
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        return made.contains(Table::Kunden) ? Statements()
                                            : always(CustomerListSql::of(kind).addSurnameSortKey());
    },
    // to 5: the price and rate of each order line, and the index of the order dates; a
    // Bestellungen made just now has them already
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        return made.contains(Table::Bestellungen)
            ? Statements()
            : always(SchemaSql::of(kind).addOrderLinePrices());
    },
    // to 6: the unique index on the article numbers, where the stored ones allow it; an
    // Artikel made just now has it already
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        const SchemaSql &sql = SchemaSql::of(kind);
        return made.contains(Table::Artikel)
            ? Statements()
            : Statements { { sql.articleNumberIndex(), sql.articleNumbersDistinct() } };
    },
    // to 7: the search index of the customers; a Kunden made just now has it already
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        return made.contains(Table::Kunden) ? Statements()
                                            : always(CustomerListSql::of(kind).addSearchIndex());
    },
    // to 8: an index for each order of the customer list, with its tie-breakers, and the
    // stored sort keys of every text it sorts by (SQLite); a Kunden made just now has them
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        Statements statements;
        if (!made.contains(Table::Kunden)) {
            for (const CustomerListSql::Step &step : CustomerListSql::of(kind).addSortKeys())
                statements.append({ step.sql, step.onlyIf });
        }
        return statements;
    },
    // to 9: the articles' stored search text and the indexes of the list's orders
    // (PostgreSQL); an Artikel made just now has them
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        const ArticleListSql &list = ArticleListSql::of(kind);
        return made.contains(Table::Artikel) ? Statements()
                                             : always(list.addSearchText() + list.sortIndexes());
    },
    // to 10: the index of the surname order with the columns the list shows (SQLite); a
    // Kunden made just now has it
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        return made.contains(Table::Kunden) ? Statements()
                                            : always(CustomerListSql::of(kind).coverSurnameOrder());
    },
    // to 11: beside it, a narrow index of the surname order for positions in the list
    // (PostgreSQL; SQLite makes missing list indexes at each open); a Kunden made just now has it
    [](SqlDialect::Kind kind, const QList<Table> &made) {
        return made.contains(Table::Kunden) ? Statements()
                                            : always(CustomerListSql::of(kind).addPositionIndex());
    },
};
static_assert(std::size(upgradeSteps) == Schema::Version, "one upgrade step per version");

class SqliteSchemaSql final : public SchemaSql
{
public:
    QString declaredType(const Column &column) const override
    {
        switch (column.type) {
        case ColumnType::Text:
        case ColumnType::PostalCode:
        case ColumnType::Date:
            return QStringLiteral("TEXT");
        case ColumnType::Key:
        case ColumnType::Currency:
        case ColumnType::Int16:
        case ColumnType::WholeNumber:
        case ColumnType::Reference:
            break;
        }
        return QStringLiteral("INTEGER");
    }

    QString tableNames() const override
    {
        return QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
                              "LIKE 'sqlite\\_%' ESCAPE '\\'");
    }
    QString tableColumns() const override
    {
        return QStringLiteral("SELECT name, type FROM pragma_table_info(?)");
    }
    QString versionTable() const override { return QString(); }
    QString readVersion() const override { return QStringLiteral("PRAGMA user_version"); }
    QString versionReadable() const override { return QString(); }
    QStringList writeVersion(int version, bool) const override
    {
        // a pragma takes no parameter; the version is the program's own number
        return { QStringLiteral("PRAGMA user_version = %1").arg(version) };
    }
    QString createRight() const override { return QString(); }
    QStringList fileSetup() const override
    {
        return { QStringLiteral("PRAGMA journal_mode = WAL") };
    }
    QString articleNumberIndexPresent() const override
    {
        return QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'index' AND "
                              "name = '%1')")
            .arg(articleNumberIndexName());
    }
    QString notesTable() const override { return QStringLiteral("KundoraSchema"); }
    QString notesPresent() const override
    {
        return QStringLiteral("SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'table' AND "
                              "name = '%1')")
            .arg(notesTable());
    }
    QString readNote() const override
    {
        return QStringLiteral("SELECT \"Wert\" FROM %1 WHERE \"Name\" = ?")
            .arg(quote(notesTable()));
    }
    QStringList writeNote() const override
    {
        const QString table = quote(notesTable());
        return { QStringLiteral(
                     "CREATE TABLE IF NOT EXISTS %1 (\"Name\" TEXT PRIMARY KEY NOT NULL, "
                     "\"Wert\" TEXT)")
                     .arg(table),
            QStringLiteral("INSERT OR REPLACE INTO %1 (\"Name\", \"Wert\") VALUES (?, ?)")
                .arg(table) };
    }

protected:
    QString lengthFunction() const override { return QStringLiteral("length"); }
    QString trimFunction() const override { return QStringLiteral("trim"); }
    QString constraint(const Column &column) const override
    {
        const QString name = quote(column.name);
        switch (column.type) {
        case ColumnType::Key:
            // AUTOINCREMENT: keys are never handed out twice, also not after DELETE
            return QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        case ColumnType::Text:
        case ColumnType::PostalCode:
            return lengthCheck(column);
        case ColumnType::Date:
            return QStringLiteral(" CHECK (%1 IS date(%1))").arg(name);
        case ColumnType::Currency:
        case ColumnType::WholeNumber:
            // SQLite would keep a text or a fraction in an INTEGER column
            return QStringLiteral(" CHECK (typeof(%1) IN ('integer', 'null'))").arg(name);
        case ColumnType::Int16:
            return int16Check(column);
        case ColumnType::Reference:
            break;
        }
        return reference(column);
    }

private:
    SqlDialect::Kind kind() const override { return SqlDialect::Kind::SQLite; }
};

// The catalog itself, not information_schema: that one hides tables we hold no right on.
class PostgresSchemaSql final : public SchemaSql
{
public:
    QString declaredType(const Column &column) const override
    {
        switch (column.type) {
        case ColumnType::Text:
        case ColumnType::PostalCode:
            return QStringLiteral("TEXT");
        case ColumnType::Date:
            return QStringLiteral("DATE");
        case ColumnType::Currency:
            return QStringLiteral("NUMERIC(19, 4)");
        case ColumnType::Int16:
            return QStringLiteral("SMALLINT");
        case ColumnType::Key:
        case ColumnType::WholeNumber:
        case ColumnType::Reference:
            break;
        }
        return QStringLiteral("INTEGER");
    }

    QString tableNames() const override
    {
        return QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c "
                              "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n "
                              "WHERE n.nspname = current_schema()) "
                              "AND c.relkind IN ('r', 'p', 'v', 'm', 'f')");
    }
    QString tableColumns() const override
    {
        return QStringLiteral(
            "SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod) "
            "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
            "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = "
            "current_schema()) "
            "AND c.relname = ? AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum");
    }
    QString articleNumberIndexPresent() const override
    {
        return QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class c "
                              "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n "
                              "WHERE n.nspname = current_schema()) "
                              "AND c.relkind = 'i' AND c.relname = '%1')")
            .arg(articleNumberIndexName());
    }
    QString versionTable() const override { return QStringLiteral("KundoraSchema"); }
    QString readVersion() const override
    {
        return QStringLiteral("SELECT MAX(\"Version\") FROM %1").arg(quote(versionTable()));
    }
    QString versionReadable() const override
    {
        return QStringLiteral("SELECT pg_catalog.has_table_privilege('%1', 'SELECT')")
            .arg(quote(versionTable()));
    }
    QStringList writeVersion(int version, bool newStore) const override
    {
        const QString table = quote(versionTable());
        if (newStore) {
            return {
                QStringLiteral("CREATE TABLE %1 (\"Version\" INTEGER NOT NULL)").arg(table),
                QStringLiteral("INSERT INTO %1 (\"Version\") VALUES (%2)").arg(table).arg(version)
            };
        }
        return { QStringLiteral("DELETE FROM %1").arg(table),
            QStringLiteral("INSERT INTO %1 (\"Version\") VALUES (%2)").arg(table).arg(version) };
    }
    QString createRight() const override
    {
        return QStringLiteral(
            "SELECT COALESCE(pg_catalog.has_schema_privilege(current_schema(), 'CREATE'), false), "
            "COALESCE(current_schema(), '')");
    }
    QStringList fileSetup() const override { return {}; }
    QString accessRights() const override
    {
        QStringList names;
        for (Table table : Schema::allTables())
            names << u'\'' + Schema::table(table).name + u'\'';
        const QString ours = QStringLiteral(
            "FROM pg_catalog.pg_class c "
            "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = "
            "current_schema()) AND c.relname IN (%1)")
                                 .arg(names.join(QStringLiteral(", ")));
        // has_table_privilege with a list is true when any one of them is held
        return QStringLiteral(
            "SELECT COALESCE(current_schema(), ''), "
            "COALESCE(pg_catalog.has_schema_privilege(current_schema(), 'CREATE'), false), "
            "(SELECT count(*) %1), "
            "COALESCE((SELECT bool_and(pg_catalog.has_table_privilege(c.oid, 'SELECT') "
            "AND pg_catalog.has_table_privilege(c.oid, 'INSERT') "
            "AND pg_catalog.has_table_privilege(c.oid, 'UPDATE') "
            "AND pg_catalog.has_table_privilege(c.oid, 'DELETE')) %1), true)")
            .arg(ours);
    }
    QString tablesOwned() const override
    {
        QStringList names;
        for (Table table : Schema::allTables())
            names << u'\'' + Schema::table(table).name + u'\'';
        return QStringLiteral(
            "SELECT COALESCE(bool_and(pg_catalog.pg_has_role(c.relowner, 'USAGE')), false) "
            "FROM pg_catalog.pg_class c "
            "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = "
            "current_schema()) "
            "AND c.relname IN (%1)")
            .arg(names.join(QStringLiteral(", ")));
    }

protected:
    QString lengthFunction() const override { return QStringLiteral("char_length"); }
    QString trimFunction() const override { return QStringLiteral("btrim"); }
    QString constraint(const Column &column) const override
    {
        switch (column.type) {
        case ColumnType::Key:
            return QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        case ColumnType::Text:
        case ColumnType::PostalCode:
            return lengthCheck(column);
        case ColumnType::Reference:
            return reference(column);
        case ColumnType::Date:
        case ColumnType::Currency:
        case ColumnType::Int16:
        case ColumnType::WholeNumber:
            break;
        }
        return QString(); // the declared type holds the range
    }

private:
    SqlDialect::Kind kind() const override { return SqlDialect::Kind::PostgreSQL; }
};

} // namespace

const SchemaSql &SchemaSql::of(SqlDialect::Kind kind)
{
    static const SqliteSchemaSql sqlite;
    static const PostgresSchemaSql postgres;
    if (kind == SqlDialect::Kind::SQLite)
        return sqlite;
    return postgres;
}

QStringList SchemaSql::create(Table table) const
{
    QStringList statements { createTable(table) };
    statements << createIndexes(table);
    if (table == Table::Kunden) {
        // the list's indexes take the place of the one of the surnames alone
        const CustomerListSql &list = CustomerListSql::of(kind());
        statements.removeAll(list.orderIndex());
        statements << list.newTableSortKeys() << list.addSearchIndex();
    }
    if (table == Table::Artikel)
        statements << articleNumberIndex() << ArticleListSql::of(kind()).addSearchText()
                   << ArticleListSql::of(kind()).sortIndexes();
    if (table == Table::Bestellungen)
        statements << addOrderLinePrices();
    return statements;
}

// lower() of both databases, not a function of ours: every other program can still write the
// table. It folds less than the program's own check, so it never refuses what that allows.
QString SchemaSql::articleNumberKey() const
{
    return QStringLiteral("lower(%1(%2))")
        .arg(trimFunction(), quote(QStringLiteral("Artikelnummer")));
}

QString SchemaSql::articleNumberIndexName()
{
    return Schema::table(Table::Artikel).name + QStringLiteral("_Artikelnummer");
}

QString SchemaSql::articleNumberIndex() const
{
    return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quote(articleNumberIndexName()), quote(Schema::table(Table::Artikel).name),
            articleNumberKey());
}

QString SchemaSql::articleNumbersDistinct() const
{
    return QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM %1 WHERE %2 IS NOT NULL "
                          "GROUP BY %3 HAVING COUNT(*) > 1)")
        .arg(quote(Schema::table(Table::Artikel).name), quote(QStringLiteral("Artikelnummer")),
            articleNumberKey());
}

QString SchemaSql::generatedColumnPresent(const QString &table, const QString &column)
{
    return QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a JOIN "
                          "pg_catalog.pg_class c ON c.oid = a.attrelid "
                          "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n "
                          "WHERE n.nspname = current_schema()) "
                          "AND c.relname = '%1' AND a.attname = '%2' AND a.attgenerated = 's' "
                          "AND NOT a.attisdropped "
                          "AND pg_catalog.has_column_privilege(c.oid, a.attnum, 'SELECT'))")
        .arg(table, column);
}

// pg_trgm is a trusted extension: whoever may create in the database may install it. It goes
// to public where this login may create there, so that dropping a schema of ours does not
// take it from the others.
QString SchemaSql::trigramIndexWanted(
    const QString &table, const QString &column, const QString &index)
{
    return QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c "
        "ON c.oid = a.attrelid WHERE c.relnamespace = (SELECT n.oid FROM "
        "pg_catalog.pg_namespace n WHERE n.nspname = current_schema()) AND c.relname = '%1' "
        "AND a.attname = '%2' AND NOT a.attisdropped "
        "AND pg_catalog.pg_has_role(c.relowner, 'USAGE')) "
        "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_indexes WHERE schemaname = "
        "current_schema() AND indexname = '%3') "
        "AND (EXISTS (SELECT 1 FROM pg_catalog.pg_extension WHERE extname = 'pg_trgm') "
        "OR (pg_catalog.has_database_privilege(current_database(), 'CREATE') "
        "AND EXISTS (SELECT 1 FROM pg_catalog.pg_available_extension_versions v "
        "WHERE v.name = 'pg_trgm' AND (v.trusted OR (SELECT r.rolsuper FROM "
        "pg_catalog.pg_roles r WHERE r.rolname = current_user))))), "
        "COALESCE((SELECT n.nspname FROM pg_catalog.pg_namespace n WHERE n.nspname IN "
        "('public', current_schema()) AND pg_catalog.has_schema_privilege(n.oid, 'CREATE') "
        "ORDER BY n.nspname <> 'public' LIMIT 1), '')")
        .arg(table, column, index);
}

QStringList SchemaSql::addOrderLinePrices() const
{
    const QString table = quote(Schema::table(Table::Bestellungen).name);
    QStringList statements;
    for (const Column &column : Schema::orderLinePrices())
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3%4")
                          .arg(table, quote(column.name), declaredType(column), constraint(column));
    // The all-orders view reads a period of dates.
    statements << createIndex(Table::Bestellungen, QStringLiteral("bestellDatum"));
    return statements;
}

QString SchemaSql::createTable(Table table) const
{
    const TableInfo &info = Schema::table(table);
    QStringList columns;
    for (const Column &column : info.columns)
        columns << quote(column.name) + u' ' + declaredType(column) + constraint(column);
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quote(info.name), columns.join(QStringLiteral(", ")));
}

QStringList SchemaSql::createIndexes(Table table) const
{
    QStringList statements;
    for (const Column &column : Schema::table(table).columns) {
        if (column.type == ColumnType::Reference)
            statements << createIndex(table, column.name);
    }
    if (table == Table::Bestellungen)
        statements << orderNumberIndex();
    if (table == Table::Kunden) {
        const QString orderIndex = CustomerListSql::of(kind()).orderIndex();
        if (!orderIndex.isEmpty())
            statements << orderIndex;
    }
    return statements;
}

QString SchemaSql::orderNumberIndex()
{
    // Order numbers are looked up on every order store and for every proposal.
    return createIndex(Table::Bestellungen, QStringLiteral("BestellungsNr"));
}

// IF NOT EXISTS: a database of the first schema version may have them already.
QString SchemaSql::createIndex(Table table, const QString &column)
{
    const QString name = Schema::table(table).name;
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quote(name + u'_' + column), quote(name), quote(column));
}

QString SchemaSql::dropIndex(Table table, const QString &column)
{
    return QStringLiteral("DROP INDEX IF EXISTS %1")
        .arg(quote(Schema::table(table).name + u'_' + column));
}

QList<SchemaSql::UpgradeStatement> SchemaSql::upgrade(
    int fromVersion, const QList<Table> &made) const
{
    if (fromVersion < 0 || fromVersion >= int(std::size(upgradeSteps)))
        return {};
    return upgradeSteps[fromVersion](kind(), made);
}

QString SchemaSql::normalizedType(const QString &type)
{
    QString normalized = type.toLower();
    normalized.remove(u' ');
    return normalized;
}

// Length limits as CHECK constraints in characters, so both databases refuse the same texts.
QString SchemaSql::lengthCheck(const Column &column) const
{
    return QStringLiteral(" CHECK (%1(%2) <= %3)")
        .arg(lengthFunction(), quote(column.name))
        .arg(column.maxLength);
}

QString SchemaSql::int16Check(const Column &column)
{
    return QStringLiteral(" CHECK (%1 BETWEEN -32768 AND 32767)").arg(quote(column.name));
}

QString SchemaSql::reference(const Column &column)
{
    const TableInfo &target = Schema::table(column.references);
    return QStringLiteral(" REFERENCES %1 (%2)").arg(quote(target.name), quote(target.key().name));
}
