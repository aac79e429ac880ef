#pragma once

#include "data/SqlDialect.h"

#include <QString>

// The orders the article window offers, one per column.
enum class ArticleSort { Nummer, Name, Kategorie, NettoPreis, Mwst };

// The statements of the article window's list (ArticleStore): the count and keys of a view,
// filtered by a text found in number, name or category, and its pages. The unfiltered list in
// the order of the numbers is read through the unique index on them where the table has it.
class ArticleListSql
{
public:
    static const ArticleListSql &of(SqlDialect::Kind kind);
    virtual ~ArticleListSql() = default;

    // filtered: binds filterPlaceholders() values, each filterArgument().
    QString count(bool filtered) const;
    // The keys of the view in its order: the sort column, then the key.
    QString keys(bool filtered, ArticleSort sort, Qt::SortOrder order) const;
    // The columns of ArticleStore's rows for the first bound number of the unfiltered list.
    QString firstRows(ArticleSort sort, Qt::SortOrder order) const;
    // The same for the articles the filter finds (its values bound first, then the number),
    // each row followed by the number of all found: one scan of the table, and only the first
    // rows sorted in full.
    QString firstFound(ArticleSort sort, Qt::SortOrder order) const;
    // Whether reading all keys the filter finds and then the first page by its keys costs
    // less than firstFound(): SQLite copies the rows for the window function.
    virtual bool keysBeforeFirstFound() const = 0;
    // The same columns of the articles with count bound keys.
    QString withKeys(int count) const;

    // What each placeholder of the filter is bound to for a text, blanks around it trimmed
    // off already; and how many there are.
    virtual QString filterArgument(const QString &text) const = 0;
    virtual int filterPlaceholders() const = 0;

protected:
    static QString quote(const QString &identifier) { return SqlDialect::quote(identifier); }
    // Number, name or category contains the text, whatever the case of either; no match
    // reaches across two of them.
    virtual QString filter() const = 0;
    // What a name or a category is sorted by.
    virtual QString textSortKey(const QString &column) const = 0;
    virtual SqlDialect::Kind kind() const = 0;

private:
    QString order(ArticleSort sort, Qt::SortOrder order, bool filtered) const;
};
