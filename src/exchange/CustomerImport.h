#pragma once

#include "data/CustomerDirectory.h"
#include "exchange/CsvFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What a CSV file of customers becomes before anything is stored: the rows as they will be
// stored, every refused line with its German reason, the columns that are not ours, and the
// rows that match a stored customer.
class CustomerImport
{
public:
    struct Refusal
    {
        qint32 line = 0;
        QString reason;
        friend bool operator==(const Refusal &, const Refusal &) = default;
    };
    struct Plan
    {
        QList<CustomerRow> accepted; // id 0: new keys are given on storing
        QList<qint32> acceptedLines;
        QList<Refusal> refused;
        QStringList unknownColumns; // as the header spells them; ignored
        // Why nothing can be imported at all (no header with a surname column, say).
        QString error;
        // Set by findDuplicates(): for each accepted row whether it matches a stored customer
        // or an accepted row before it, and the lines that do with what they match.
        QList<bool> isDuplicate;
        QList<Refusal> duplicates;
    };

    static Plan plan(const CsvFile::Content &content);
    // Matches as the address editor's duplicate question does (CustomerStore::duplicateKey);
    // stored holds the stored customers' keys by their duplicate key.
    static void findDuplicates(Plan &plan, const QHash<QString, qint32> &stored);
    // The accepted rows to store: without the duplicates unless they are wanted.
    static QList<CustomerRow> rowsToStore(const Plan &plan, bool withDuplicates);
};
