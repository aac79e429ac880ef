/*
 * Reads, searches, stores and deletes articles through the connection. The statement texts come
 * from StoreSql, ArticleListSql and the dialect, and the code here binds values by position, so
 * statement and binding order must be changed together. Rows with all the article columns go
 * through one reader, which expects them in a fixed order. Searching trims the text first, lets it
 * choose the filter, and binds nothing when it is empty. Storing runs its checks and its write in
 * one transaction, whereas deleting relies on a single statement and works out afterwards why
 * nothing was deleted.
 */
#include "data/ArticleStore.h"

#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "data/StoreSql.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const Column &artikelColumn(const char *name)
{
    const TableInfo &artikel = Schema::table(Table::Artikel);
    return artikel.columns.at(artikel.indexOf(QString::fromLatin1(name)));
}

// The columns of ArticleStatement::ByKey and OrderStatement::ArticleList, looked up once for
// all rows read.
class ArticleReader
{
public:
    // The row itself takes positions 0 to 5, so this is also the index of whatever a statement
    // selects after it: firstFound() reads the number of all found at position 6.
    static constexpr int Columns = 6;

    // Keeps references to the dialect and the columns instead of copies, so a reader must not
    // outlive them.
    explicit ArticleReader(const SqlDialect &dialect)
        : m_dialect(dialect)
        , m_key(artikelColumn("IDArtikel"))
        , m_price(artikelColumn("NettoPreis"))
        , m_rate(artikelColumn("Mwst"))
    { }

    // The query must stand on a row, with its columns in the order key, number, name, category,
    // price, rate.
    ArticleRow read(const QSqlQuery &query) const
    {
        const auto text = [&query](int column) {
            const QVariant value = query.value(column);
            return value.isNull() ? QString() : value.toString();
        };
        ArticleRow row;
        row.id = m_dialect.fromStorage(m_key, query.value(0)).toInt32();
        row.nummer = text(1);
        row.name = text(2);
        row.kategorie = text(3);
        // A NULL price or rate leaves the optional unset instead of becoming 0. columnValue()
        // turns unset back into a null value, so a row that was read can be compared with the
        // stored one in store().
        const FieldValue price = m_dialect.fromStorage(m_price, query.value(4));
        if (!price.isNull())
            row.nettoPreis = price.toCurrency();
        const FieldValue rate = m_dialect.fromStorage(m_rate, query.value(5));
        if (!rate.isNull())
            row.mwst = rate.toInt16();
        return row;
    }

private:
    const SqlDialect &m_dialect;
    const Column &m_key;
    const Column &m_price;
    const Column &m_rate;
};

// A null QString would be bound as NULL, which equals nothing.
QString comparable(const QString &text)
{
    // Blanks around a number do not count when it is compared: " A7 " is looked up as "A7".
    const QString trimmed = text.trimmed();
    return trimmed.isNull() ? QStringLiteral("") : trimmed;
}

} // namespace

// The way back from ArticleReader: the value of a row for a column of the table. Any name not
// tested here falls through to the id, so a column added to Artikel needs its own branch, or
// store() would bind the id for it.
FieldValue ArticleStore::columnValue(const ArticleRow &row, const Column &column)
{
    if (column.name == u"Artikelname")
        return FieldValue(row.name);
    if (column.name == u"Kategorie")
        return FieldValue(row.kategorie);
    if (column.name == u"Artikelnummer")
        return FieldValue(row.nummer);
    if (column.name == u"NettoPreis")
        return row.nettoPreis ? FieldValue(*row.nettoPreis) : FieldValue();
    if (column.name == u"Mwst")
        return row.mwst ? FieldValue(*row.mwst) : FieldValue();
    return FieldValue(row.id);
}

QList<ArticleRow> ArticleStore::articles()
{
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query
        = m_connection.prepare(dialect.stores().orderStatement(OrderStatement::ArticleList));
    // Must be set before the statement runs. The rows are read once from first to last, so the
    // driver need not keep those already passed.
    query.setForwardOnly(true);
    m_connection.exec(query);
    const ArticleReader reader(dialect);
    QList<ArticleRow> rows;
    // size() is -1 where the driver cannot tell the number of rows, as with SQLite; the list then
    // simply grows as rows are appended.
    if (query.size() > 0)
        rows.reserve(query.size());
    while (query.next())
        rows.append(reader.read(query));
    return rows;
}

namespace {

// The text as the list's filter takes it; empty when it filters nothing.
QString searchText(const QString &typed)
{
    return typed.trimmed();
}

// The filter's values from position on, times over; the position after them.
int bindSearch(QSqlQuery &query, const ArticleListSql &list, const QString &text, int times = 1,
    int position = 0)
{
    // With times 2, SQLite's three placeholders fill positions 0 to 5 and 6 is returned;
    // PostgreSQL's single one fills 0 and 1 and 2 is returned.
    const QString argument = list.filterArgument(text);
    for (int i = 0; i < list.filterPlaceholders() * times; ++i)
        query.bindValue(position++, argument);
    return position;
}

} // namespace

// Expects text that searchText() has trimmed already; blanks alone would otherwise count as a
// filter. For None the statement has no filter placeholders, which is why the callers skip
// bindSearch() for an empty text.
ArticleFilter ArticleStore::filterFor(const QString &text) const
{
    if (text.isEmpty())
        return ArticleFilter::None;
    return m_connection.hasArticleSearchText() ? ArticleFilter::SearchText : ArticleFilter::Columns;
}

qint32 ArticleStore::count(const QString &search)
{
    const ArticleListSql &list = ArticleListSql::of(m_connection.dialect().kind());
    const QString text = searchText(search);
    QSqlQuery query = m_connection.prepare(list.count(filterFor(text)));
    if (!text.isEmpty())
        bindSearch(query, list, text);
    m_connection.exec(query);
    return query.next() ? Int32::fromWide(query.value(0).toLongLong()) : 0;
}

// Gives the whole view as keys in display order, without the other columns; rows() then fetches
// the articles for any part of it.
QList<qint32> ArticleStore::keys(const QString &search, ArticleSort sort, Qt::SortOrder order)
{
    const SqlDialect &dialect = m_connection.dialect();
    const ArticleListSql &list = ArticleListSql::of(dialect.kind());
    const QString text = searchText(search);
    QSqlQuery query = m_connection.prepare(list.keys(filterFor(text), sort, order));
    query.setForwardOnly(true);
    if (!text.isEmpty())
        bindSearch(query, list, text);
    m_connection.exec(query);
    const Column &key = Schema::table(Table::Artikel).key();
    QList<qint32> result;
    if (query.size() > 0)
        result.reserve(query.size());
    while (query.next())
        result.append(dialect.fromStorage(key, query.value(0)).toInt32());
    return result;
}

QList<ArticleRow> ArticleStore::firstRows(ArticleSort sort, Qt::SortOrder order, qint32 limit)
{
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query
        = m_connection.prepare(ArticleListSql::of(dialect.kind()).firstRows(sort, order));
    query.setForwardOnly(true);
    // The limit is the statement's sole placeholder, because this list is never filtered.
    query.bindValue(0, limit);
    m_connection.exec(query);
    const ArticleReader reader(dialect);
    QList<ArticleRow> result;
    result.reserve(limit);
    while (query.next())
        result.append(reader.read(query));
    return result;
}

// The first rows of a view together with the number of all its articles. Without a text these are
// two statements; with one, a single statement delivers both.
ArticleStore::Found ArticleStore::firstFound(
    const QString &search, ArticleSort sort, Qt::SortOrder order, qint32 limit)
{
    const QString text = searchText(search);
    if (text.isEmpty())
        return { count(QString()), firstRows(sort, order, limit) };
    const SqlDialect &dialect = m_connection.dialect();
    const ArticleListSql &list = ArticleListSql::of(dialect.kind());
    QSqlQuery query = m_connection.prepare(list.firstFound(filterFor(text), sort, order));
    query.setForwardOnly(true);
    // The text is bound once for the counting subquery and once for the WHERE clause, and the
    // limit follows. On SQLite that puts the limit at position 6, on PostgreSQL at 2.
    query.bindValue(bindSearch(query, list, text, 2), limit);
    m_connection.exec(query);
    const ArticleReader reader(dialect);
    Found found;
    while (query.next()) {
        // Each row carries the same total, so reading it from the first is enough. When no row
        // comes back, the count stays as Found initialises it.
        if (found.rows.isEmpty())
            found.count = Int32::fromWide(query.value(ArticleReader::Columns).toLongLong());
        found.rows.append(reader.read(query));
    }
    return found;
}

// The result runs parallel to the keys: entry i belongs to keys.at(i) and stays empty when that
// article no longer exists.
QList<std::optional<ArticleRow>> ArticleStore::rows(const QList<qint32> &keys)
{
    QList<std::optional<ArticleRow>> result(keys.size());
    // Without keys the statement would end in "IN ()", which PostgreSQL rejects.
    if (keys.isEmpty())
        return result;
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query
        = m_connection.prepare(ArticleListSql::of(dialect.kind()).withKeys(int(keys.size())));
    query.setForwardOnly(true);
    // Each key takes a placeholder of its own, so the length of the list is bounded by how many
    // values the database accepts in one statement.
    for (qsizetype i = 0; i < keys.size(); ++i)
        query.bindValue(int(i), keys.at(i));
    m_connection.exec(query);
    QHash<qint32, qsizetype> positions;
    positions.reserve(keys.size());
    // IN returns the rows in no particular order, so each is put in its place by key. The keys
    // should be distinct: for 5, 7, 5 the later position replaces the earlier one, and entry 0
    // stays empty.
    for (qsizetype i = 0; i < keys.size(); ++i)
        positions.insert(keys.at(i), i);
    const ArticleReader reader(dialect);
    while (query.next()) {
        ArticleRow row = reader.read(query);
        const auto position = positions.constFind(row.id);
        if (position != positions.cend())
            result[*position] = std::move(row);
    }
    return result;
}

std::optional<ArticleRow> ArticleStore::find(qint32 id)
{
    const SqlDialect &dialect = m_connection.dialect();
    QSqlQuery query
        = m_connection.prepare(dialect.stores().articleStatement(ArticleStatement::ByKey));
    query.bindValue(0, id);
    m_connection.exec(query);
    if (!query.next())
        return std::nullopt;
    return ArticleReader(dialect).read(query);
}

QStringList ArticleStore::categories()
{
    QSqlQuery query = m_connection.prepare(
        m_connection.dialect().stores().articleStatement(ArticleStatement::Categories));
    query.setForwardOnly(true);
    m_connection.exec(query);
    QStringList result;
    while (query.next())
        result << query.value(0).toString();
    // Sorted here and not by the database, so the order follows the user's locale whatever
    // collation the database uses.
    std::sort(result.begin(), result.end(),
        [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    return result;
}

// Inserts the article when its id is 0 or less, otherwise updates it. Each outcome but Stored
// rolls the transaction back before returning, and an exception does so in the catch block. For
// NumberTaken the result names the other article that has the number, not the one passed in.
ArticleStore::StoreResult ArticleStore::store(const ArticleRow &article,
    const std::optional<ArticleRow> &original, const std::function<void()> &afterChecks)
{
    const SqlDialect &dialect = m_connection.dialect();
    const StoreSql &sql = dialect.stores();
    const TableInfo &artikel = Schema::table(Table::Artikel);
    const bool isNew = article.id <= 0;
    // The statements outlive the rollback: PostgreSQL cannot free one inside a failed
    // transaction.
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    // Each query is allocated on its own, so references handed out earlier, such as same, stay
    // valid when the vector grows.
    const auto prepare = [&](const QString &text) -> QSqlQuery & {
        statements.push_back(std::make_unique<QSqlQuery>(m_connection.prepare(text)));
        return *statements.back();
    };

    m_connection.beginWriteTransaction();
    try {
        // The text is empty where the dialect needs no lock. It has to come before the number is
        // looked up, or another client could store the same number between the look-up and the
        // write.
        if (const QString lock = sql.articleStatement(ArticleStatement::LockArticleStore);
            !lock.isEmpty())
            m_connection.exec(prepare(lock));
        QSqlQuery &same = prepare(sql.articleStatement(ArticleStatement::SameNumber));
        same.bindValue(0, comparable(article.nummer));
        // The article's own key goes along so that keeping its number is not taken for a clash; a
        // new article has no key yet and passes 0.
        same.bindValue(1, isNew ? 0 : article.id);
        m_connection.exec(same);
        if (same.next()) {
            StoreResult taken { Outcome::NumberTaken,
                dialect.fromStorage(artikel.key(), same.value(0)).toInt32(),
                same.value(1).toString() };
            m_connection.rollback();
            return taken;
        }
        // Runs inside the open transaction, once the number is known to be free and before
        // anything is written to the article. If it throws, the article is not stored.
        if (afterChecks)
            afterChecks();

        const int keyIndex = artikel.keyIndex();
        // Binds all columns but the key in the table's order and returns the next free position,
        // so that further values can follow.
        const auto bindRow = [&](QSqlQuery &query, int position, const ArticleRow &row) {
            for (int i = 0; i < artikel.columns.size(); ++i) {
                if (i != keyIndex)
                    query.bindValue(position++,
                        dialect.toStorage(
                            artikel.columns.at(i), columnValue(row, artikel.columns.at(i))));
            }
            return position;
        };
        qint32 id = article.id;
        if (isNew) {
            QSqlQuery &insert = prepare(dialect.insert(Table::Artikel));
            bindRow(insert, 0, article);
            m_connection.exec(insert);
            QVariant key;
            // The key comes either as a result row of the insert itself or from the driver.
            // finish() releases that result before the commit.
            if (dialect.insertReturnsKey()) {
                if (insert.next())
                    key = insert.value(0);
                insert.finish();
            } else {
                key = insert.lastInsertId();
            }
            // Throwing here reaches the rollback below, so no article stays behind whose key the
            // caller does not know.
            if (!key.isValid())
                throw KundoraError::dataAccess(QStringLiteral(
                    "Die Datenbank hat für den neuen Artikel keinen Schlüssel gemeldet."));
            id = dialect.fromStorage(artikel.key(), key).toInt32();
        } else {
            // Optimistic locking: the row is written only while it still holds what was read.
            // Without the row as read, the row as it is now.
            const std::optional<ArticleRow> now = original ? original : find(article.id);
            // Empty only when no original was given and the article is gone. With an original, a
            // deleted article shows up below as an update that changed no row.
            if (!now) {
                m_connection.rollback();
                return { Outcome::NotFound, article.id, QString() };
            }
            const ArticleRow &read = *now;
            QSqlQuery &change = prepare(dialect.update(Table::Artikel));
            // With n columns besides the key, the new values take positions 0 to n-1, the key n,
            // and the values as read n+1 to 2n.
            int position = bindRow(change, 0, article);
            change.bindValue(position++, dialect.toStorage(artikel.key(), FieldValue(article.id)));
            bindRow(change, position, read);
            m_connection.exec(change);
            if (change.numRowsAffected() == 0) {
                m_connection.rollback();
                // No row matched the key together with the old values. Whether the article can
                // still be found tells a change by someone else from a deletion.
                return { find(article.id) ? Outcome::ChangedElsewhere : Outcome::NotFound,
                    article.id, QString() };
            }
        }
        m_connection.commit();
        return { Outcome::Stored, id, QString() };
    } catch (...) {
        // Catches everything, including what afterChecks throws, so that no transaction stays
        // open; the caller gets the exception unchanged.
        m_connection.rollback();
        throw;
    }
}

ArticleStore::Usage ArticleStore::usage(qint32 id)
{
    QSqlQuery query = m_connection.prepare(
        m_connection.dialect().stores().articleStatement(ArticleStatement::Usage));
    query.bindValue(0, id);
    m_connection.exec(query);
    if (!query.next())
        return {};
    return { Int32::fromWide(query.value(0).toLongLong()),
        Int32::fromWide(query.value(1).toLongLong()) };
}

// Tries the deletion first and asks for the usage only when it did not succeed, so the answer
// describes the state after the attempt.
ArticleStore::RemoveResult ArticleStore::remove(qint32 id)
{
    QSqlQuery query = m_connection.prepare(
        m_connection.dialect().stores().articleStatement(ArticleStatement::DeleteUnused));
    query.bindValue(0, id);
    query.bindValue(1, id);
    try {
        m_connection.exec(query);
    } catch (const KundoraError &) {
        // An order stored by another client at this moment makes the foreign key refuse.
        if (const Usage used = usage(id); used.lines > 0)
            return { Removal::InUse, used };
        // No order line uses the article, so the error had another cause and goes on to the
        // caller.
        throw;
    }
    if (query.numRowsAffected() > 0)
        return { Removal::Deleted, {} };
    // Nothing was deleted and nothing failed: either order lines still use the article, or there
    // is none with this key.
    if (const Usage used = usage(id); used.lines > 0)
        return { Removal::InUse, used };
    return { Removal::NotFound, {} };
}
