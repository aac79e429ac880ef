#pragma once

#include "data/SqlDialect.h"

#include <QString>

// The orders the article window offers, one per column.
enum class ArticleSort { Nummer, Name, Kategorie, NettoPreis, Mwst };

// Where the list's filter looks for the text: nowhere (every article), in the three columns,
// or in the stored search text where the database has it (DatabaseStatus::articleSearchText);
// both find the same.
enum class ArticleFilter { None, Columns, SearchText };

// The statements of the article window's list (ArticleStore): the count and keys of a view,
// filtered by a text found in number, name or category, and its pages. The unfiltered list in
// the order of the numbers is read through the unique index on them where the table has it.
// Where folding each row's texts for every key typed costs too much (PostgreSQL), Artikel
// keeps them folded in a search text of their own that the database itself keeps up.
class ArticleListSql
{
public:
    static const ArticleListSql &of(SqlDialect::Kind kind);
    virtual ~ArticleListSql() = default;

    // A filter binds filterPlaceholders() values, each filterArgument().
    QString count(ArticleFilter filter) const;
    // The keys of the view in its order: the sort column, then the key.
    QString keys(ArticleFilter filter, ArticleSort sort, Qt::SortOrder order) const;
    // The columns of ArticleStore's rows for the first bound number of the unfiltered list.
    QString firstRows(ArticleSort sort, Qt::SortOrder order) const;
    // The same for the articles the filter finds, each row followed by the number of all
    // found. Binds the filter's values twice, then the number: the count reads every row
    // once, and the rows are read in the order of the view until there are enough, through
    // the index of the order where there is one, instead of sorting every match.
    QString firstFound(ArticleFilter filter, ArticleSort sort, Qt::SortOrder order) const;
    // The same columns of the articles with count bound keys.
    QString withKeys(int count) const;

    // What each placeholder of the filter is bound to for a text, blanks around it trimmed
    // off already; and how many there are.
    virtual QString filterArgument(const QString &text) const = 0;
    virtual int filterPlaceholders() const = 0;

    // The stored search text (PostgreSQL, schema 9): number, name and category joined by a
    // control character and folded as the filter folds them, in a generated column, so that
    // every program that writes Artikel keeps it right. What schema 9 adds to an older Artikel
    // and a new one gets; one row telling whether Artikel has it and this login may read it.
    // Empty where the database never has it.
    virtual QStringList addSearchText() const { return {}; }
    virtual QString searchTextPresent() const { return QString(); }
    // One row: whether the trigram index of the search text is missing and this login may
    // make it, and the schema pg_trgm goes to; the index, given the schema of its operators.
    virtual QString trigramIndexWanted() const { return QString(); }
    virtual QString createTrigramIndex(const QString &) const { return QString(); }
    // What schema 9 adds besides (PostgreSQL): the indexes of the orders by name, category,
    // price and rate with their tie-break, so that a page is read in its order instead of
    // sorting every article found. SQLite sorts texts by a function of the program, which an
    // index that every program writing the table keeps up cannot use.
    QStringList sortIndexes() const;

protected:
    static QString quote(const QString &identifier) { return SqlDialect::quote(identifier); }
    // Number, name or category contains the text, whatever the case of either; no match
    // reaches across two of them.
    virtual QString filter(ArticleFilter filter) const = 0;
    // What a name or a category is sorted by.
    virtual QString textSortKey(const QString &column) const = 0;
    virtual SqlDialect::Kind kind() const = 0;

private:
    QString sortKey(ArticleSort sort) const;
    QString order(ArticleSort sort, Qt::SortOrder order, bool filtered) const;
    QString where(ArticleFilter filter) const;
};
