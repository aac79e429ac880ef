#pragma once

#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"

#include <QList>

#include <functional>

// The writes of a CSV import: many rows in one transaction, every statement prepared once with
// bound values. A cancel or a failure leaves the tables exactly as they were.
class ImportStore
{
public:
    // Told the rows written so far and of how many, every few thousand rows; false gives up.
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Rows between two calls of Progress.
    static constexpr qsizetype Batch = 2000;
    // New customers fewer than a tenth of those stored are kept up row by row; more, and the
    // list's indexes and search index are made once before the commit.
    static constexpr qint64 UpkeepPerRowShare = 10;

    explicit ImportStore(Connection &connection)
        : m_connection(connection)
    { }

    // New customers (the ids are not read, new keys are given), in the order given, on the
    // connection's own handle (RowWriter). False when progress gave up: nothing is stored. A
    // failure rolls back and throws.
    bool addCustomers(const QList<CustomerRow> &customers, const Progress &progress = {});

    struct ArticleChange
    {
        ArticleRow article; // with the stored article's key
        ArticleRow original; // the stored article as it was read
    };
    // New articles and changes of stored ones, under the article store's lock. A new number
    // that another article took meanwhile, or a change of an article that changed meanwhile,
    // fails the whole import as any failure does: rolled back, thrown.
    bool storeArticles(const QList<ArticleRow> &added, const QList<ArticleChange> &changed,
        const Progress &progress = {});

private:
    Connection &m_connection;
};
