#include "exchange/ImportColumns.h"

QString ImportColumns::unreadable(const CsvFile::Content &content)
{
    // A quote that is never closed swallows the rest of the file: the lines before it can
    // still be taken, the rest is refused from that line on.
    if (!content.isValid() && content.errorLine <= 0)
        return content.error;
    if (content.rows.isEmpty())
        return QStringLiteral("Die Datei enthält keine Zeilen.");
    return QString();
}

QString ImportColumns::missing(const QString &column, const QString &what)
{
    return QStringLiteral("Die erste Zeile der Datei nennt keine Spalte „%1“; ohne sie kann kein "
                          "%2 eingelesen werden.")
        .arg(column, what);
}

ImportColumns::ImportColumns(
    const CsvFile::Row &header, const QHash<QString, int> &known, int count, QStringList &unknown)
    : m_at(CsvFile::columnsOf(header.fields, known, count, unknown))
{ }

QString ImportColumns::field(const CsvFile::Row &row, int column) const
{
    const qsizetype i = m_at.at(column);
    return i >= 0 && i < row.fields.size() ? CsvFile::unguardFormula(row.fields.at(i).trimmed())
                                           : QString();
}
