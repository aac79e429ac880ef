// The CSV reader on any bytes. An input is one byte choosing how it is read (bit 0-1: detected,
// UTF-8 or Windows-1252 with the separator detected too; bit 2-3 with a given encoding: semicolon,
// comma or tab) and the file's bytes. Besides the sanitizers, it checks that each row knows a line
// after the one before it and inside the file, that a file refused for a quote names such a line,
// and that the rows read, written again by the writer and read back, are the same rows.
#include "FuzzInput.h"

#include "exchange/CsvFile.h"

#include <QBuffer>

using namespace Qt::Literals::StringLiterals;

namespace {

QString describe(const QList<CsvFile::Row> &rows)
{
    QString text;
    for (const CsvFile::Row &row : rows)
        text += QString::number(row.line) + u": ["_s + row.fields.join(u"|"_s) + u"]\n"_s;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.byte();
    const QByteArray bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))
                                 .sliced(size > 0 ? 1 : 0);
    const char separators[] = { ';', ',', '\t' };
    const char separator = separators[((selector >> 2) & 3) % 3];
    CsvFile::Content content;
    switch (selector & 3) {
    case 1:
        content = CsvFile::read(bytes, CsvFile::Encoding::Utf8, separator);
        break;
    case 2:
        content = CsvFile::read(bytes, CsvFile::Encoding::Windows1252, separator);
        break;
    default:
        content = CsvFile::read(bytes);
        break;
    }
    const QString context = QString::fromLatin1(bytes.toPercentEncoding()) + u"\n"_s
        + describe(content.rows) + content.error;

    // Lines end in LF, CRLF or a CR alone.
    const qint32 lines = qint32(bytes.count('\n') + bytes.count('\r') - bytes.count("\r\n")) + 1;
    qint32 previous = 0;
    for (const CsvFile::Row &row : content.rows) {
        FUZZ_CHECK(row.line > previous && row.line <= lines, context);
        previous = row.line;
    }
    if (!content.isValid()) {
        FUZZ_CHECK(!content.error.isEmpty(), context);
        FUZZ_CHECK(
            content.errorLine == 0 || (content.errorLine > previous && content.errorLine <= lines),
            context);
        return 0;
    }

    // Written and read again: the same fields, but for rows of one empty field, which the
    // writer gives as an empty line and the reader leaves out as one.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvFile::Writer writer(buffer, content.separator);
    QList<QStringList> expected;
    for (const CsvFile::Row &row : content.rows) {
        writer.writeRow(row.fields);
        if (row.fields != QStringList { QString() })
            expected.append(row.fields);
        for (const QString &field : row.fields)
            FUZZ_CHECK(CsvFile::unguardFormula(CsvFile::guardFormula(field)) == field, field);
    }
    FUZZ_CHECK(writer.isOk(), context);
    const CsvFile::Content again
        = CsvFile::read(buffer.data(), CsvFile::Encoding::Utf8, content.separator);
    FUZZ_CHECK(again.isValid(), context + u"\nagain: "_s + again.error);
    QList<QStringList> found;
    for (const CsvFile::Row &row : again.rows)
        found.append(row.fields);
    FUZZ_CHECK(found == expected, context + u"\nagain:\n"_s + describe(again.rows));
    return 0;
}
