#pragma once

#include "exchange/CsvFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The columns of an import file as its first row names them, matched loosely
// (CsvFile::columnsOf), and the fields of the rows below it by column.
class ImportColumns
{
public:
    // Why the content gives nothing to import at all (unreadable before its first row, or no
    // row), in German; empty when it does.
    static QString unreadable(const CsvFile::Content &content);
    // The refusal of a file whose header lacks a column that every row needs; what: "Kunde".
    static QString missing(const QString &column, const QString &what);

    // known and unknown as for CsvFile::columnsOf.
    ImportColumns(const CsvFile::Row &header, const QHash<QString, int> &known, int count,
        QStringList &unknown);

    bool has(int column) const { return m_at.at(column) >= 0; }
    // Without surrounding blanks and the guard the export put before a formula; empty where the
    // file or the row lacks the column.
    QString field(const CsvFile::Row &row, int column) const;

private:
    QList<qsizetype> m_at;
};
