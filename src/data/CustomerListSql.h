#pragma once

#include "data/CustomerDirectory.h"
#include "data/SqlDialect.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The statements of the customer list (CustomerDirectory): the count and keys of a view, its
// pages, the filter and the sort order; and what Kunden keeps for the list where the database
// gains by it: a stored search text (PostgreSQL) or a stored sort key of the surname (SQLite).
class CustomerListSql
{
public:
    // Which customers a statement reads: where it looks, and the words of the text typed.
    // Each word must be found in surname, first name or town, or, a whole number, be the key.
    struct Filter
    {
        CustomerFilter where = CustomerFilter::None;
        QStringList words;
        // The text's words, split at blanks; none where the text holds none or where is None.
        static Filter of(CustomerFilter where, const QString &text);
        bool isNone() const { return where == CustomerFilter::None || words.isEmpty(); }
    };
    // The key a word names: a whole number of digits alone that a key can hold.
    static std::optional<qint32> keyIn(const QString &word);

    static const CustomerListSql &of(SqlDialect::Kind kind);
    virtual ~CustomerListSql() = default;

    // A statement with a filter binds filterValues() first, in their order.
    QVariantList filterValues(const Filter &filter) const;
    QString count(const Filter &filter) const;
    // The keys of the customers, filtered, in the list's order: the parts of sortParts, then
    // the key. storedSortKey: through the stored keys (see addSortKeys), in the same order.
    // limited: at most a bound number, bound after the filter.
    QString keys(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey = false, bool limited = false) const;
    // Every column of the first bound number of customers of the unfiltered list, in order.
    QString firstPage(CustomerSort sort, Qt::SortOrder order, bool storedSortKey = false) const;
    // The customers the filter finds, in the list's order (as keys()), with the columns the
    // list shows in CustomerRow's order: key, surname, first name, street, postcode, town,
    // birth date, telephone.
    QString shownColumns(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey = false) const;
    // Every column of the first bound number of customers by key.
    QString byKey() const;
    // Every column of the customers with count bound keys.
    QString withKeys(int count) const;
    QString matchingKeys(const Filter &filter) const;
    // Whether an index serves the unfiltered list in this order, so that any position of it
    // is read without reading the rows before it.
    virtual bool indexedOrder(CustomerSort sort, bool storedSortKey) const = 0;
    // The keys of the list from a bound offset on, at most a bound number; reverse reads them
    // from the end, for positions nearer the end. Binds the filter's values first.
    QString keysAt(const Filter &filter, CustomerSort sort, Qt::SortOrder order, bool storedSortKey,
        bool reverse) const;
    // The keys of the first customers the filter finds among the first bound number of the
    // list, at most a bound number, in the list's order: a short filter finds a page in the
    // first rows, and a rare one costs no more than those rows. Binds that number first,
    // then the filter's values, then the limit.
    QString keysNearStart(
        const Filter &filter, CustomerSort sort, Qt::SortOrder order, bool storedSortKey) const;
    // The values the list is sorted by (one per part of sortParts), of the customer with the
    // bound key, when the filter finds it. Binds the filter's values first.
    QString sortValue(const Filter &filter, CustomerSort sort, bool storedSortKey) const;
    // How many customers of the list come before the one with these sort values and key; the
    // index counts them. With the values it binds, in order.
    struct Bound
    {
        QString sql;
        QVariantList values;
    };
    Bound countBefore(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey, const QVariantList &values, qint32 key) const;
    // The keys of the customers that follow that one in the list, the nearest first: a
    // statement per range of the list's index, each binding its values and then a limit; the
    // ranges follow one another in the list, so reading them in turn reads the list onwards.
    QList<Bound> keysAfter(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey, const QVariantList &values, qint32 key) const;
    // What a sort orders by, in turn, before the key: the column itself, then its tie-breakers;
    // none for the key's own column.
    static QList<CustomerSort> sortParts(CustomerSort sort);
    // The filter text as a LIKE pattern that matches it anywhere, its wildcards escaped.
    static QString containsPattern(const QString &text);

    // The stored search text of schema 3 (PostgreSQL): the column and the index of the list's
    // first order that schema 3 adds to an older Kunden; the index as a new Kunden has it.
    virtual QString orderIndex() const { return QString(); }
    virtual QStringList addSearchText() const { return {}; }

    // The search index of schema 7, which finds a word of three or more letters without
    // reading every customer. SQLite: an FTS5 table of trigrams of surname, first name and
    // town, each with ß as ss, kept by triggers of plain SQL, so that whatever another program
    // writes is found too. PostgreSQL: the three texts folded as the filter folds them, in a
    // generated column, with a trigram index where pg_trgm may be had (trigramIndex*).
    // searchIndex: what schema 7 adds to an older Kunden, and a new Kunden gets;
    // searchIndexColumn: the generated column a new Kunden is made with.
    virtual QStringList addSearchIndex() const { return {}; }
    virtual QString searchIndexColumn() const { return QString(); }
    // Around a bulk load: the upkeep of the search index stopped, and the index built anew
    // with its upkeep, in the same transaction.
    // searchIndexStale: one row, whether the index holds no customer the table keeps (the
    // load replaced them all), when it is quicker made anew than brought up to date.
    virtual QStringList stopSearchIndex() const { return {}; }
    virtual QStringList rebuildSearchIndex(bool /*allStale*/) const { return {}; }
    virtual QString searchIndexStale() const { return QString(); }
    // One row: whether Kunden has the search index whole and this login may read it.
    virtual QString searchIndexPresent() const { return QString(); }
    // PostgreSQL: one row, whether the trigram index is missing and this login may make it
    // (owner of Kunden, pg_trgm there or to be had), and the schema pg_trgm goes to; the
    // statements that make the extension and, given the schema of its operators, the index.
    virtual QString trigramIndexWanted() const { return QString(); }
    virtual QString createTrigramExtension(const QString &) const { return QString(); }
    virtual QString trigramOperatorsSchema() const { return QString(); }
    virtual QString createTrigramIndex(const QString &) const { return QString(); }

    // Where the list's order needs a function of ours (SQLite), Kunden keeps the sort key of
    // each text the list sorts by (sortKeyColumns) in a column of its own, kept up by the
    // program; a trigger in the file empties a key when another program changes its text, and
    // a row that another program adds has none, so a stale key is never used. Each order of
    // the list has an index of its parts and the key (sortIndexes). What schema 4 added: the
    // surname's key, filled, with an index and the trigger. What schema 7 adds: the list's
    // indexes (PostgreSQL), or the other keys with their triggers (SQLite), whose keys and
    // indexes keepSortKeys makes. What a new Kunden gets.
    virtual QStringList addSurnameSortKey() const { return {}; }
    // Each statement of schema 7 with a row telling whether it is still to be written (empty:
    // always), so that a file that has some of it already takes the rest.
    struct Step
    {
        QString sql;
        QString onlyIf;
    };
    virtual QList<Step> addSortKeys() const { return {}; }
    // What schema 10 changes: the index of the surname order carries the columns the list
    // shows, so that reading every customer in that order (an export) reads the index alone
    // instead of looking up each row in the table. The old index goes; on SQLite the step that
    // makes missing list indexes at each open makes the new one.
    virtual QStringList coverSurnameOrder() const { return {}; }
    // What schema 11 adds: beside that index, one of the surname order's parts and the key
    // alone, a third of its size, for what walks the order without the customers' columns: a
    // page at a position (keysAt) and the position of a customer (countBefore). On SQLite the
    // step that makes missing list indexes at each open makes it.
    virtual QStringList addPositionIndex() const { return {}; }
    virtual QStringList newTableSortKeys() const { return {}; }
    // One row: whether Kunden has every stored sort key with its trigger; one row: whether it
    // has every index of the list. Empty where the database never has them.
    virtual QString sortKeyPresent() const { return QString(); }
    virtual QString sortKeyIndexesPresent() const { return QString(); }
    // Temporary triggers of one connection that keep the keys of every row it writes.
    virtual QStringList sortKeyUpkeep() const { return {}; }
    // One row: whether a text lacks its key; and the statement that gives every one its key.
    virtual QString sortKeyMissing() const { return QString(); }
    virtual QString fillSortKey() const { return QString(); }
    // One row: how many rows lack a key; one row: the highest customer key of the first of
    // them after a bound key, at most as many as bound; and the statement that gives the rows
    // between two bound customer keys theirs.
    virtual QString sortKeysMissing() const { return QString(); }
    virtual QString lastKeyOfPart() const { return QString(); }
    virtual QString fillSortKeys() const { return QString(); }
    // Every key built anew, for keys that another folding built.
    virtual QString rebuildSortKeys() const { return QString(); }
    // Around a bulk load or a fill: the indexes of the list's orders; and the first of the
    // upkeep triggers (the one on insert) and its removal.
    virtual QStringList createSortKeyIndexes() const { return {}; }
    virtual QStringList dropSortKeyIndexes() const { return {}; }
    // Around making those indexes on one connection: helper threads that sort the index's
    // rows beside the connection's own, and back to none. Empty where the database has none.
    virtual QString sortWithHelpers() const { return QString(); }
    virtual QString sortAlone() const { return QString(); }
    virtual QString dropSortKeyOnInsert() const { return QString(); }
    // The texts that keep a sort key, and the name of a key's column.
    static QStringList sortKeyColumns();
    static QString sortKeyName(const QString &column);
    // Every order of the list, and the name of its index; the name of the surname order's
    // narrow index (addPositionIndex); the names of all of them.
    static QList<CustomerSort> allSorts();
    static QString sortIndexName(CustomerSort sort);
    static QString positionIndexName();
    static QStringList sortIndexNames();

protected:
    static QString quote(const QString &identifier) { return SqlDialect::quote(identifier); }
    // Surname, first name or town contains the word, whatever the case of either and with ß
    // as ss; a condition without WHERE, and the values it binds.
    virtual QString wordFilter(const QString &word) const = 0;
    virtual QVariantList wordValues(const QString &word) const = 0;
    // The same, found through the search index.
    virtual QString searchIndexFilter(const QString &word) const;
    virtual QVariantList searchIndexValues(const QString &word) const { return wordValues(word); }
    // What a text column is sorted by.
    virtual QString textSortKey(const QString &column) const = 0;
    // Whether Kunden keeps stored sort keys.
    virtual bool storesSortKeys() const { return false; }
    // What follows a column in an index so that its nulls come first.
    virtual QString indexedNulls() const { return QString(); }
    // What follows the name of an order's table in its index: its columns, and what else it
    // carries (see coverSurnameOrder).
    virtual QString indexed(CustomerSort, const QString &columns) const
    {
        return u'(' + columns + u')';
    }
    // An index for each order of the list, and the surname order's narrow one.
    QStringList sortIndexes() const;
    QString sortIndex(CustomerSort sort) const;
    QString positionIndex() const;

private:
    // The parts of an order and the key, as an index lists them.
    QString indexedParts(CustomerSort sort) const;
    QList<Bound> rangesBefore(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey, const QVariantList &values, qint32 key) const;
    QString sortExpression(CustomerSort sort, bool storedSortKey) const;
    QString order(CustomerSort sort, Qt::SortOrder order, bool storedSortKey, bool filtered) const;
    QString filterCondition(const Filter &filter) const;
    QString filterClause(const Filter &filter) const;
    // The filter's condition and AND, or nothing.
    QString filterAnd(const Filter &filter) const;
};
