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
            return QStringLiteral("SELECT \"IDBestellungen\" FROM %1 ORDER BY \"IDBestellungen\" DESC LIMIT 1").arg(table);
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
        throw KundoraError::program(QStringLiteral("Die Anweisung %1 gibt es für diese Datenbank nicht.").arg(int(statement)));
    }

protected:
    // Length limits as CHECK constraints, so both databases refuse the same texts.
    QString lengthCheck(const Column &column) const
    {
        return QStringLiteral(" CHECK (char_length(%1) <= %2)").arg(quote(column.name)).arg(column.maxLength);
    }
    QString int16Check(const Column &column) const
    {
        return QStringLiteral(" CHECK (%1 BETWEEN -32768 AND 32767)").arg(quote(column.name));
    }
    QString reference(const Column &column) const
    {
        const TableInfo &target = Schema::table(column.references);
        return QStringLiteral(" REFERENCES %1 (%2)").arg(quote(target.name), quote(target.key().name));
    }
};

class SqliteDialect final : public CommonDialect
{
public:
    Kind kind() const override { return Kind::SQLite; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString connectOptions() const override { return QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"); }
    QStringList sessionSetup() const override
    {
        return { QStringLiteral("PRAGMA foreign_keys = ON"), QStringLiteral("PRAGMA journal_mode = WAL"),
                 QStringLiteral("PRAGMA synchronous = NORMAL") };
    }
    bool insertReturnsKey() const override { return false; }

    // Reference checks and the two order-line indexes cost more than half the time of a bulk
    // load; the indexes are built once at the end and the references checked once, in the same
    // transaction, so a failure still leaves everything as it was. A larger page cache keeps
    // the pages of the load from being written out and read back.
    BulkLoadSteps bulkLoad() const override
    {
        return { { Statement::LargePageCache, Statement::ForeignKeysOff },
                 { Statement::DropOrderLineCustomerIndex, Statement::DropOrderLineArticleIndex },
                 { Statement::CreateOrderLineCustomerIndex, Statement::CreateOrderLineArticleIndex },
                 Statement::ForeignKeyViolations,
                 { Statement::ForeignKeysOn, Statement::NormalPageCache } };
    }

    QStringList createTable(Table table) const override
    {
        const TableInfo &info = Schema::table(table);
        QStringList columns;
        for (const Column &column : info.columns) {
            const QString name = quote(column.name);
            QString definition = name;
            switch (column.type) {
            case ColumnType::Key:
                // AUTOINCREMENT: keys are never handed out twice, also not after DELETE
                definition += QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
                break;
            case ColumnType::Text:
            case ColumnType::PostalCode:
                definition += QStringLiteral(" TEXT") + QStringLiteral(" CHECK (length(%1) <= %2)").arg(name).arg(column.maxLength);
                break;
            case ColumnType::Date:
                definition += QStringLiteral(" TEXT CHECK (%1 IS date(%1))").arg(name);
                break;
            case ColumnType::Currency:
                // ten-thousandths as a whole number: exact, no binary fractions
                definition += QStringLiteral(" INTEGER CHECK (typeof(%1) IN ('integer', 'null'))").arg(name);
                break;
            case ColumnType::Int16:
                definition += QStringLiteral(" INTEGER") + int16Check(column);
                break;
            case ColumnType::WholeNumber:
                definition += QStringLiteral(" INTEGER CHECK (typeof(%1) IN ('integer', 'null'))").arg(name);
                break;
            case ColumnType::Reference:
                definition += QStringLiteral(" INTEGER") + reference(column);
                break;
            }
            columns << definition;
        }
        QStringList statements { QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quote(info.name), columns.join(QStringLiteral(", "))) };
        for (const Column &column : info.columns) {
            if (column.type == ColumnType::Reference)
                statements << createIndex(table, column.name);
        }
        return statements;
    }

    QVariant toStorage(const Column &column, const FieldValue &value) const override
    {
        if (value.isNull())
            return QVariant();
        switch (column.type) {
        case ColumnType::Date:
            return isoDateText(value.toDate().date());
        case ColumnType::Currency:
            return qlonglong(value.toCurrency().tenThousandths());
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

    FieldValue fromStorage(const Column &column, const QVariant &value) const override
    {
        if (value.isNull())
            return FieldValue();
        switch (column.type) {
        case ColumnType::Date: {
            const QDate date = QDate::fromString(value.toString().left(10), Qt::ISODate);
            if (!date.isValid())
                throw KundoraError::typeMismatch(QStringLiteral("Spalte „%1“: „%2“ ist kein Datum").arg(column.name, value.toString()));
            return DateValue::fromDate(date);
        }
        case ColumnType::Currency:
            return Currency::fromTenThousandths(value.toLongLong());
        default:
            return SqlDialect::fromStorage(column, value);
        }
    }

protected:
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
            return QStringLiteral("SELECT \"table\", rowid, \"parent\" FROM pragma_foreign_key_check");
        case Statement::OrderLineIndexes:
            return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Bestellungen' ORDER BY name");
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
            tests << QStringLiteral("%1(%2, ?)").arg(QLatin1String(SqliteFunctions::ContainsFunction), quote(QLatin1String(column)));
        return QStringLiteral(" WHERE ") + tests.join(QStringLiteral(" OR "));
    }
    int filterPlaceholders() const override { return 3; }
    QString textSortKey(const QString &column) const override
    {
        return QStringLiteral("%1(%2)").arg(QLatin1String(SqliteFunctions::SortKeyFunction), quote(column));
    }
    QString filterArgument(const QString &text) const override { return text; }
};

class PostgresDialect final : public CommonDialect
{
public:
    Kind kind() const override { return Kind::PostgreSQL; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString connectOptions() const override { return QStringLiteral("connect_timeout=10"); }
    QStringList sessionSetup() const override
    {
        return { QStringLiteral("SET client_min_messages TO warning"), QStringLiteral("SET datestyle TO ISO, YMD") };
    }
    bool insertReturnsKey() const override { return true; }

    // Dropping an index needs the table's owner and locks out every reader; the server checks
    // references cheaply enough.
    BulkLoadSteps bulkLoad() const override { return {}; }

    QString bulkInsert(Table table) const override
    {
        const qsizetype count = Schema::table(table).columns.size() - 1;
        QStringList placeholders;
        for (qsizetype i = 1; i <= count; ++i)
            placeholders << QStringLiteral("$%1").arg(i);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quote(Schema::table(table).name), bulkColumns(table), placeholders.join(QStringLiteral(", ")));
    }

    QStringList createTable(Table table) const override
    {
        const TableInfo &info = Schema::table(table);
        QStringList columns;
        for (const Column &column : info.columns) {
            QString definition = quote(column.name);
            switch (column.type) {
            case ColumnType::Key:
                definition += QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
                break;
            case ColumnType::Text:
            case ColumnType::PostalCode:
                definition += QStringLiteral(" TEXT") + lengthCheck(column);
                break;
            case ColumnType::Date:
                definition += QStringLiteral(" DATE");
                break;
            case ColumnType::Currency:
                definition += QStringLiteral(" NUMERIC(19, 4)");
                break;
            case ColumnType::Int16:
                definition += QStringLiteral(" SMALLINT");
                break;
            case ColumnType::WholeNumber:
                definition += QStringLiteral(" INTEGER");
                break;
            case ColumnType::Reference:
                definition += QStringLiteral(" INTEGER") + reference(column);
                break;
            }
            columns << definition;
        }
        QStringList statements { QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quote(info.name), columns.join(QStringLiteral(", "))) };
        for (const Column &column : info.columns) {
            if (column.type == ColumnType::Reference)
                statements << createIndex(table, column.name);
        }
        return statements;
    }

    QString insert(Table table) const override
    {
        return SqlDialect::insert(table) + QStringLiteral(" RETURNING %1").arg(quote(Schema::table(table).key().name));
    }

    QVariant toStorage(const Column &column, const FieldValue &value) const override
    {
        if (value.isNull())
            return QVariant();
        switch (column.type) {
        case ColumnType::Date:
            return value.toDate().date();
        case ColumnType::Currency:
            return value.toCurrency().toDecimalText();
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
                throw KundoraError::typeMismatch(QStringLiteral("Spalte „%1“: „%2“ ist kein Betrag").arg(column.name, value.toString()));
            return *amount;
        }
        default:
            return SqlDialect::fromStorage(column, value);
        }
    }

protected:
    QString sessionStatement(Statement statement) const override
    {
        if (statement == Statement::OrderLineIndexes) {
            return QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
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
                .arg(quote(QStringLiteral("Nachname")), quote(QStringLiteral("Vorname")), quote(QStringLiteral("Ort")));
    }
    int filterPlaceholders() const override { return 1; }
    QString textSortKey(const QString &column) const override { return quote(column); }
    QString filterArgument(const QString &text) const override
    {
        QString plain = text;
        plain.remove(QChar(1));
        return containsPattern(plain);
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
    return QStringLiteral("SELECT %1 FROM %2").arg(columnList(table, true), quote(Schema::table(table).name));
}

QString SqlDialect::selectByKey(Table table) const
{
    return selectAll(table) + QStringLiteral(" WHERE %1 = ?").arg(quote(Schema::table(table).key().name));
}

QString SqlDialect::insert(Table table) const
{
    const TableInfo &info = Schema::table(table);
    QStringList placeholders;
    for (qsizetype i = 1; i < info.columns.size(); ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(quote(info.name), columnList(table, false), placeholders.join(QStringLiteral(", ")));
}

QString SqlDialect::update(Table table) const
{
    const TableInfo &info = Schema::table(table);
    QStringList assignments;
    for (qsizetype i = 1; i < info.columns.size(); ++i)
        assignments << quote(info.columns.at(i).name) + QStringLiteral(" = ?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
            .arg(quote(info.name), assignments.join(QStringLiteral(", ")), quote(info.key().name));
}

QString SqlDialect::bulkColumns(Table table) const
{
    return columnList(table, false);
}

QString SqlDialect::bulkInsert(Table table) const
{
    return SqlDialect::insert(table);
}

QString SqlDialect::createIndex(Table table, const QString &column) const
{
    const QString name = Schema::table(table).name;
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
            .arg(quote(name + QStringLiteral("_") + column), quote(name), quote(column));
}

QString SqlDialect::dropIndex(Table table, const QString &column) const
{
    return QStringLiteral("DROP INDEX IF EXISTS %1").arg(quote(Schema::table(table).name + QStringLiteral("_") + column));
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

QString SqlDialect::dropTable(Table table) const
{
    return QStringLiteral("DROP TABLE IF EXISTS %1").arg(quote(Schema::table(table).name));
}

QString SqlDialect::customerCount(bool filtered) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(quote(Schema::table(Table::Kunden).name))
            + (filtered ? customerFilter() : QString());
}

QString SqlDialect::customerOrder(CustomerSort sort, Qt::SortOrder order) const
{
    const QString direction = order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString nulls = order == Qt::AscendingOrder ? QStringLiteral("NULLS FIRST") : QStringLiteral("NULLS LAST");
    const QString column = sortColumn(sort);
    return QStringLiteral(" ORDER BY %1 %2 %3, %4 %2")
            .arg(sort == CustomerSort::Geburtsdatum ? quote(column) : textSortKey(column), direction, nulls,
                 quote(Schema::table(Table::Kunden).key().name));
}

QString SqlDialect::customerKeys(bool filtered, CustomerSort sort, Qt::SortOrder order) const
{
    return QStringLiteral("SELECT %1 FROM %2")
                   .arg(quote(Schema::table(Table::Kunden).key().name), quote(Schema::table(Table::Kunden).name))
            + (filtered ? customerFilter() : QString()) + customerOrder(sort, order);
}

QString SqlDialect::customerFirstPage(CustomerSort sort, Qt::SortOrder order) const
{
    return selectAll(Table::Kunden) + customerOrder(sort, order) + QStringLiteral(" LIMIT ?");
}

QString SqlDialect::customersByKeys(int count) const
{
    QStringList placeholders;
    placeholders.reserve(count);
    for (int i = 0; i < count; ++i)
        placeholders << QStringLiteral("?");
    return selectAll(Table::Kunden)
            + QStringLiteral(" WHERE %1 IN (%2)").arg(quote(Schema::table(Table::Kunden).key().name), placeholders.join(u','));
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
