#include "exchange/CsvExport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/RowReadAhead.h"
#include "data/RowReader.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "exchange/CsvFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>

#include <algorithm>
#include <memory>

namespace {

// Rows between two calls of the progress of an export read at once.
constexpr qsizetype ChunkSize = 5000;

// Rows between two looks at the clock, and the time between two updates of the dialog.
constexpr qint64 ProgressStep = 1024;
constexpr qint64 ProgressMs = 50;

// Where the reader of CustomerDirectory has each column.
namespace CustomerColumn {
enum : int { Key, Nachname, Vorname, Strasse, Plz, Ort, Geburtsdatum, Telefonnummer, Count };
}

void failWrite(const QSaveFile &file)
{
    throw KundoraError::program(
        QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
            .arg(KundoraError::echo(
                     QDir::toNativeSeparators(file.fileName()), KundoraError::NameLength),
                file.errorString()));
}

bool digits(QByteArrayView text, qsizetype from, qsizetype count)
{
    for (qsizetype i = from; i < from + count; ++i) {
        if (text.at(i) < '0' || text.at(i) > '9')
            return false;
    }
    return true;
}

int number(QByteArrayView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (text.at(i) - '0');
    return value;
}

// dd.MM.yyyy. A stored yyyy-MM-dd (what both engines hold) is turned round as it is; anything
// else takes the way of every other read of a date, with its failure for what is none.
void addDate(RowReadAhead::Batch &batch, RowReader &reader, int column, const SqlDialect &dialect,
    const Column &birthColumn)
{
    if (reader.isNull(column)) {
        batch.add({});
        return;
    }
    const QByteArrayView iso = reader.text(column);
    if (iso.size() >= 10 && iso.at(0) != '0' && digits(iso, 0, 4) && iso.at(4) == '-'
        && digits(iso, 5, 2) && iso.at(7) == '-' && digits(iso, 8, 2)
        && QDate::isValid(number(iso, 0, 4), number(iso, 5, 2), number(iso, 8, 2))) {
        const char text[10] = { iso.at(8), iso.at(9), '.', iso.at(5), iso.at(6), '.', iso.at(0),
            iso.at(1), iso.at(2), iso.at(3) };
        batch.add(QByteArrayView(text, 10));
        return;
    }
    const FieldValue birth = dialect.fromStorage(birthColumn, reader.value(column));
    batch.add(birth.isNull()
            ? QByteArray()
            : birth.toDate().date().toString(QStringLiteral("dd.MM.yyyy")).toUtf8());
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

bool CsvExport::exportCustomers(Connection &connection, const QString &filter, CustomerSort sort,
    Qt::SortOrder order, const QString &fileName, const Progress &progress)
{
    CustomerDirectory directory(connection);
    qint64 total = progress ? directory.count(filter) : 0;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        failWrite(file);
    CsvFile::Writer writer(file);
    writer.writeRow(customerHeader());
    QElapsedTimer sinceShown;
    sinceShown.start();
    if (progress && !progress(0, total)) {
        file.cancelWriting();
        return false;
    }
    const SqlDialect &dialect = connection.dialect();
    const TableInfo &kunden = Schema::table(Table::Kunden);
    const Column &birthColumn = kunden.columns.at(kunden.indexOf(QStringLiteral("Geburtsdatum")));
    // Straight from the database's bytes to the file's: a QString and a QVariant per value
    // cost more than reading and writing the rows. The rows are read on a thread of their own
    // meanwhile.
    RowReadAhead rows(directory.reader(filter, sort, order),
        [&dialect, &birthColumn](RowReader &reader, RowReadAhead::Batch &batch) {
            for (int column = 0; column < CustomerColumn::Count; ++column) {
                if (column == CustomerColumn::Geburtsdatum)
                    addDate(batch, reader, column, dialect, birthColumn);
                else
                    batch.add(reader.text(column));
            }
        });
    qint64 done = 0;
    while (const RowReadAhead::Batch *batch = rows.next()) {
        for (qsizetype row = 0; row < batch->size(); row += CustomerColumn::Count) {
            for (int column = 0; column < CustomerColumn::Count; ++column)
                writer.writeField(batch->at(row + column),
                    column != CustomerColumn::Key && column != CustomerColumn::Geburtsdatum);
            writer.endRow();
            // The dialog is told often enough to look alive, not for every few rows.
            if (++done % ProgressStep == 0 && progress && sinceShown.hasExpired(ProgressMs)) {
                // from the start of this update, so that a slow dialog is told at each step
                sinceShown.start();
                if (!writer.isOk())
                    failWrite(file);
                if (!progress(done, std::max(total, done))) {
                    file.cancelWriting();
                    return false;
                }
            }
        }
    }
    total = done;
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        return false;
    }
    if (!writer.isOk() || !file.commit())
        failWrite(file);
    return true;
}

bool CsvExport::exportArticles(
    Connection &connection, const QString &fileName, const Progress &progress)
{
    return writeRows(fileName, articleHeader(), ArticleStore(connection).articles(),
        &CsvExport::articleFields, progress);
}
