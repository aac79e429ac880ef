#include "data/ArticleListSql.h"

#include "data/CustomerListSql.h"
#include "data/SchemaSql.h"
#include "data/SqliteFunctions.h"
#include "data/StoreSql.h"

#include <QStringList>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QString artikel()
{
    return SqlDialect::quote(Schema::table(Table::Artikel).name);
}

QString artikelKey()
{
    return SqlDialect::quote(Schema::table(Table::Artikel).key().name);
}

QString searched(const char *column)
{
    return SqlDialect::quote(QString::fromLatin1(column));
}

class SqliteArticleListSql final : public ArticleListSql
{
public:
    QString filterArgument(const QString &text) const override { return text; }
    int filterPlaceholders() const override { return 3; }

protected:
    // Each text folded once per row, the needle once per statement. The file keeps no search
    // text: a trigger of plain SQL could not fold as the program does, and every other
    // program would need the program's function to write Artikel.
    QString filter(ArticleFilter) const override
    {
        QStringList tests;
        for (const char *column : { "Artikelnummer", "Artikelname", "Kategorie" })
            tests << QStringLiteral("%1(%2, ?)")
                         .arg(QLatin1String(SqliteFunctions::ContainsFunction), searched(column));
        return u'(' + tests.join(QStringLiteral(" OR ")) + u')';
    }
    // The folded text by code point, as lower() orders on PostgreSQL; equal ones by key.
    QString textSortKey(const QString &column) const override
    {
        return QStringLiteral("%1(%2)").arg(
            QLatin1String(SqliteFunctions::FoldFunction), quote(column));
    }
    SqlDialect::Kind kind() const override { return SqlDialect::Kind::SQLite; }
};

class PostgresArticleListSql final : public ArticleListSql
{
public:
    // The pattern never holds the separator of the texts.
    QString filterArgument(const QString &text) const override
    {
        QString plain = text;
        plain.remove(QChar(1));
        return CustomerListSql::containsPattern(plain);
    }
    int filterPlaceholders() const override { return 1; }

    QStringList addSearchText() const override
    {
        return { QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 text GENERATED "
                                "ALWAYS AS (%3) STORED")
                     .arg(artikel(), quote(searchColumnName()), searchFolded(joinedTexts())) };
    }
    QString searchTextPresent() const override
    {
        return SchemaSql::generatedColumnPresent(
            Schema::table(Table::Artikel).name, searchColumnName());
    }
    QString trigramIndexWanted() const override
    {
        return SchemaSql::trigramIndexWanted(
            Schema::table(Table::Artikel).name, searchColumnName(), trigramIndexName());
    }
    QString createTrigramIndex(const QString &schema) const override
    {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4.gin_trgm_ops)")
            .arg(quote(trigramIndexName()), artikel(), quote(searchColumnName()), quote(schema));
    }

protected:
    // The three texts joined by a control character, lowered once per row (as ILIKE does on a
    // multibyte encoding, a little faster), then every ß as ss, as SQLite's search folds; or
    // that text as the row keeps it, so that only the pattern is folded, and the trigram
    // index serves a pattern of three letters or more. The pattern never holds the control
    // character, so the NULL texts that concat_ws leaves out find nothing either way.
    QString filter(ArticleFilter filter) const override
    {
        const QString folded = filter == ArticleFilter::SearchText
            ? quote(searchColumnName())
            : searchFolded(QStringLiteral("concat_ws(chr(1), %1, %2, %3)")
                               .arg(searched("Artikelnummer"), searched("Artikelname"),
                                   searched("Kategorie")));
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(folded, searchFolded(u"?"_s));
    }
    QString textSortKey(const QString &column) const override
    {
        return QStringLiteral("lower(%1)").arg(quote(column));
    }
    SqlDialect::Kind kind() const override { return SqlDialect::Kind::PostgreSQL; }

private:
    static QString searchFolded(const QString &expression)
    {
        return QStringLiteral("replace(lower(%1), chr(223), 'ss')").arg(expression);
    }
    static QString searchColumnName() { return QStringLiteral("SuchtextGefaltet"); }
    static QString trigramIndexName()
    {
        return Schema::table(Table::Artikel).name + u'_' + searchColumnName();
    }
    // coalesce, because concat_ws may not be used in a generated column.
    static QString joinedTexts()
    {
        QStringList parts;
        for (const char *column : { "Artikelnummer", "Artikelname", "Kategorie" })
            parts << QStringLiteral("coalesce(%1, '')").arg(searched(column));
        return parts.join(QStringLiteral(" || chr(1) || "));
    }
};

} // namespace

const ArticleListSql &ArticleListSql::of(SqlDialect::Kind kind)
{
    static const SqliteArticleListSql sqlite;
    static const PostgresArticleListSql postgres;
    if (kind == SqlDialect::Kind::SQLite)
        return sqlite;
    return postgres;
}

// The unique index's own expression for the numbers, so that the index serves the order.
QString ArticleListSql::sortKey(ArticleSort sort) const
{
    switch (sort) {
    case ArticleSort::Nummer:
        break;
    case ArticleSort::Name:
        return textSortKey(QStringLiteral("Artikelname"));
    case ArticleSort::Kategorie:
        return textSortKey(QStringLiteral("Kategorie"));
    case ArticleSort::NettoPreis:
        return quote(QStringLiteral("NettoPreis"));
    case ArticleSort::Mwst:
        return quote(QStringLiteral("Mwst"));
    }
    return SchemaSql::of(kind()).articleNumberKey();
}

QString ArticleListSql::order(ArticleSort sort, Qt::SortOrder order, bool filtered) const
{
    const bool ascending = order == Qt::AscendingOrder;
    const QString direction = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    QString key = sortKey(sort);
    QString nulls = ascending ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
    if (sort == ArticleSort::Nummer) {
        // Articles without a number (left by another program) lie where each database puts
        // NULL in the unique index.
        nulls.clear();
        // A filter reads every row anyway; through the index each would be a lookup of its
        // own, so the unary plus keeps SQLite to the table and a sort of the rows found.
        if (filtered && kind() == SqlDialect::Kind::SQLite)
            key.prepend(u'+');
    }
    return QStringLiteral(" ORDER BY %1 %2%3, %4 %2").arg(key, direction, nulls, artikelKey());
}

// Ascending with NULL first, as order() sorts; read backwards they serve the other direction.
QStringList ArticleListSql::sortIndexes() const
{
    if (kind() == SqlDialect::Kind::SQLite)
        return {};
    QStringList statements;
    const std::pair<ArticleSort, const char *> sorts[]
        = { { ArticleSort::Name, "Artikelname" }, { ArticleSort::Kategorie, "Kategorie" },
              { ArticleSort::NettoPreis, "NettoPreis" }, { ArticleSort::Mwst, "Mwst" } };
    for (const auto &[sort, column] : sorts) {
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 NULLS FIRST, %4)")
                          .arg(quote(Schema::table(Table::Artikel).name + QStringLiteral("_Liste_")
                                   + QLatin1String(column)),
                              artikel(), sortKey(sort), artikelKey());
    }
    return statements;
}

QString ArticleListSql::where(ArticleFilter filter) const
{
    return filter == ArticleFilter::None ? QString()
                                         : QStringLiteral(" WHERE ") + this->filter(filter);
}

QString ArticleListSql::count(ArticleFilter filter) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(artikel()) + where(filter);
}

QString ArticleListSql::keys(ArticleFilter filter, ArticleSort sort, Qt::SortOrder order) const
{
    return QStringLiteral("SELECT %1 FROM %2").arg(artikelKey(), artikel()) + where(filter)
        + this->order(sort, order, filter != ArticleFilter::None);
}

QString ArticleListSql::firstRows(ArticleSort sort, Qt::SortOrder order) const
{
    return QStringLiteral("SELECT %1 FROM %2").arg(StoreSql::articleColumns(), artikel())
        + this->order(sort, order, false) + QStringLiteral(" LIMIT ?");
}

// The count is a subquery of its own, run once, and leaves the rows to the order's index.
QString ArticleListSql::firstFound(
    ArticleFilter filter, ArticleSort sort, Qt::SortOrder order) const
{
    return QStringLiteral("SELECT %1, (%2) AS %3 FROM %4")
               .arg(StoreSql::articleColumns(), count(filter), quote(QStringLiteral("Gefunden")),
                   artikel())
        + where(filter) + this->order(sort, order, false) + QStringLiteral(" LIMIT ?");
}

QString ArticleListSql::withKeys(int count) const
{
    QStringList placeholders;
    placeholders.reserve(count);
    for (int i = 0; i < count; ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
        .arg(StoreSql::articleColumns(), artikel(), artikelKey(),
            placeholders.join(QStringLiteral(", ")));
}
