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
    // The keys of the customers, filtered, in the list's order: the sort column, then the key.
    // storedSortKey: by surname through the stored key (see addSortKey), in the same order.
    // limited: at most a bound number, bound after the filter.
    QString keys(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey = false, bool limited = false) const;
    // Every column of the first bound number of customers of the unfiltered list, in order.
    QString firstPage(CustomerSort sort, Qt::SortOrder order, bool storedSortKey = false) const;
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
    // The value the list is sorted by, of the customer with the bound key, when the filter
    // finds it. Binds the filter's values first.
    QString sortValue(const Filter &filter, CustomerSort sort, bool storedSortKey) const;
    // How many customers of the list come before the one with a sort value (none: noValue)
    // and key; the index counts them. countBeforeValues: what it binds, in order, for the
    // filter's text.
    QString countBefore(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
        bool storedSortKey, bool noValue) const;
    QVariantList countBeforeValues(
        const Filter &filter, Qt::SortOrder order, const QVariant &value, qint32 key) const;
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

    // Where the list's first order needs a function of ours (SQLite), Kunden keeps the sort
    // key of each surname in a column of its own, kept up by the program, with an index; a
    // trigger in the file empties the key when another program changes a surname, and one
    // that another program adds has none, so a stale key is never used. What schema 4 adds:
    // the column, filled, its index and the trigger; a new Kunden gets them too.
    virtual QStringList addSortKey() const { return {}; }
    // One row: whether Kunden has the stored sort key with its index and trigger. Empty where
    // the database never has it.
    virtual QString sortKeyPresent() const { return QString(); }
    // Temporary triggers of one connection that keep the key of every surname it writes.
    virtual QStringList sortKeyUpkeep() const { return {}; }
    // One row: whether a surname lacks its key; and the statement that gives it one.
    virtual QString sortKeyMissing() const { return QString(); }
    virtual QString fillSortKey() const { return QString(); }
    // One row: how many surnames lack their key; and the statement that gives the first of
    // them theirs, at most as many as bound.
    virtual QString sortKeysMissing() const { return QString(); }
    virtual QString fillSortKeys() const { return QString(); }
    // Every surname's key built anew, for keys that another folding built.
    virtual QString rebuildSortKeys() const { return QString(); }
    // Around a bulk load: the key's index, and the first of the upkeep triggers (the one on
    // insert) and its removal.
    virtual QString createSortKeyIndex() const { return QString(); }
    virtual QString dropSortKeyIndex() const { return QString(); }
    virtual QString dropSortKeyOnInsert() const { return QString(); }
    // The name of that column.
    static QString sortKeyName();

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
    // The definition of Kunden's stored sort key; empty where the database has none.
    virtual QString sortKeyColumn() const { return QString(); }

private:
    QString sortExpression(CustomerSort sort, bool storedSortKey) const;
    QString order(CustomerSort sort, Qt::SortOrder order, bool storedSortKey, bool filtered) const;
    QString filterCondition(const Filter &filter) const;
    QString filterClause(const Filter &filter) const;
    // The filter's condition and AND, or nothing.
    QString filterAnd(const Filter &filter) const;
};
