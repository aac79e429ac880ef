#pragma once

#include "data/CustomerDirectory.h"
#include "exchange/CsvFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a CSV file of customers becomes before anything is stored: the rows as they will be
// stored, every refused line with its German reason, and the columns that are not ours.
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
    };

    static Plan plan(const CsvFile::Content &content);
    // A header name reduced for matching: small letters, umlauts spelt out, ß as ss, without
    // blanks, dots and hyphens ("Straße" and "STRASSE" both give "strasse").
    static QString headerKey(const QString &name);
};
