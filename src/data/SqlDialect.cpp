#include "data/SqlDialect.h"

#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/SqliteFunctions.h"

#include <QDate>

namespace {

QString isoDateText(QDate date)
{
    return QString::fromLatin1(SqlDialect::isoDate(date));
}

QString sortColumn(CustomerSort sort)
{
    switch (sort) {
    case CustomerSort::Nachname:
        return QStringLiteral("Nachname");
    case CustomerSort::Vorname:
        return QStringLiteral("Vorname");
    case CustomerSort::Strasse:
        return QStringLiteral("Straße");
    case CustomerSort::Plz:
        return QStringLiteral("PLZ");
    case CustomerSort::Ort:
        return QStringLiteral("Ort");
    case CustomerSort::Geburtsdatum:
        return QStringLiteral("Geburtsdatum");
    case CustomerSort::Telefonnummer:
        break;
    }
    return QStringLiteral("Telefonnummer");
}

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

// What both dialects write the same way.
class CommonDialect : public SqlDialect
{
public:
    QString statement(Statement statement) const override
    {
        const QString table = quote(tableName(statement));
        switch (statement) {
        case Statement::HighestOrderLineKey:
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
        case Statement::CreateOrderLineCustomerIndex:
            return createIndex(Table::Bestellungen, QStringLiteral("IDKunde"));
        case Statement::CreateOrderLineArticleIndex:
            return createIndex(Table::Bestellungen, QStringLiteral("IDArtikel"));
        case Statement::DropOrderLineCustomerIndex:
            return dropIndex(Table::Bestellungen, QStringLiteral("IDKunde"));
        case Statement::DropOrderLineArticleIndex:
            return dropIndex(Table::Bestellungen, QStringLiteral("IDArtikel"));
        case Statement::DeleteOrderLines:
        case Statement::DeleteArticles:
        case Statement::DeleteCustomers:
            return QStringLiteral("DELETE FROM %1").arg(table);
        default:
            break;
        }
        return sessionStatement(statement);
    }

protected:
    // The statements only one database knows.
    virtual QString sessionStatement(Statement statement) const
    {
        throw KundoraError::program(
            QStringLiteral("Die Anweisung %1 gibt es für diese Datenbank nicht.")
                .arg(int(statement)));
    }
};

class SqliteDialect final : public CommonDialect
{
public:
    Kind kind() const override { return Kind::SQLite; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    // The busy handler the connection installs replaces the driver's timeout; this one covers
    // the moment before it is in place.
    QString connectOptions(const ConnectionLimits &limits) const override
    {
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_URI")
            .arg(limits.busyMilliseconds);
    }
    QStringList sessionSetup() const override
    {
        return { QStringLiteral("PRAGMA foreign_keys = ON"),
            QStringLiteral("PRAGMA synchronous = NORMAL") };
    }
    // 32 pages keep the inner pages of the indexes a lookup passes through.
    QStringList shortSessionSetup() const override
    {
        return { QStringLiteral("PRAGMA cache_size = 32") };
    }
    bool insertReturnsKey() const override { return false; }
    QString statement(Statement statement) const override
    {
        // The narrowest index of Kunden is the sort key's: without an order SQLite would read
        // the keys in the surnames' order instead of as they were stored.
        if (statement == Statement::CustomerKeys)
            return CommonDialect::statement(statement) + QStringLiteral(" ORDER BY \"IDKunde\"");
        return CommonDialect::statement(statement);
    }
    // IMMEDIATE takes the write lock at BEGIN; a deferred transaction that read first could not
    // write later once another connection had written meanwhile.
    QString beginWriteTransaction() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

    // Reference checks and the two order-line indexes cost more than half the time of a bulk
    // load; the indexes are built once at the end and the references checked once, in the same
    // transaction, so a failure still leaves everything as it was. A larger page cache keeps
    // the pages of the load from being written out and read back.
    BulkLoadSteps bulkLoad() const override
    {
        // The sort keys of the surnames, too, are computed at the end in one statement and
        // their index built once; a rollback brings back the index and the trigger that keeps
        // the keys of this connection's writes.
        return { { Statement::LargePageCache, Statement::ForeignKeysOff },
            { Statement::DropOrderLineCustomerIndex, Statement::DropOrderLineArticleIndex },
            { Statement::CreateOrderLineCustomerIndex, Statement::CreateOrderLineArticleIndex },
            Statement::ForeignKeyViolations,
            { Statement::ForeignKeysOn, Statement::NormalPageCache },
            { Statement::StopCustomerSortKeyOnInsert, Statement::DropCustomerSortKeyIndex },
            { Statement::FillCustomerSortKey, Statement::CreateCustomerSortKeyIndex,
                Statement::KeepCustomerSortKeyOnInsert } };
    }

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

    QStringList addCustomerSortKey() const override
    {
        const QString kunden = quote(Schema::table(Table::Kunden).name);
        return QStringList {
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(kunden, customerSortKeyColumn()),
            QStringLiteral("UPDATE %1 SET %2 = %3(%4)")
                .arg(kunden, quote(customerSortKeyName()),
                    QLatin1String(SqliteFunctions::SortKeyFunction),
                    quote(QStringLiteral("Nachname")))
        }
        + customerSortKeyObjects();
    }
    // The trigger names no function of ours, so every program can still write the table. It
    // empties the key of a surname changed without it; a change made here has its key set
    // by this program's own trigger before or after this one runs, and is left alone.
    QStringList customerSortKeyObjects() const
    {
        const TableInfo &info = Schema::table(Table::Kunden);
        const QString kunden = quote(info.name);
        const QString key = quote(info.key().name);
        const QString sortKey = quote(customerSortKeyName());
        const QString nachname = quote(QStringLiteral("Nachname"));
        return { QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, %4)")
                     .arg(quote(customerSortKeyIndex()), kunden, sortKey, key),
            QStringLiteral(
                "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 "
                "WHEN NEW.%2 IS NOT OLD.%2 AND (SELECT %4 FROM %3 WHERE %5 = NEW.%5) IS OLD.%4 "
                "BEGIN UPDATE %3 SET %4 = NULL WHERE %5 = NEW.%5; END")
                .arg(quote(customerSortKeyTrigger()), nachname, kunden, sortKey, key) };
    }
    QString customerSortKeyPresent() const override
    {
        return QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2') "
            "AND EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = '%1_%2') "
            "AND EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND name = '%3')")
            .arg(
                Schema::table(Table::Kunden).name, customerSortKeyName(), customerSortKeyTrigger());
    }
    QStringList customerSortKeyUpkeep() const override
    {
        const TableInfo &info = Schema::table(Table::Kunden);
        const QString set
            = QStringLiteral("BEGIN UPDATE %1 SET %2 = %3(NEW.%4) WHERE %5 = NEW.%5; END")
                  .arg(quote(info.name), quote(customerSortKeyName()),
                      QLatin1String(SqliteFunctions::SortKeyFunction),
                      quote(QStringLiteral("Nachname")), quote(info.key().name));
        return { QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON main.%2 %3")
                     .arg(QLatin1String(SortKeyOnInsert), quote(info.name), set),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON main.%3 %4")
                .arg(QLatin1String(SortKeyOnUpdate), quote(QStringLiteral("Nachname")),
                    quote(info.name), set) };
    }
    QString customerSortKeyMissing() const override
    {
        return QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 IS NULL AND %3 IS NOT NULL)")
            .arg(quote(Schema::table(Table::Kunden).name), quote(customerSortKeyName()),
                quote(QStringLiteral("Nachname")));
    }
    QString fillCustomerSortKey() const override
    {
        return QStringLiteral("UPDATE %1 SET %2 = %3(%4) WHERE %2 IS NULL AND %4 IS NOT NULL")
            .arg(quote(Schema::table(Table::Kunden).name), quote(customerSortKeyName()),
                QLatin1String(SqliteFunctions::SortKeyFunction), quote(QStringLiteral("Nachname")));
    }

    FieldValue fromStorage(const Column &column, const QVariant &value) const override
    {
        if (value.isNull())
            return FieldValue();
        switch (column.type) {
        case ColumnType::Date: {
            const QDate date = QDate::fromString(value.toString().left(10), Qt::ISODate);
            if (!date.isValid())
                throw KundoraError::typeMismatch(
                    QStringLiteral("Spalte „%1“: „%2“ ist kein Datum")
                        .arg(column.name, KundoraError::echo(value.toString())));
            return DateValue::fromDate(date);
        }
        case ColumnType::Currency:
            return Currency::fromTenThousandths(value.toLongLong());
        default:
            return SqlDialect::fromStorage(column, value);
        }
    }

protected:
    QString lengthFunction() const override { return QStringLiteral("length"); }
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
    QVariant storedDate(QDate date) const override { return isoDateText(date); }
    // ten-thousandths as a whole number: exact, no binary fractions
    QVariant storedCurrency(const Currency &amount) const override
    {
        return qlonglong(amount.tenThousandths());
    }

    QString sessionStatement(Statement statement) const override
    {
        switch (statement) {
        case Statement::LargePageCache:
            return QStringLiteral("PRAGMA cache_size = -65536"); // 64 MiB
        case Statement::NormalPageCache:
            return QStringLiteral("PRAGMA cache_size = -2000"); // SQLite's default
        case Statement::ForeignKeysOff:
            return QStringLiteral("PRAGMA foreign_keys = OFF");
        case Statement::ForeignKeysOn:
            return QStringLiteral("PRAGMA foreign_keys = ON");
        case Statement::ForeignKeyViolations:
            return QStringLiteral(
                "SELECT \"table\", rowid, \"parent\" FROM pragma_foreign_key_check");
        case Statement::OrderLineIndexes:
            return QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND "
                                  "tbl_name = 'Bestellungen' ORDER BY name");
        case Statement::DropCustomerSortKeyIndex:
            return QStringLiteral("DROP INDEX IF EXISTS %1").arg(quote(customerSortKeyIndex()));
        case Statement::CreateCustomerSortKeyIndex:
            return customerSortKeyObjects().constFirst();
        case Statement::StopCustomerSortKeyOnInsert:
            return QStringLiteral("DROP TRIGGER IF EXISTS temp.%1")
                .arg(QLatin1String(SortKeyOnInsert));
        case Statement::KeepCustomerSortKeyOnInsert:
            return customerSortKeyUpkeep().constFirst();
        case Statement::FillCustomerSortKey:
            return fillCustomerSortKey();
        default:
            break;
        }
        return CommonDialect::sessionStatement(statement);
    }

    // Both fold each text once per statement, not at every comparison; the sort key orders
    // exactly as the case-insensitive collation does.
    QString customerFilter() const override
    {
        QStringList tests;
        for (const char *column : { "Nachname", "Vorname", "Ort" })
            tests << QStringLiteral("%1(%2, ?)")
                         .arg(QLatin1String(SqliteFunctions::ContainsFunction),
                             quote(QLatin1String(column)));
        return QStringLiteral(" WHERE ") + tests.join(QStringLiteral(" OR "));
    }
    int filterPlaceholders() const override { return 3; }
    QString textSortKey(const QString &column) const override
    {
        return QStringLiteral("%1(%2)").arg(
            QLatin1String(SqliteFunctions::SortKeyFunction), quote(column));
    }
    QString customerSortKeyColumn() const override
    {
        return quote(customerSortKeyName()) + QStringLiteral(" BLOB");
    }
    static constexpr const char *SortKeyOnInsert = "kundora_sortierung_neu";
    static constexpr const char *SortKeyOnUpdate = "kundora_sortierung_geaendert";
    static QString customerSortKeyIndex()
    {
        return Schema::table(Table::Kunden).name + u'_' + customerSortKeyName();
    }
    static QString customerSortKeyTrigger()
    {
        return Schema::table(Table::Kunden).name + u'_' + customerSortKeyName()
            + QStringLiteral("_veraltet");
    }
    QString filterArgument(const QString &text) const override { return text; }
    QString sameValue(const QString &column) const override
    {
        return QStringLiteral("%1 IS ?").arg(quote(column));
    }
    QString sameTextIgnoringCase(const QString &column) const override
    {
        return QStringLiteral("%1(trim(coalesce(%2, ''))) = %1(trim(?))")
            .arg(QLatin1String(SqliteFunctions::FoldFunction), quote(column));
    }
};

class PostgresDialect final : public CommonDialect
{
    static QString searchColumnName() { return QStringLiteral("Suchtext"); }

public:
    Kind kind() const override { return Kind::PostgreSQL; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    // Keepalives find a server that vanished while the connection sat idle; the user timeout
    // ends a connection whose sent data the server's machine no longer acknowledges.
    QString connectOptions(const ConnectionLimits &limits) const override
    {
        return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;"
                              "keepalives_interval=%3;keepalives_count=%4;tcp_user_timeout=%5;"
                              "fallback_application_name=Kundora")
            .arg(limits.connectSeconds)
            .arg(limits.keepaliveIdleSeconds)
            .arg(limits.keepaliveIntervalSeconds)
            .arg(limits.keepaliveCount)
            .arg(limits.replySeconds * 1000);
    }
    QString sessionLimits() const override
    {
        return QStringLiteral("SELECT set_config('statement_timeout', ?, false), "
                              "set_config('lock_timeout', ?, false)");
    }
    QStringList sessionLimitValues(const ConnectionLimits &limits) const override
    {
        return { QString::number(limits.statementSeconds * 1000),
            QString::number(limits.lockSeconds * 1000) };
    }
    QStringList sessionSetup() const override
    {
        return { QStringLiteral("SET client_min_messages TO warning"),
            QStringLiteral("SET datestyle TO ISO, YMD") };
    }
    bool insertReturnsKey() const override { return true; }
    QString beginWriteTransaction() const override { return QStringLiteral("BEGIN"); }

    QString orderStatement(OrderStatement statement) const override
    {
        // A transaction-level advisory lock under one fixed key, the same in every client: the
        // second store waits until the first has committed and then sees its lines.
        if (statement == OrderStatement::LockOrderStore)
            return QStringLiteral("SELECT pg_advisory_xact_lock(4711000309)");
        return SqlDialect::orderStatement(statement);
    }

    // Dropping an index needs the table's owner and locks out every reader; the server checks
    // references cheaply enough.
    BulkLoadSteps bulkLoad() const override { return {}; }

    QString bulkInsert(Table table) const override
    {
        QStringList placeholders;
        for (const Column &column : Schema::table(table).columns) {
            if (column.type != ColumnType::Key)
                placeholders << QStringLiteral("$%1").arg(placeholders.size() + 1);
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quote(Schema::table(table).name), bulkColumns(table),
                placeholders.join(QStringLiteral(", ")));
    }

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

    // The catalog itself, not information_schema: that one hides tables we hold no right on.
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
    // Only a generated column counts: a column of that name the owner made himself is his.
    QString customerSearchTextPresent() const override
    {
        return QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a JOIN "
                              "pg_catalog.pg_class c ON c.oid = a.attrelid "
                              "WHERE c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n "
                              "WHERE n.nspname = current_schema()) "
                              "AND c.relname = '%1' AND a.attname = '%2' AND a.attgenerated = 's' "
                              "AND NOT a.attisdropped "
                              "AND pg_catalog.has_column_privilege(c.oid, a.attnum, 'SELECT'))")
            .arg(Schema::table(Table::Kunden).name, searchColumnName());
    }
    QStringList addCustomerSearchText() const override
    {
        return { QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2")
                     .arg(quote(Schema::table(Table::Kunden).name), customerSearchColumn()),
            customerOrderIndex() };
    }

    QString insert(Table table) const override
    {
        return SqlDialect::insert(table)
            + QStringLiteral(" RETURNING %1").arg(quote(Schema::table(table).key().name));
    }

    FieldValue fromStorage(const Column &column, const QVariant &value) const override
    {
        if (value.isNull())
            return FieldValue();
        switch (column.type) {
        case ColumnType::Date:
            return DateValue::fromDate(value.toDate());
        case ColumnType::Currency: {
            const auto amount = Currency::fromDecimalText(value.toString());
            if (!amount)
                throw KundoraError::typeMismatch(
                    QStringLiteral("Spalte „%1“: „%2“ ist kein Betrag")
                        .arg(column.name, KundoraError::echo(value.toString())));
            return *amount;
        }
        default:
            return SqlDialect::fromStorage(column, value);
        }
    }

protected:
    QString lengthFunction() const override { return QStringLiteral("char_length"); }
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
    QVariant storedDate(QDate date) const override { return date; }
    QVariant storedCurrency(const Currency &amount) const override
    {
        return amount.toDecimalText();
    }

    QString sessionStatement(Statement statement) const override
    {
        if (statement == Statement::OrderLineIndexes) {
            return QStringLiteral(
                "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                "AND tablename = 'Bestellungen' ORDER BY indexname");
        }
        return CommonDialect::sessionStatement(statement);
    }

    // One ILIKE over the three texts joined by a control character costs half of three: each
    // row is lowered once. The pattern never holds that character (a filter text that does is
    // searched without it), so no match reaches across two columns.
    QString customerFilter() const override
    {
        return QStringLiteral(" WHERE concat_ws(chr(1), %1, %2, %3) ILIKE ? ESCAPE '\\'")
            .arg(quote(QStringLiteral("Nachname")), quote(QStringLiteral("Vorname")),
                quote(QStringLiteral("Ort")));
    }
    // ILIKE lowers both sides on a multibyte encoding and then compares as LIKE does; the
    // search text is lowered once, when the row is written, so only the pattern remains.
    QString searchTextFilter() const override
    {
        return QStringLiteral(" WHERE %1 LIKE lower(?) ESCAPE '\\'").arg(quote(searchColumnName()));
    }
    // The three texts as the filter sees them, lowered and joined by the same control
    // character; coalesce, because concat_ws may not be used in a generated column.
    QString customerSearchColumn() const override
    {
        QStringList parts;
        for (const char *column : { "Nachname", "Vorname", "Ort" })
            parts << QStringLiteral("coalesce(%1, '')").arg(quote(QLatin1String(column)));
        return QStringLiteral("%1 text GENERATED ALWAYS AS (lower(%2)) STORED")
            .arg(quote(searchColumnName()), parts.join(QStringLiteral(" || chr(1) || ")));
    }
    // Nulls first, as the list sorts ascending; read backwards it serves the descending order.
    QString customerOrderIndex() const override
    {
        const TableInfo &kunden = Schema::table(Table::Kunden);
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 NULLS FIRST, %4)")
            .arg(quote(kunden.name + QStringLiteral("_Nachname")), quote(kunden.name),
                quote(QStringLiteral("Nachname")), quote(kunden.key().name));
    }
    int filterPlaceholders() const override { return 1; }
    QString textSortKey(const QString &column) const override { return quote(column); }
    QString filterArgument(const QString &text) const override
    {
        QString plain = text;
        plain.remove(QChar(1));
        return containsPattern(plain);
    }
    QString sameValue(const QString &column) const override
    {
        return QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(quote(column));
    }
    QString sameTextIgnoringCase(const QString &column) const override
    {
        return QStringLiteral("lower(btrim(coalesce(%1, ''))) = lower(btrim(?))")
            .arg(quote(column));
    }
};

} // namespace

std::unique_ptr<SqlDialect> SqlDialect::create(Kind kind)
{
    if (kind == Kind::SQLite)
        return std::make_unique<SqliteDialect>();
    return std::make_unique<PostgresDialect>();
}

QString SqlDialect::quote(const QString &identifier) const
{
    QString inner = identifier;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString SqlDialect::columnList(Table table, bool withKey) const
{
    QStringList names;
    for (const Column &column : Schema::table(table).columns) {
        if (withKey || column.type != ColumnType::Key)
            names << quote(column.name);
    }
    return names.join(QStringLiteral(", "));
}

QString SqlDialect::selectAll(Table table) const
{
    return QStringLiteral("SELECT %1 FROM %2")
        .arg(columnList(table, true), quote(Schema::table(table).name));
}

QString SqlDialect::selectByKey(Table table) const
{
    return selectAll(table)
        + QStringLiteral(" WHERE %1 = ?").arg(quote(Schema::table(table).key().name));
}

QString SqlDialect::insert(Table table) const
{
    const TableInfo &info = Schema::table(table);
    QStringList placeholders;
    for (const Column &column : info.columns) {
        if (column.type != ColumnType::Key)
            placeholders << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quote(info.name), columnList(table, false), placeholders.join(QStringLiteral(", ")));
}

QString SqlDialect::update(Table table) const
{
    const TableInfo &info = Schema::table(table);
    QStringList assignments;
    QStringList unchanged { quote(info.key().name) + QStringLiteral(" = ?") };
    for (const Column &column : info.columns) {
        if (column.type != ColumnType::Key) {
            assignments << quote(column.name) + QStringLiteral(" = ?");
            unchanged << sameValue(column.name);
        }
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
        .arg(quote(info.name), assignments.join(QStringLiteral(", ")),
            unchanged.join(QStringLiteral(" AND ")));
}

// Length limits as CHECK constraints in characters, so both databases refuse the same texts.
QString SqlDialect::lengthCheck(const Column &column) const
{
    return QStringLiteral(" CHECK (%1(%2) <= %3)")
        .arg(lengthFunction(), quote(column.name))
        .arg(column.maxLength);
}

QString SqlDialect::int16Check(const Column &column) const
{
    return QStringLiteral(" CHECK (%1 BETWEEN -32768 AND 32767)").arg(quote(column.name));
}

QString SqlDialect::reference(const Column &column) const
{
    const TableInfo &target = Schema::table(column.references);
    return QStringLiteral(" REFERENCES %1 (%2)").arg(quote(target.name), quote(target.key().name));
}

QString SqlDialect::createTable(Table table) const
{
    const TableInfo &info = Schema::table(table);
    QStringList columns;
    for (const Column &column : info.columns)
        columns << quote(column.name) + u' ' + declaredType(column) + constraint(column);
    if (table == Table::Kunden && !customerSearchColumn().isEmpty())
        columns << customerSearchColumn();
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quote(info.name), columns.join(QStringLiteral(", ")));
}

QStringList SqlDialect::createIndexes(Table table) const
{
    QStringList statements;
    for (const Column &column : Schema::table(table).columns) {
        if (column.type == ColumnType::Reference)
            statements << createIndex(table, column.name);
    }
    if (table == Table::Bestellungen)
        statements << orderNumberIndex();
    if (table == Table::Kunden && !customerOrderIndex().isEmpty())
        statements << customerOrderIndex();
    return statements;
}

QString SqlDialect::orderNumberIndex() const
{
    // Order numbers are looked up on every order store and for every proposal.
    return createIndex(Table::Bestellungen, QStringLiteral("BestellungsNr"));
}

// IF NOT EXISTS: a database of the first schema version may have them already.
QString SqlDialect::createIndex(Table table, const QString &column) const
{
    const QString name = Schema::table(table).name;
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quote(name + u'_' + column), quote(name), quote(column));
}

QString SqlDialect::dropIndex(Table table, const QString &column) const
{
    return QStringLiteral("DROP INDEX IF EXISTS %1")
        .arg(quote(Schema::table(table).name + u'_' + column));
}

QString SqlDialect::bulkColumns(Table table) const
{
    return columnList(table, false);
}

QString SqlDialect::bulkInsert(Table table) const
{
    return SqlDialect::insert(table);
}

QByteArray SqlDialect::isoDate(QDate date)
{
    // by hand: QDate::toString is the slowest step of storing a row
    char text[10];
    int year = date.year();
    for (int i = 3; i >= 0; --i, year /= 10)
        text[i] = char('0' + year % 10);
    text[4] = text[7] = '-';
    text[5] = char('0' + date.month() / 10);
    text[6] = char('0' + date.month() % 10);
    text[8] = char('0' + date.day() / 10);
    text[9] = char('0' + date.day() % 10);
    return QByteArray(text, 10);
}

QString SqlDialect::normalizedType(const QString &type)
{
    QString normalized = type.toLower();
    normalized.remove(u' ');
    return normalized;
}

QVariant SqlDialect::toStorage(const Column &column, const FieldValue &value) const
{
    if (value.isNull())
        return QVariant();
    switch (column.type) {
    case ColumnType::Date:
        return storedDate(value.toDate().date());
    case ColumnType::Currency:
        return storedCurrency(value.toCurrency());
    case ColumnType::Int16:
        return int(value.toInt16());
    case ColumnType::Key:
    case ColumnType::WholeNumber:
    case ColumnType::Reference:
        return int(value.toInt32());
    case ColumnType::Text:
    case ColumnType::PostalCode:
        break;
    }
    return value.toText();
}

QString SqlDialect::orderStatement(OrderStatement statement) const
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

QString SqlDialect::filterClause(CustomerFilter filter) const
{
    switch (filter) {
    case CustomerFilter::Columns:
        return customerFilter();
    case CustomerFilter::SearchText:
        return searchTextFilter();
    case CustomerFilter::None:
        break;
    }
    return QString();
}

QString SqlDialect::searchTextFilter() const
{
    throw KundoraError::program(QStringLiteral("Diese Datenbank hat keinen Suchtext der Kunden."));
}

QString SqlDialect::customerCount(CustomerFilter filter) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(quote(Schema::table(Table::Kunden).name))
        + filterClause(filter);
}

QString SqlDialect::customerOrder(
    CustomerSort sort, Qt::SortOrder order, bool storedSortKey, bool filtered) const
{
    const QString direction
        = order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString nulls = order == Qt::AscendingOrder ? QStringLiteral("NULLS FIRST")
                                                      : QStringLiteral("NULLS LAST");
    const QString column = sortColumn(sort);
    QString key;
    if (sort == CustomerSort::Geburtsdatum)
        key = quote(column);
    else if (storedSortKey && sort == CustomerSort::Nachname && !customerSortKeyColumn().isEmpty())
        // A filter reads every row anyway; in the index's order each would be a lookup of its
        // own, so the unary plus keeps SQLite to the table and a sort of the few found.
        key = (filtered ? QStringLiteral("+") : QString()) + quote(customerSortKeyName());
    else
        key = textSortKey(column);
    return QStringLiteral(" ORDER BY %1 %2 %3, %4 %2")
        .arg(key, direction, nulls, quote(Schema::table(Table::Kunden).key().name));
}

QString SqlDialect::customerKeys(
    CustomerFilter filter, CustomerSort sort, Qt::SortOrder order, bool storedSortKey) const
{
    return matchingCustomerKeys(filter)
        + customerOrder(sort, order, storedSortKey, filter != CustomerFilter::None);
}

QString SqlDialect::customerFirstPage(
    CustomerSort sort, Qt::SortOrder order, bool storedSortKey) const
{
    return selectAll(Table::Kunden) + customerOrder(sort, order, storedSortKey, false)
        + QStringLiteral(" LIMIT ?");
}

QString SqlDialect::customerSortKeyName()
{
    return QStringLiteral("NachnameSortierung");
}

QString SqlDialect::deleteCustomerWithoutOrders() const
{
    const QString key = quote(Schema::table(Table::Kunden).key().name);
    return QStringLiteral(
        "DELETE FROM %1 WHERE %2 = ? AND NOT EXISTS (SELECT 1 FROM %3 WHERE %3.%2 = ?)")
        .arg(quote(Schema::table(Table::Kunden).name), key,
            quote(Schema::table(Table::Bestellungen).name));
}

QString SqlDialect::customerOrderCount() const
{
    // A line without an order number counts as an order of its own.
    return QStringLiteral("SELECT COUNT(DISTINCT %1) + COUNT(*) - COUNT(%1) FROM %2 WHERE %3 = ?")
        .arg(quote(QStringLiteral("BestellungsNr")), quote(Schema::table(Table::Bestellungen).name),
            quote(Schema::table(Table::Kunden).key().name));
}

QString SqlDialect::customerDuplicate() const
{
    const QString key = quote(Schema::table(Table::Kunden).key().name);
    return selectAll(Table::Kunden)
        + QStringLiteral(" WHERE %1 AND %2 AND %3 AND %4 <> ? ORDER BY %4 LIMIT 1")
              .arg(sameTextIgnoringCase(QStringLiteral("Nachname")),
                  sameTextIgnoringCase(QStringLiteral("Vorname")),
                  sameTextIgnoringCase(QStringLiteral("PLZ")), key);
}

QString SqlDialect::customersByKey() const
{
    return selectAll(Table::Kunden)
        + QStringLiteral(" ORDER BY %1 LIMIT ?")
              .arg(quote(Schema::table(Table::Kunden).key().name));
}

QString SqlDialect::customersWithKeys(int count) const
{
    QStringList placeholders;
    for (int i = 0; i < count; ++i)
        placeholders << QStringLiteral("?");
    return selectAll(Table::Kunden)
        + QStringLiteral(" WHERE %1 IN (%2)")
              .arg(quote(Schema::table(Table::Kunden).key().name),
                  placeholders.join(QStringLiteral(", ")));
}

QString SqlDialect::matchingCustomerKeys(CustomerFilter filter) const
{
    const TableInfo &kunden = Schema::table(Table::Kunden);
    return QStringLiteral("SELECT %1 FROM %2").arg(quote(kunden.key().name), quote(kunden.name))
        + filterClause(filter);
}

QString SqlDialect::containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

FieldValue SqlDialect::fromStorage(const Column &column, const QVariant &value) const
{
    if (value.isNull())
        return FieldValue();
    switch (column.type) {
    case ColumnType::Int16:
        return FieldValue(Int16::fromWide(value.toLongLong()));
    case ColumnType::Key:
    case ColumnType::WholeNumber:
    case ColumnType::Reference:
        return FieldValue(Int32::fromWide(value.toLongLong()));
    default:
        return FieldValue(value.toString());
    }
}

FieldValue SqlDialect::fromGeneric(const QVariant &value)
{
    if (value.isNull())
        return FieldValue();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldValue(Int32::fromWide(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldValue(float(value.toDouble()));
    case QMetaType::QDate:
        return FieldValue(DateValue::fromDate(value.toDate()));
    case QMetaType::QDateTime:
        return FieldValue(DateValue::fromDateTime(value.toDateTime()));
    default:
        return FieldValue(value.toString());
    }
}
