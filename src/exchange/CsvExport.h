#pragma once

#include "data/ArticleStore.h"
#include "data/CustomerDirectory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Connection;

// Customers and articles into CSV files that German spreadsheets open as they are: semicolons,
// dates as dd.MM.yyyy, amounts with a decimal comma, and no text that would run as a formula.
class CsvExport
{
public:
    // Told the rows written so far and of how many; false gives up.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    static QStringList customerHeader();
    static QStringList articleHeader();
    static QStringList customerFields(const CustomerRow &customer);
    static QStringList articleFields(const ArticleRow &article);
    // "7,9" for 7.9000: a decimal comma, no grouping, at least two places, no trailing zeros
    // beyond them.
    static QString amountText(const Currency &amount);

    // The customers the list shows with this filter and order, read in one query in that
    // order. The file appears only when everything is written (a temporary file is renamed),
    // so a cancel or failure leaves no half file and an earlier file of the name as it was.
    // False when the user gave up; a failure throws. The progress's total is the number of
    // customers counted before.
    static bool exportCustomers(Connection &connection, const QString &filter, CustomerSort sort,
        Qt::SortOrder order, const QString &fileName, const Progress &progress = {});
    static bool exportArticles(
        Connection &connection, const QString &fileName, const Progress &progress = {});
};
