#include "data/CustomerListSql.h"

#include "data/KundoraError.h"
#include "data/SqliteFunctions.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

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
    case CustomerSort::Kundennummer:
        return Schema::table(Table::Kunden).key().name;
    case CustomerSort::Telefonnummer:
        break;
    }
    return QStringLiteral("Telefonnummer");
}

QString kunden()
{
    return SqlDialect::quote(Schema::table(Table::Kunden).name);
}

QString kundenKey()
{
    return SqlDialect::quote(Schema::table(Table::Kunden).key().name);
}

QString nachname()
{
    return SqlDialect::quote(QStringLiteral("Nachname"));
}

class SqliteCustomerListSql final : public CustomerListSql
{
public:
    bool indexedOrder(CustomerSort sort, bool storedSortKey) const override
    {
        return (sort == CustomerSort::Nachname && storedSortKey)
            || sort == CustomerSort::Kundennummer;
    }

    QStringList addSortKey() const override
    {
        return QStringList {
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(kunden(), sortKeyColumn()),
            rebuildSortKeys(), createSortKeyIndex(), staleSortKeyTrigger()
        };
    }
    QString rebuildSortKeys() const override
    {
        return QStringLiteral("UPDATE %1 SET %2 = %3(%4)")
            .arg(kunden(), quote(sortKeyName()), QLatin1String(SqliteFunctions::SortKeyFunction),
                nachname());
    }
    QString sortKeyPresent() const override
    {
        return QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2') "
            "AND EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = '%3') "
            "AND EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND name = '%4')")
            .arg(Schema::table(Table::Kunden).name, sortKeyName(), sortKeyIndex(),
                staleSortKeyTriggerName());
    }
    QStringList sortKeyUpkeep() const override
    {
        const QString set
            = QStringLiteral("BEGIN UPDATE %1 SET %2 = %3(NEW.%4) WHERE %5 = NEW.%5; END")
                  .arg(kunden(), quote(sortKeyName()),
                      QLatin1String(SqliteFunctions::SortKeyFunction), nachname(), kundenKey());
        return { QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON main.%2 %3")
                     .arg(QLatin1String(SortKeyOnInsert), kunden(), set),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON main.%3 %4")
                .arg(QLatin1String(SortKeyOnUpdate), nachname(), kunden(), set) };
    }
    QString sortKeyMissing() const override
    {
        return QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 IS NULL AND %3 IS NOT NULL)")
            .arg(kunden(), quote(sortKeyName()), nachname());
    }
    QString fillSortKey() const override
    {
        return QStringLiteral("UPDATE %1 SET %2 = %3(%4) WHERE %2 IS NULL AND %4 IS NOT NULL")
            .arg(kunden(), quote(sortKeyName()), QLatin1String(SqliteFunctions::SortKeyFunction),
                nachname());
    }
    QString sortKeysMissing() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL AND %3 IS NOT NULL")
            .arg(kunden(), quote(sortKeyName()), nachname());
    }
    // The key's index finds the keyless rows at its front, so each part costs its own size.
    QString fillSortKeys() const override
    {
        return QStringLiteral("UPDATE %1 SET %2 = %3(%4) WHERE %5 IN (SELECT %5 FROM %1 "
                              "WHERE %2 IS NULL AND %4 IS NOT NULL LIMIT ?)")
            .arg(kunden(), quote(sortKeyName()), QLatin1String(SqliteFunctions::SortKeyFunction),
                nachname(), kundenKey());
    }
    QString createSortKeyIndex() const override
    {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, %4)")
            .arg(quote(sortKeyIndex()), kunden(), quote(sortKeyName()), kundenKey());
    }
    QString dropSortKeyIndex() const override
    {
        return QStringLiteral("DROP INDEX IF EXISTS %1").arg(quote(sortKeyIndex()));
    }
    QString dropSortKeyOnInsert() const override
    {
        return QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(QLatin1String(SortKeyOnInsert));
    }

protected:
    // Both fold each text once per statement, not at every comparison; the sort key orders
    // exactly as Qt's case-insensitive comparison does.
    QString wordFilter(const QString &) const override
    {
        QStringList tests;
        for (const char *column : { "Nachname", "Vorname", "Ort" })
            tests << QStringLiteral("%1(%2, ?)")
                         .arg(QLatin1String(SqliteFunctions::ContainsFunction),
                             quote(QLatin1String(column)));
        return u'(' + tests.join(QStringLiteral(" OR ")) + u')';
    }
    QVariantList wordValues(const QString &word) const override { return { word, word, word }; }
    QString textSortKey(const QString &column) const override
    {
        return QStringLiteral("%1(%2)").arg(
            QLatin1String(SqliteFunctions::SortKeyFunction), quote(column));
    }
    QString sortKeyColumn() const override
    {
        return quote(sortKeyName()) + QStringLiteral(" BLOB");
    }

private:
    static constexpr const char *SortKeyOnInsert = "kundora_sortierung_neu";
    static constexpr const char *SortKeyOnUpdate = "kundora_sortierung_geaendert";
    static QString sortKeyIndex()
    {
        return Schema::table(Table::Kunden).name + u'_' + sortKeyName();
    }
    static QString staleSortKeyTriggerName()
    {
        return sortKeyIndex() + QStringLiteral("_veraltet");
    }
    // The trigger names no function of ours, so every program can still write the table. It
    // empties the key of a surname changed without it; a change made here has its key set
    // by this program's own trigger before or after this one runs, and is left alone.
    static QString staleSortKeyTrigger()
    {
        return QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 "
            "WHEN NEW.%2 IS NOT OLD.%2 AND (SELECT %4 FROM %3 WHERE %5 = NEW.%5) IS OLD.%4 "
            "BEGIN UPDATE %3 SET %4 = NULL WHERE %5 = NEW.%5; END")
            .arg(quote(staleSortKeyTriggerName()), nachname(), kunden(), quote(sortKeyName()),
                kundenKey());
    }
};

class PostgresCustomerListSql final : public CustomerListSql
{
public:
    bool indexedOrder(CustomerSort sort, bool) const override
    {
        return sort == CustomerSort::Nachname || sort == CustomerSort::Kundennummer;
    }

    // The three texts as the filter sees them, lowered and joined by the same control
    // character; coalesce, because concat_ws may not be used in a generated column.
    QString searchColumn() const override
    {
        QStringList parts;
        for (const char *column : { "Nachname", "Vorname", "Ort" })
            parts << QStringLiteral("coalesce(%1, '')").arg(quote(QLatin1String(column)));
        return QStringLiteral("%1 text GENERATED ALWAYS AS (lower(%2)) STORED")
            .arg(quote(searchColumnName()), parts.join(QStringLiteral(" || chr(1) || ")));
    }
    // Nulls first, as the list sorts ascending; read backwards it serves the descending order.
    QString orderIndex() const override
    {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 NULLS FIRST, %4)")
            .arg(quote(Schema::table(Table::Kunden).name + QStringLiteral("_Nachname")), kunden(),
                nachname(), kundenKey());
    }
    QStringList addSearchText() const override
    {
        return { QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2")
                     .arg(kunden(), searchColumn()),
            orderIndex() };
    }
    // Only a generated column counts: a column of that name the owner made himself is his.
    QString searchTextPresent() const override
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

protected:
    // One LIKE over the three texts joined by a control character costs half of three: each
    // row is lowered once. The pattern never holds that character (a word that does is
    // searched without it), so no match reaches across two columns.
    QString wordFilter(const QString &) const override
    {
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'")
            .arg(searchFolded(QStringLiteral("concat_ws(chr(1), %1, %2, %3)")
                                  .arg(nachname(), quote(QStringLiteral("Vorname")),
                                      quote(QStringLiteral("Ort")))),
                searchFolded(QStringLiteral("?")));
    }
    QVariantList wordValues(const QString &word) const override
    {
        QString plain = word;
        plain.remove(QChar(1));
        return { containsPattern(plain) };
    }
    // The search text is folded once, when the row is written, so only the pattern remains.
    QString searchTextFilter() const override
    {
        return QStringLiteral("replace(%1, chr(223), 'ss') LIKE %2 ESCAPE '\\'")
            .arg(quote(searchColumnName()), searchFolded(QStringLiteral("?")));
    }
    QString textSortKey(const QString &column) const override { return quote(column); }

private:
    static QString searchColumnName() { return QStringLiteral("Suchtext"); }
    // lower() of the database, then every ß as ss, as the program folds for SQLite.
    static QString searchFolded(const QString &expression)
    {
        return QStringLiteral("replace(lower(%1), chr(223), 'ss')").arg(expression);
    }
};

} // namespace

const CustomerListSql &CustomerListSql::of(SqlDialect::Kind kind)
{
    static const SqliteCustomerListSql sqlite;
    static const PostgresCustomerListSql postgres;
    if (kind == SqlDialect::Kind::SQLite)
        return sqlite;
    return postgres;
}

QString CustomerListSql::sortKeyName()
{
    return QStringLiteral("NachnameSortierung");
}

CustomerListSql::Filter CustomerListSql::Filter::of(CustomerFilter where, const QString &text)
{
    Filter filter;
    filter.where = where;
    if (where != CustomerFilter::None) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        filter.words = text.split(blanks, Qt::SkipEmptyParts);
    }
    if (filter.words.isEmpty())
        filter.where = CustomerFilter::None;
    return filter;
}

std::optional<qint32> CustomerListSql::keyIn(const QString &word)
{
    if (word.isEmpty()
        || !std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint32 key = word.toInt(&ok);
    return ok ? std::optional(key) : std::nullopt;
}

// Each word on its own, all of them needed; a word that names a key also finds that customer.
QString CustomerListSql::filterCondition(const Filter &filter) const
{
    if (filter.isNone())
        return QString();
    QStringList words;
    for (const QString &word : filter.words) {
        QString found
            = filter.where == CustomerFilter::SearchText ? searchTextFilter() : wordFilter(word);
        if (keyIn(word))
            found = QStringLiteral("(%1 OR %2 = ?)").arg(found, kundenKey());
        words << found;
    }
    return words.join(QStringLiteral(" AND "));
}

QVariantList CustomerListSql::filterValues(const Filter &filter) const
{
    QVariantList values;
    if (filter.isNone())
        return values;
    for (const QString &word : filter.words) {
        values << wordValues(word);
        if (const std::optional<qint32> key = keyIn(word))
            values << *key;
    }
    return values;
}

QString CustomerListSql::filterClause(const Filter &filter) const
{
    const QString condition = filterCondition(filter);
    return condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
}

QString CustomerListSql::searchTextFilter() const
{
    throw KundoraError::program(QStringLiteral("Diese Datenbank hat keinen Suchtext der Kunden."));
}

QString CustomerListSql::count(const Filter &filter) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(kunden()) + filterClause(filter);
}

QString CustomerListSql::sortExpression(CustomerSort sort, bool storedSortKey) const
{
    const QString column = sortColumn(sort);
    if (sort == CustomerSort::Geburtsdatum || sort == CustomerSort::Kundennummer)
        return quote(column);
    if (storedSortKey && sort == CustomerSort::Nachname && !sortKeyColumn().isEmpty())
        return quote(sortKeyName());
    return textSortKey(column);
}

QString CustomerListSql::order(
    CustomerSort sort, Qt::SortOrder order, bool storedSortKey, bool filtered) const
{
    const QString direction
        = order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString nulls = order == Qt::AscendingOrder ? QStringLiteral("NULLS FIRST")
                                                      : QStringLiteral("NULLS LAST");
    QString key = sortExpression(sort, storedSortKey);
    // A filter reads every row anyway; in the index's order each would be a lookup of its
    // own, so the unary plus keeps SQLite to the table and a sort of the few found.
    if (filtered && storedSortKey && sort == CustomerSort::Nachname && !sortKeyColumn().isEmpty())
        key.prepend(u'+');
    return QStringLiteral(" ORDER BY %1 %2 %3, %4 %2").arg(key, direction, nulls, kundenKey());
}

QString CustomerListSql::keysAt(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
    bool storedSortKey, bool reverse) const
{
    const Qt::SortOrder read = reverse
        ? (order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder)
        : order;
    return matchingKeys(filter) + this->order(sort, read, storedSortKey, false)
        + QStringLiteral(" LIMIT ? OFFSET ?");
}

QString CustomerListSql::sortValue(
    const Filter &filter, CustomerSort sort, bool storedSortKey) const
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE ")
               .arg(sortExpression(sort, storedSortKey), kunden())
        + filterAnd(filter) + QStringLiteral("%1 = ?").arg(kundenKey());
}

QString CustomerListSql::filterAnd(const Filter &filter) const
{
    const QString condition = filterCondition(filter);
    return condition.isEmpty() ? QString() : condition + QStringLiteral(" AND ");
}

// Row values keep each count to one range of the index; nulls come first ascending and last
// descending, as in the list's order. Each count binds the filter's values first.
QString CustomerListSql::countBefore(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
    bool storedSortKey, bool noValue) const
{
    const QString value = sortExpression(sort, storedSortKey);
    const QString filtered = filterAnd(filter);
    const auto countWhere = [&filtered](const QString &condition) {
        return QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2%3)")
            .arg(kunden(), filtered, condition);
    };
    const bool ascending = order == Qt::AscendingOrder;
    const QString isNull = value + QStringLiteral(" IS NULL");
    if (noValue) {
        const QString sameValue = countWhere(
            isNull + QStringLiteral(" AND %1 %2 ?").arg(kundenKey(), ascending ? u"<" : u">"));
        if (ascending)
            return QStringLiteral("SELECT ") + sameValue;
        return QStringLiteral("SELECT %1 + %2")
            .arg(countWhere(value + QStringLiteral(" IS NOT NULL")), sameValue);
    }
    // Two ranges rather than a row value: SQLite would test the row value at every entry.
    const QString ahead = QStringLiteral("%1 + %2").arg(
        countWhere(QStringLiteral("%1 %2 ?").arg(value, ascending ? u"<" : u">")),
        countWhere(
            QStringLiteral("%1 = ? AND %2 %3 ?").arg(value, kundenKey(), ascending ? u"<" : u">")));
    if (ascending)
        return QStringLiteral("SELECT %1 + %2").arg(countWhere(isNull), ahead);
    return QStringLiteral("SELECT ") + ahead;
}

QVariantList CustomerListSql::countBeforeValues(
    const Filter &filter, Qt::SortOrder order, const QVariant &value, qint32 key) const
{
    const QVariantList filterValues = this->filterValues(filter);
    const bool ascending = order == Qt::AscendingOrder;
    QVariantList values;
    if (value.isNull()) {
        if (!ascending)
            values << filterValues;
        values << filterValues << key;
    } else {
        if (ascending)
            values << filterValues;
        values << filterValues << value << filterValues << value << key;
    }
    return values;
}

QString CustomerListSql::keys(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
    bool storedSortKey, bool limited) const
{
    return matchingKeys(filter) + this->order(sort, order, storedSortKey, !filter.isNone())
        + (limited ? QStringLiteral(" LIMIT ?") : QString());
}

QString CustomerListSql::firstPage(CustomerSort sort, Qt::SortOrder order, bool storedSortKey) const
{
    return QStringLiteral("SELECT %1 FROM %2")
               .arg(SqlDialect::columnList(Table::Kunden, true), kunden())
        + this->order(sort, order, storedSortKey, false) + QStringLiteral(" LIMIT ?");
}

QString CustomerListSql::byKey() const
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?")
        .arg(SqlDialect::columnList(Table::Kunden, true), kunden(), kundenKey());
}

QString CustomerListSql::withKeys(int count) const
{
    QStringList placeholders;
    for (int i = 0; i < count; ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
        .arg(SqlDialect::columnList(Table::Kunden, true), kunden(), kundenKey(),
            placeholders.join(QStringLiteral(", ")));
}

QString CustomerListSql::matchingKeys(const Filter &filter) const
{
    return QStringLiteral("SELECT %1 FROM %2").arg(kundenKey(), kunden()) + filterClause(filter);
}

QString CustomerListSql::containsPattern(const QString &text)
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
