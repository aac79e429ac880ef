/*
 * Checks how CsvFile turns bytes into rows and rows into bytes, all in memory. Reading is tested
 * with separator and encoding found by read() itself, with both of them given, and with input that
 * must be refused with a message. The formula guard is tested there and back, and so is the
 * Writer, whose output read() must return unchanged. The expected values stand in the _data()
 * functions, one named row for each case.
 */
#include "exchange/CsvFile.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

using Rows = QList<QStringList>;
// QTest keeps the columns of a data table as meta types, so the enum has to be known as one.
Q_DECLARE_METATYPE(CsvFile::Encoding)

class tst_CsvFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void chosenEncoding_data();
    void chosenEncoding();
    void refused_data();
    void refused();
    void hugeField();
    void formulaGuard_data();
    void formulaGuard();
    void writeThenRead_data();
    void writeThenRead();
    void writtenBytes();
};

// Leaves out the line numbers, so that the fields can be compared in one step; read() compares the
// lines separately.
static Rows rowsOf(const CsvFile::Content &content)
{
    Rows rows;
    for (const CsvFile::Row &row : content.rows)
        rows.append(row.fields);
    return rows;
}

void tst_CsvFile::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<char>("separator");
    QTest::addColumn<CsvFile::Encoding>("encoding");
    QTest::addColumn<Rows>("rows");
    // The line of the file on which each row begins, counted from 1. It differs from the row's
    // index as soon as there are empty lines or line breaks inside quotes.
    QTest::addColumn<QList<qint32>>("lines");
    using E = CsvFile::Encoding;

    // The byte-order mark is a literal of its own because the "a" after it would be taken as one
    // more hex digit of \xBF.
    QTest::newRow("semicolon, BOM, CRLF")
        << QByteArray("\xEF\xBB\xBF"
                      "a;b\r\n1;2\r\n")
        << ';' << E::Utf8 << Rows { { u"a"_s, u"b"_s }, { u"1"_s, u"2"_s } }
        << QList<qint32> { 1, 2 };
    QTest::newRow("comma, no BOM, LF")
        << QByteArray("a,b\n1,2") << ',' << E::Utf8
        << Rows { { u"a"_s, u"b"_s }, { u"1"_s, u"2"_s } } << QList<qint32> { 1, 2 };
    QTest::newRow("tab keeps blanks")
        << QByteArray("a\tb\n 1 \t2\n") << '\t' << E::Utf8
        << Rows { { u"a"_s, u"b"_s }, { u" 1 "_s, u"2"_s } } << QList<qint32> { 1, 2 };
    // \xDF followed by "e" is no valid UTF-8 sequence, so the bytes must be taken as Windows-1252.
    // There \x84 and \x93 are the quotation marks „ and “.
    QTest::newRow("Windows-1252 umlauts")
        << QByteArray("Stra\xDF"
                      "e;Ort\n\x84x\x93;M\xFCnchen\n")
        << ';' << E::Windows1252
        << Rows { { QString::fromUtf8("Straße"), u"Ort"_s },
               { QString::fromUtf8("„x“"), QString::fromUtf8("München") } }
        << QList<qint32> { 1, 2 };
    // Valid UTF-8 is recognised without a mark. The file has a single column and so no separator
    // to find; the semicolon is then the answer.
    QTest::newRow("UTF-8 umlauts without BOM")
        << QByteArray("Stra\xC3\x9F"
                      "e\n\xC3\xA4\n")
        << ';' << E::Utf8 << Rows { { QString::fromUtf8("Straße") }, { QString::fromUtf8("ä") } }
        << QList<qint32> { 1, 2 };
    QTest::newRow("quoted separator, quote and line break")
        << QByteArray("a;b\n\"x;y\";\"sa\"\"gt\"\n\"zwei\r\nZeilen\";z\nlast;1\n") << ';' << E::Utf8
        << Rows { { u"a"_s, u"b"_s }, { u"x;y"_s, u"sa\"gt"_s }, { u"zwei\r\nZeilen"_s, u"z"_s },
               { u"last"_s, u"1"_s } }
        << QList<qint32> { 1, 2, 3, 5 };
    // Outside the quotes there are two commas and no semicolon; counting the quoted text as well
    // would leave it at two each.
    QTest::newRow("separator found outside quotes only")
        << QByteArray("\"a;b;c\",d,e\n") << ',' << E::Utf8
        << Rows { { u"a;b;c"_s, u"d"_s, u"e"_s } } << QList<qint32> { 1 };
    QTest::newRow("empty lines left out")
        << QByteArray("a;b\r\n\r\n\r\n1;2\r\n\r\n") << ';' << E::Utf8
        << Rows { { u"a"_s, u"b"_s }, { u"1"_s, u"2"_s } } << QList<qint32> { 1, 4 };
    QTest::newRow("a line of blanks is a row of its own line")
        << QByteArray("a\n  \n\nb\n") << ';' << E::Utf8
        << Rows { { u"a"_s }, { u"  "_s }, { u"b"_s } } << QList<qint32> { 1, 2, 4 };
    QTest::newRow("a CR alone ends a line")
        << QByteArray("a;b\r1;2\r\"x\ry\";3\r4;5") << ';' << E::Utf8
        << Rows { { u"a"_s, u"b"_s }, { u"1"_s, u"2"_s }, { u"x\ry"_s, u"3"_s },
               { u"4"_s, u"5"_s } }
        << QList<qint32> { 1, 2, 3, 5 };
    // A line of separators alone is not an empty line: ";;" is a row of three empty fields.
    QTest::newRow("empty fields") << QByteArray("a;;c\n;;\n") << ';' << E::Utf8
                                  << Rows { { u"a"_s, u""_s, u"c"_s }, { u""_s, u""_s, u""_s } }
                                  << QList<qint32> { 1, 2 };
}

void tst_CsvFile::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(char, separator);
    QFETCH(CsvFile::Encoding, encoding);
    QFETCH(Rows, rows);
    QFETCH(QList<qint32>, lines);

    const CsvFile::Content content = CsvFile::read(bytes);
    // Asked first, so that a refused input shows its error text instead of a mere difference in
    // separators or rows.
    QVERIFY2(content.isValid(), qPrintable(content.error));
    QCOMPARE(content.separator, separator);
    QCOMPARE(content.encoding, encoding);
    QCOMPARE(rowsOf(content), rows);
    QList<qint32> found;
    for (const CsvFile::Row &row : content.rows)
        found.append(row.line);
    QCOMPARE(found, lines);
}

// What the user picks instead of what was found: the bytes are read again as told.
void tst_CsvFile::chosenEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CsvFile::Encoding>("encoding");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QStringList>("fields");
    using E = CsvFile::Encoding;
    // Each byte becomes one character, so the two bytes of ü turn into "Ã¼" and the three bytes of
    // € into "â‚¬".
    QTest::newRow("UTF-8 read as Windows-1252")
        << QByteArray("M\xC3\xBCller;\xE2\x82\xAC") << E::Windows1252 << ';'
        << QStringList { QString::fromUtf8("MÃ¼ller"), QString::fromUtf8("â‚¬") };
    // Neither \xFC nor a lone \x80 is valid UTF-8; each becomes one replacement character and the
    // reading goes on without an error.
    QTest::newRow("Windows-1252 read as UTF-8")
        << QByteArray("M\xFCller;\x80") << E::Utf8 << ';'
        << QStringList { QString::fromUtf8("M\uFFFDller"), QString::fromUtf8("\uFFFD") };
    // \xC3 announces a second byte, but the separator follows. Decoding must not swallow the
    // semicolon, or the two fields would become one.
    QTest::newRow("a sequence cut at a field's end stays in its field") << QByteArray(
        "M\xC3;x") << E::Utf8 << ';' << QStringList { QString::fromUtf8("M\uFFFD"), u"x"_s };
    // Only the mark at the very start is dropped. A second one right behind it, or one at the
    // start of a later field, stays as U+FEFF.
    QTest::newRow("a byte-order mark inside is text") << QByteArray(
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a;\xEF\xBB\xBF"
        "b") << E::Utf8 << ';' << QStringList { u"\uFEFFa"_s, u"\uFEFFb"_s };
    QTest::newRow("another separator")
        << QByteArray("a;b,c") << E::Utf8 << ',' << QStringList { u"a;b"_s, u"c"_s };
}

void tst_CsvFile::chosenEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CsvFile::Encoding, encoding);
    QFETCH(char, separator);
    QFETCH(QStringList, fields);
    const CsvFile::Content content = CsvFile::read(bytes, encoding, separator);
    QVERIFY2(content.isValid(), qPrintable(content.error));
    QCOMPARE(content.encoding, encoding);
    QCOMPARE(rowsOf(content), Rows { fields });
}

void tst_CsvFile::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("0 bytes") << QByteArray() << QStringLiteral("Die Datei ist leer.");
    // The length is given because the bytes contain zeros, at which a QByteArray made from the
    // plain literal would end.
    QTest::newRow("binary") << QByteArray("PK\x03\x04\x00\x00\xFF", 7)
                            << QStringLiteral("Die Datei ist keine Textdatei.");
    QTest::newRow("unterminated quote")
        << QByteArray("a;b\n1;2\n\"offen;3\n4;5\n")
        << QStringLiteral("Zeile 3: Ein Anführungszeichen wird nicht geschlossen.");
}

void tst_CsvFile::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const CsvFile::Content content = CsvFile::read(bytes);
    QVERIFY(!content.isValid());
    QCOMPARE(content.error, error);
}

void tst_CsvFile::hugeField()
{
    // ö takes two bytes in UTF-8, so the field is 200000 bytes long in the file.
    const QString huge(100000, u'ö');
    QByteArray bytes = "a;b\n\"" + huge.toUtf8() + "\";x\n";
    const CsvFile::Content content = CsvFile::read(bytes);
    QVERIFY2(content.isValid(), qPrintable(content.error));
    QCOMPARE(content.rows.size(), 2);
    QCOMPARE(content.rows.at(1).fields.at(0), huge);
}

void tst_CsvFile::formulaGuard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("guarded");

    QTest::newRow("plain") << u"Meier"_s << u"Meier"_s;
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("=") << u"=SUMME(A1)"_s << u"'=SUMME(A1)"_s;
    QTest::newRow("+") << u"+49 30 1"_s << u"'+49 30 1"_s;
    QTest::newRow("-") << u"-1"_s << u"'-1"_s;
    QTest::newRow("@") << u"@x"_s << u"'@x"_s;
    QTest::newRow("tab") << u"\tx"_s << u"'\tx"_s;
    QTest::newRow("CR") << u"\rx"_s << u"'\rx"_s;
    // A leading apostrophe gets another one in front. Without it, unguardFormula() could not tell
    // "'s Eck" from a guarded text and would return "s Eck".
    QTest::newRow("apostrophe") << u"'s Eck"_s << u"''s Eck"_s;
    // Only the first character decides; an equals sign further on changes nothing.
    QTest::newRow("formula later") << u"a=b"_s << u"a=b"_s;
}

void tst_CsvFile::formulaGuard()
{
    QFETCH(QString, text);
    QFETCH(QString, guarded);
    QCOMPARE(CsvFile::guardFormula(text), guarded);
    QCOMPARE(CsvFile::unguardFormula(guarded), text);
}

void tst_CsvFile::writeThenRead_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << QStringList { u"a"_s, u"b"_s };
    QTest::newRow("separator") << QStringList { u"a;b"_s, u"c"_s };
    QTest::newRow("quotes") << QStringList { u"\"zitiert\""_s, u"x\"y"_s };
    QTest::newRow("line breaks") << QStringList { u"zwei\nZeilen"_s, u"drei\r\nund\rvier"_s };
    QTest::newRow("umlauts") << QStringList { QString::fromUtf8("Größe ß €"), u""_s };
    QTest::newRow("blanks") << QStringList { u" a "_s, u"\tb"_s };
}

void tst_CsvFile::writeThenRead()
{
    QFETCH(QStringList, fields);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvFile::Writer writer(buffer);
    // A plain first row gives read() an unquoted semicolon to find, whatever the fields of the
    // second row contain.
    writer.writeRow({ u"k1"_s, u"k2"_s });
    writer.writeRow(fields);
    QVERIFY(writer.isOk());
    const CsvFile::Content content = CsvFile::read(buffer.data());
    QVERIFY2(content.isValid(), qPrintable(content.error));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(rowsOf(content), (Rows { { u"k1"_s, u"k2"_s }, fields }));
}

void tst_CsvFile::writtenBytes()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvFile::Writer writer(buffer);
    writer.writeRow({ u"a"_s, u"b;c"_s, u"d\"e"_s, QString::fromUtf8("ä") });
    // Quotes are set only where a field needs them, here for the separator and for the quote,
    // which is doubled. The row ends with CRLF, also when it is the last one.
    QCOMPARE(buffer.data(),
        QByteArray("\xEF\xBB\xBF"
                   "a;\"b;c\";\"d\"\"e\";\xC3\xA4\r\n"));
}

QTEST_GUILESS_MAIN(tst_CsvFile)
#include "tst_csvfile.moc"
