#include "exchange/CsvExport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "exchange/CsvFile.h"

#include <QDir>
#include <QSaveFile>

namespace {

// Rows read per query: big enough that a million keys need few queries, small enough to stay
// below every engine's limit on bound values.
constexpr qsizetype ChunkSize = 5000;

void failWrite(const QSaveFile &file)
{
    throw KundoraError::program(
        QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
            .arg(KundoraError::echo(
                     QDir::toNativeSeparators(file.fileName()), KundoraError::NameLength),
                file.errorString()));
}

// Writes rows read at once; the temporary file is dropped when the user cancels.
template <typename Row, typename Fields>
bool writeRows(const QString &fileName, const QStringList &header, const QList<Row> &rows,
    Fields fieldsOf, const CsvExport::Progress &progress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        failWrite(file);
    CsvFile::Writer writer(file);
    writer.writeRow(header);
    const qint64 total = rows.size();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i % ChunkSize == 0 && progress && !progress(i, total)) {
            file.cancelWriting();
            return false;
        }
        writer.writeRow(fieldsOf(rows.at(i)));
    }
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        return false;
    }
    if (!writer.isOk() || !file.commit())
        failWrite(file);
    return true;
}

} // namespace

QStringList CsvExport::customerHeader()
{
    return { QStringLiteral("Kd.-Nr."), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
        QStringLiteral("Straße"), QStringLiteral("PLZ"), QStringLiteral("Ort"),
        QStringLiteral("Geburtsdatum"), QStringLiteral("Telefonnummer") };
}

QStringList CsvExport::articleHeader()
{
    return { QStringLiteral("Artikelnummer"), QStringLiteral("Artikelname"),
        QStringLiteral("Kategorie"), QStringLiteral("NettoPreis"), QStringLiteral("Mwst") };
}

QStringList CsvExport::customerFields(const CustomerRow &customer)
{
    return { QString::number(customer.id), CsvFile::guardFormula(customer.nachname),
        CsvFile::guardFormula(customer.vorname), CsvFile::guardFormula(customer.strasse),
        CsvFile::guardFormula(customer.plz), CsvFile::guardFormula(customer.ort),
        customer.geburtsdatum ? customer.geburtsdatum->date().toString(QStringLiteral("dd.MM.yyyy"))
                              : QString(),
        CsvFile::guardFormula(customer.telefonnummer) };
}

QStringList CsvExport::articleFields(const ArticleRow &article)
{
    return { CsvFile::guardFormula(article.nummer), CsvFile::guardFormula(article.name),
        CsvFile::guardFormula(article.kategorie),
        article.nettoPreis ? amountText(*article.nettoPreis) : QString(),
        article.mwst ? QString::number(*article.mwst) : QString() };
}

QString CsvExport::amountText(const Currency &amount)
{
    QString text = amount.toDecimalText();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return text + QStringLiteral(",00");
    qsizetype end = text.size();
    while (end > point + 3 && text.at(end - 1) == u'0')
        --end;
    text.truncate(end);
    text[point] = u',';
    return text;
}

bool CsvExport::exportCustomers(Connection &connection, const QList<qint32> &keys,
    const QString &fileName, const Progress &progress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        failWrite(file);
    CsvFile::Writer writer(file);
    writer.writeRow(customerHeader());
    CustomerDirectory directory(connection);
    const qint64 total = keys.size();
    for (qsizetype start = 0; start < keys.size(); start += ChunkSize) {
        if (progress && !progress(start, total)) {
            file.cancelWriting();
            return false;
        }
        for (const std::optional<CustomerRow> &row : directory.rows(keys.mid(start, ChunkSize))) {
            // A customer deleted since the list was read is left out.
            if (row)
                writer.writeRow(customerFields(*row));
        }
        if (!writer.isOk())
            failWrite(file);
    }
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        return false;
    }
    if (!writer.isOk() || !file.commit())
        failWrite(file);
    return true;
}

bool CsvExport::exportCustomers(Connection &connection, const QString &filter, CustomerSort sort,
    Qt::SortOrder order, const QString &fileName, const Progress &progress)
{
    CustomerDirectory directory(connection);
    if (!filter.isEmpty())
        return exportCustomers(connection, directory.keys(filter, sort, order), fileName, progress);
    return writeRows(fileName, customerHeader(),
        directory.firstRows(sort, order, directory.count(filter)), &CsvExport::customerFields,
        progress);
}

bool CsvExport::exportArticles(
    Connection &connection, const QString &fileName, const Progress &progress)
{
    return writeRows(fileName, articleHeader(), ArticleStore(connection).articles(),
        &CsvExport::articleFields, progress);
}
