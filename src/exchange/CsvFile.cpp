#include "exchange/CsvFile.h"

#include <QIODevice>
#include <QStringDecoder>

#include <csv.h>

#include <algorithm>

namespace {

constexpr QByteArrayView Bom("\xEF\xBB\xBF");

QByteArrayView withoutBom(QByteArrayView bytes)
{
    return bytes.startsWith(Bom) ? bytes.sliced(Bom.size()) : bytes;
}

bool isFormulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// Where Qt has no Windows-1252 decoder: the code page differs from Latin-1 only in 0x80-0x9F.
void fromLatin1To1252(QString &text)
{
    static constexpr char16_t table[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
        0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018,
        0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153,
        0x009D, 0x017E, 0x0178 };
    for (QChar &c : text) {
        if (c.unicode() >= 0x80 && c.unicode() < 0xA0)
            c = QChar(table[c.unicode() - 0x80]);
    }
}

// Collects libcsv's fields into rows; called back from C.
struct Collector
{
    QStringDecoder decoder;
    CsvFile::Content *content = nullptr;
    QStringList fields;
    qint32 currentLine = 0;
    qint32 rowStart = 0;
    bool betweenRows = true;

    bool windows1252Table = false;

    static void field(void *data, size_t length, void *self)
    {
        auto *c = static_cast<Collector *>(self);
        QString text
            = c->decoder.decode(QByteArrayView(static_cast<const char *>(data), qsizetype(length)));
        if (c->windows1252Table)
            fromLatin1To1252(text);
        c->fields.append(std::move(text));
    }
    static void rowEnd(int, void *self)
    {
        auto *c = static_cast<Collector *>(self);
        c->content->rows.append({ c->rowStart, std::move(c->fields) });
        c->fields = {};
        c->betweenRows = true;
    }
};

// The first line's length with its break: LF, CRLF or a CR alone, each of which libcsv takes
// as the end of a row.
qsizetype lineLength(QByteArrayView bytes)
{
    const auto end
        = std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
    if (end == bytes.end())
        return bytes.size();
    const qsizetype at = end - bytes.begin();
    if (*end == '\r' && at + 1 < bytes.size() && bytes.at(at + 1) == '\n')
        return at + 2;
    return at + 1;
}

int noSpace(unsigned char)
{
    return 0;
}

} // namespace

CsvFile::Encoding CsvFile::detectEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith(Bom))
        return Encoding::Utf8;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoding happens only when its result becomes a string.
    const QString text = utf8.decode(bytes);
    Q_UNUSED(text)
    return utf8.hasError() ? Encoding::Windows1252 : Encoding::Utf8;
}

char CsvFile::detectSeparator(QByteArrayView bytes)
{
    qsizetype semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (const char c : withoutBom(bytes)) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\n' || c == '\r')
            break;
        else if (c == ';')
            ++semicolons;
        else if (c == ',')
            ++commas;
        else if (c == '\t')
            ++tabs;
    }
    if (tabs > semicolons && tabs > commas)
        return '\t';
    if (commas > semicolons)
        return ',';
    return ';';
}

bool CsvFile::Row::isBlank() const
{
    return std::all_of(fields.cbegin(), fields.cend(),
        [](const QString &field) { return field.trimmed().isEmpty(); });
}

QString CsvFile::notText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("Die Datei ist leer.");
    if (bytes.contains('\0'))
        return QStringLiteral("Die Datei ist keine Textdatei.");
    return QString();
}

CsvFile::Content CsvFile::read(QByteArrayView bytes)
{
    return read(bytes, detectEncoding(bytes), detectSeparator(bytes));
}

CsvFile::Content CsvFile::read(QByteArrayView bytes, Encoding encoding, char separator)
{
    Content content;
    content.encoding = encoding;
    content.separator = separator;
    if (content.error = notText(bytes); !content.error.isEmpty())
        return content;

    csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        content.error = QStringLiteral("Der CSV-Leser konnte nicht starten.");
        return content;
    }
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    // Blanks and tabs around a field belong to it: a tab may be the separator, and a leading
    // one is part of what the formula rule guards.
    csv_set_space_func(&parser, noSpace);

    Collector collector;
    collector.content = &content;
    // Stateless: a sequence cut off at a field's end is that field's fault, not the next one's.
    // The file's byte-order mark is gone already; one at the start of a field is text.
    constexpr auto flags
        = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    if (encoding == Encoding::Utf8) {
        collector.decoder = QStringDecoder(QStringDecoder::Utf8, flags);
    } else {
        collector.decoder = QStringDecoder("windows-1252", flags);
        if (!collector.decoder.isValid()) {
            collector.decoder = QStringDecoder(QStringDecoder::Latin1, flags);
            collector.windows1252Table = true;
        }
    }

    // Fed a line at a time, so that each row knows the line it begins on.
    QByteArrayView rest = withoutBom(bytes);
    bool failed = false;
    while (!rest.isEmpty() && !failed) {
        const QByteArrayView line = rest.first(lineLength(rest));
        rest = rest.sliced(line.size());
        ++collector.currentLine;
        // Only a line of nothing but its line break is no row; one of blanks is a row.
        const bool blank
            = std::all_of(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; });
        if (collector.betweenRows && !blank) {
            collector.rowStart = collector.currentLine;
            collector.betweenRows = false;
        }
        if (csv_parse(&parser, line.data(), size_t(line.size()), Collector::field,
                Collector::rowEnd, &collector)
            != size_t(line.size()))
            failed = true;
    }
    // Strict only at the end: a stray quote inside a field stays a quote, but a quoted field
    // that runs to the end of the file refuses it.
    csv_set_opts(&parser, CSV_STRICT | CSV_STRICT_FINI);
    if (failed || csv_fini(&parser, Collector::field, Collector::rowEnd, &collector) != 0) {
        content.errorLine = collector.rowStart;
        content.error = csv_error(&parser) == CSV_EPARSE
            ? QStringLiteral("Zeile %1: Ein Anführungszeichen wird nicht geschlossen.")
                  .arg(collector.rowStart)
            : QStringLiteral("Zeile %1: Die Zeile ist zu lang für den Speicher.")
                  .arg(collector.rowStart);
    }
    csv_free(&parser);
    return content;
}

QString CsvFile::headerKey(const QString &name)
{
    QString key;
    const QString lower = name.toLower();
    for (const QChar c : lower) {
        if (c == u'ä')
            key += QStringLiteral("ae");
        else if (c == u'ö')
            key += QStringLiteral("oe");
        else if (c == u'ü')
            key += QStringLiteral("ue");
        else if (c == u'ß')
            key += QStringLiteral("ss");
        else if (c.isLetterOrNumber())
            key += c;
    }
    return key;
}

QList<qsizetype> CsvFile::columnsOf(
    const QStringList &header, const QHash<QString, int> &known, int count, QStringList &unknown)
{
    QList<qsizetype> at(count, -1);
    for (qsizetype i = 0; i < header.size(); ++i) {
        const auto found = known.constFind(headerKey(header.at(i)));
        if (found == known.cend()) {
            if (!header.at(i).trimmed().isEmpty())
                unknown.append(header.at(i));
        } else if (*found >= 0 && *found < count && at[*found] < 0) {
            at[*found] = i;
        }
    }
    return at;
}

QString CsvFile::guardFormula(const QString &text)
{
    if (!text.isEmpty() && (isFormulaStart(text.front()) || text.front() == u'\''))
        return u'\'' + text;
    return text;
}

QString CsvFile::unguardFormula(const QString &text)
{
    if (text.size() >= 2 && text.front() == u'\''
        && (isFormulaStart(text.at(1)) || text.at(1) == u'\''))
        return text.sliced(1);
    return text;
}

CsvFile::Writer::Writer(QIODevice &device, char separator)
    : m_device(device)
    , m_separator(separator)
{
    put(Bom);
}

void CsvFile::Writer::writeRow(const QStringList &fields)
{
    for (const QString &field : fields)
        writeField(field.toUtf8());
    endRow();
}

void CsvFile::Writer::writeField(QByteArrayView utf8, bool guarded)
{
    if (m_rowBegun)
        m_line.append(m_separator);
    m_rowBegun = true;
    // The characters that start a formula are ASCII, so the first byte tells.
    if (guarded && !utf8.isEmpty()
        && (isFormulaStart(QLatin1Char(utf8.front())) || utf8.front() == '\'')) {
        m_guarded.clear();
        m_guarded.append('\'').append(utf8);
        utf8 = m_guarded;
    }
    const bool needsQuotes = std::any_of(utf8.begin(), utf8.end(),
        [this](char c) { return c == m_separator || c == '"' || c == '\n' || c == '\r'; });
    if (!needsQuotes) {
        m_line.append(utf8);
        return;
    }
    // At most every byte doubled, plus the two quotes.
    m_quoted.resize(utf8.size() * 2 + 2);
    const size_t written = csv_write2(
        m_quoted.data(), size_t(m_quoted.size()), utf8.data(), size_t(utf8.size()), CSV_QUOTE);
    m_line.append(m_quoted.constData(), qsizetype(written));
}

void CsvFile::Writer::endRow()
{
    m_line.append("\r\n");
    put(m_line);
    m_line.clear();
    m_rowBegun = false;
}

void CsvFile::Writer::put(QByteArrayView bytes)
{
    if (m_ok && m_device.write(bytes.data(), bytes.size()) != bytes.size())
        m_ok = false;
}
