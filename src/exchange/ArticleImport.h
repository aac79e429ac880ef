#pragma once

#include "data/ArticleStore.h"
#include "data/ImportStore.h"
#include "exchange/CsvFile.h"
#include "exchange/CustomerImport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a CSV file of articles becomes before anything is stored: each line read by the article
// editor's rules (ArticleInput), a number that an earlier line has refused, and the rows whose
// number a stored article has, to be updated or skipped.
class ArticleImport
{
public:
    using Refusal = CustomerImport::Refusal;
    struct Plan
    {
        QList<ArticleRow> accepted; // id 0
        QList<qint32> acceptedLines;
        QList<Refusal> refused;
        QStringList unknownColumns;
        QString error; // why nothing can be imported at all
        // Set by findStored(): for each accepted row the stored article of its number.
        QList<std::optional<ArticleRow>> stored;
        QList<Refusal> existing; // the lines of those rows, with the article they match
    };

    // Prices as spreadsheets write them in German: a decimal comma, with or without grouping.
    static Plan plan(const CsvFile::Content &content);
    // Numbers compared as the article store does: without surrounding blanks, ignoring case.
    static void findStored(Plan &plan, const QList<ArticleRow> &stored);
    static QString numberKey(const QString &nummer);

    // The rows without a stored article of their number.
    static QList<ArticleRow> added(const Plan &plan);
    // The rows with one, as changes of it.
    static QList<ImportStore::ArticleChange> changed(const Plan &plan);
};
