/*
 * Builds the parameterised SQL for the tables from their column lists in Schema and converts
 * values between FieldValue and what the database driver binds or returns. The base class holds
 * what both databases share; the SQLite and PostgreSQL subclasses supply connection options,
 * session setup and the forms in which dates, amounts and null comparisons differ. Statement texts
 * and their parameters follow the column order in Schema, so values have to be bound in that same
 * order. On the way in, toStorage calls the subclass for dates and amounts; on the way out, the
 * subclass handles those two first and leaves the rest to the base.
 */
#include "data/SqlDialect.h"

#include "data/BulkLoadSql.h"
#include "data/CustomerListSql.h"
#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/SchemaSql.h"
#include "data/StoreSql.h"

#include <QDate>

namespace {

class SqliteDialect final : public SqlDialect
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
        // SQLite keeps neither setting in the file, so each new connection has to run these again;
        // without the first, foreign keys are not enforced by default.
        return { QStringLiteral("PRAGMA foreign_keys = ON"),
            QStringLiteral("PRAGMA synchronous = NORMAL") };
    }
    // 32 pages keep the inner pages of the indexes a lookup passes through.
    QStringList shortSessionSetup() const override
    {
        return { QStringLiteral("PRAGMA cache_size = 32") };
    }
    // IMMEDIATE takes the write lock at BEGIN; a deferred transaction that read first could not
    // write later once another connection had written meanwhile.
    QString beginWriteTransaction() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    bool insertReturnsKey() const override { return false; }

    FieldValue fromStorage(const Column &column, const QVariant &value) const override
    {
        if (value.isNull())
            return FieldValue();
        switch (column.type) {
        case ColumnType::Date: {
            // Only the first ten characters count, so "2024-03-05 00:00:00" reads as 2024-03-05.
            // Text that is no date throws instead of passing as an empty field.
            const QDate date = QDate::fromString(value.toString().left(10), Qt::ISODate);
            if (!date.isValid())
                throw KundoraError::typeMismatch(
                    QStringLiteral("Spalte „%1“: „%2“ ist kein Datum")
                        .arg(column.name, KundoraError::echo(value.toString())));
            return DateValue::fromDate(date);
        }
        case ColumnType::Currency:
            // The counterpart of storedCurrency: a stored 125000 is the amount 12.50.
            return Currency::fromTenThousandths(value.toLongLong());
        default:
            return SqlDialect::fromStorage(column, value);
        }
    }

protected:
    // ISO text has a fixed width with the year first, so comparing it as text also orders it by
    // date.
    QVariant storedDate(QDate date) const override { return QString::fromLatin1(isoDate(date)); }
    // ten-thousandths as a whole number: exact, no binary fractions
    QVariant storedCurrency(const Currency &amount) const override
    {
        return qlonglong(amount.tenThousandths());
    }
    QString sameValue(const QString &column) const override
    {
        // IS finds NULL equal to NULL. With = the comparison would yield NULL, and update() would
        // never match a row that has an empty field.
        return QStringLiteral("%1 IS ?").arg(quote(column));
    }
};

class PostgresDialect final : public SqlDialect
{
public:
    Kind kind() const override { return Kind::PostgreSQL; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    // Keepalives find a server that vanished while the connection sat idle; the user timeout
    // ends a connection whose sent data the server's machine no longer acknowledges.
    QString connectOptions(const ConnectionLimits &limits) const override
    {
        // The units differ: connect_timeout and the keepalive times are in seconds,
        // tcp_user_timeout is in milliseconds, so 30 reply seconds become 30000.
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
        // set_config takes bound parameters, which SET does not. The false makes the limits last
        // for the session instead of the current transaction.
        return QStringLiteral("SELECT set_config('statement_timeout', ?, false), "
                              "set_config('lock_timeout', ?, false)");
    }
    QStringList sessionLimitValues(const ConnectionLimits &limits) const override
    {
        // In the order of the two placeholders in sessionLimits(), as text because set_config
        // expects text; PostgreSQL reads bare numbers here as milliseconds.
        return { QString::number(limits.statementSeconds * 1000),
            QString::number(limits.lockSeconds * 1000) };
    }
    QStringList sessionSetup() const override
    {
        return { QStringLiteral("SET client_min_messages TO warning"),
            QStringLiteral("SET datestyle TO ISO, YMD") };
    }
    QString beginWriteTransaction() const override { return QStringLiteral("BEGIN"); }
    bool insertReturnsKey() const override { return true; }
    QString insert(Table table) const override
    {
        // The new key comes back as a result row of the insert itself, which is what
        // insertReturnsKey() announces; no second query is needed.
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
            // Parsed from decimal text, the same form storedCurrency sends. Text that does not
            // parse throws, so it cannot turn into a zero amount unnoticed.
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
    QVariant storedDate(QDate date) const override { return date; }
    QVariant storedCurrency(const Currency &amount) const override
    {
        return amount.toDecimalText();
    }
    QString sameValue(const QString &column) const override
    {
        return QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(quote(column));
    }
};

} // namespace

std::unique_ptr<SqlDialect> SqlDialect::create(Kind kind)
{
    if (kind == Kind::SQLite)
        return std::make_unique<SqliteDialect>();
    // Every kind other than SQLite ends here, so a further Kind needs its own branch above.
    return std::make_unique<PostgresDialect>();
}

const SchemaSql &SqlDialect::schema() const
{
    return SchemaSql::of(kind());
}

const CustomerListSql &SqlDialect::customerList() const
{
    return CustomerListSql::of(kind());
}

const StoreSql &SqlDialect::stores() const
{
    return StoreSql::of(kind());
}

const BulkLoadSql &SqlDialect::bulkLoad() const
{
    return BulkLoadSql::of(kind());
}

QString SqlDialect::quote(const QString &identifier)
{
    QString inner = identifier;
    // A double quote inside a name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early. Quoting also keeps PostgreSQL from folding the name to lower case.
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// Reads list the key too; inserts leave it out, so that the database assigns it.
QString SqlDialect::columnList(Table table, bool withKey)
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

QString SqlDialect::selectAllByKey(Table table) const
{
    return selectAll(table)
        + QStringLiteral(" ORDER BY %1").arg(quote(Schema::table(table).key().name));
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
        // Must skip the same columns as columnList(table, false), or the number of placeholders no
        // longer fits the column list.
        if (column.type != ColumnType::Key)
            placeholders << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quote(info.name), columnList(table, false), placeholders.join(QStringLiteral(", ")));
}

// Changes the row only if it still holds the values read earlier; otherwise the statement succeeds
// but affects no row, so the caller has to look at the count. New values are bound first, then the
// key, then the old values. With three columns besides the key, positions 0 to 2 are new, 3 is the
// key and 4 to 6 are old.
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

// Expects a valid date with a year from 0 to 9999, since there is room for exactly four digits.
QByteArray SqlDialect::isoDate(QDate date)
{
    // by hand: QDate::toString is the slowest step of storing a row
    char text[10];
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day); // each of year(), month() and day() converts anew
    // Fills the year from its last digit: 2024 writes 4, 2, 0, 2 into positions 3 down to 0, and a
    // short year gets leading zeros.
    for (int i = 3; i >= 0; --i, year /= 10)
        text[i] = char('0' + year % 10);
    text[4] = text[7] = '-';
    text[5] = char('0' + month / 10);
    text[6] = char('0' + month % 10);
    text[8] = char('0' + day / 10);
    text[9] = char('0' + day % 10);
    // The length is given because the array has no terminating zero.
    return QByteArray(text, 10);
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
    // Both kinds leave the switch and are stored as text, which keeps the leading zeros of a
    // postal code.
    case ColumnType::Text:
    case ColumnType::PostalCode:
        break;
    }
    return value.toText();
}

// Dates and amounts have no case here because the subclasses take them first; without that they
// would come out as plain text.
FieldValue SqlDialect::fromStorage(const Column &column, const QVariant &value) const
{
    if (value.isNull())
        return FieldValue();
    switch (column.type) {
    case ColumnType::Int16:
        // Read at 64 bits, so that fromWide sees the whole stored number before it is narrowed.
        return FieldValue(Int16::fromWide(value.toLongLong()));
    case ColumnType::Key:
    case ColumnType::WholeNumber:
    case ColumnType::Reference:
        return FieldValue(Int32::fromWide(value.toLongLong()));
    default:
        return FieldValue(value.toString());
    }
}

// For results without a Column to go by: the driver's value type alone decides. The same field can
// therefore differ between databases; SQLite's stored 12.50 arrives as the whole number 125000,
// and its dates arrive as text.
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
        // Narrowed to float, which keeps about seven significant digits.
        return FieldValue(float(value.toDouble()));
    case QMetaType::QDate:
        return FieldValue(DateValue::fromDate(value.toDate()));
    case QMetaType::QDateTime:
        return FieldValue(DateValue::fromDateTime(value.toDateTime()));
    default:
        return FieldValue(value.toString());
    }
}
