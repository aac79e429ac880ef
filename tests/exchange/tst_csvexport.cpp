/*
 * Checks the files that the CSV export writes for customers and articles, on the engines that
 * TestSupport names. Finished files are read back by CsvFile and by Python, or compared byte for
 * byte with the same list written row by row through CsvFile::Writer. The cancel test stops the
 * export through its progress callback and looks at what is left in the folder. Most files go to
 * one temporary folder shared by the tests, so the engine, and where needed the data row, is part
 * of the file name.
 */
#include "CustomerFixture.h"
#include "TestSupport.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvFile.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using TestSupport::Engine;
using Rows = QList<QStringList>;

class tst_CsvExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void amountText_data();
    void amountText();
    void customers_data() { TestSupport::addEngineRows(); }
    void customers();
    void articles_data() { TestSupport::addEngineRows(); }
    void articles();
    void sameBytesAsRows_data();
    void sameBytesAsRows();
    void cancelLeavesEarlierFile_data();
    void cancelLeavesEarlierFile();

private:
    // Lives as long as the test object and is removed with its content when that is destroyed.
    QTemporaryDir m_dir;
};

// The file as Python's csv module reads it, the second reader beside ours.
static Rows pythonRows(const QString &fileName)
{
    QProcess python;
    // newline='' keeps the line breaks inside quoted fields as they are, which "Groß\r\nGerau"
    // needs. utf-8-sig drops the byte-order mark, which would otherwise stick to the first header
    // field.
    python.start(u"python3"_s,
        { u"-c"_s,
            u"import csv, json, sys\n"
            "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
            "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"_s,
            fileName });
    // A python3 that does not start, runs longer than a minute or exits with an error gives no
    // rows. The comparison then fails, because the expected rows hold at least a header, and the
    // warning tells Python's own message.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    Rows rows;
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // csv.reader gives every cell as a string, so the way through QVariant to QStringList loses
    // nothing.
    for (const auto &row : read)
        rows.append(row.toVariant().toStringList());
    return rows;
}

// The fields as CsvFile reads them, without the line numbers. A file that cannot be opened gives
// no rows and so fails against an expectation with a header.
static Rows ourRows(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Rows rows;
    for (const CsvFile::Row &row : CsvFile::read(file.readAll()).rows)
        rows.append(row.fields);
    return rows;
}

void tst_CsvExport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The German locale groups thousands by default, so an amount text that took over its format
    // unchanged would give "1.234.567,89" and fail the "no grouping" row.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_CsvExport::amountText_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("text");
    // The units are ten-thousandths: 70000 is 7. At least two decimal places are written and up to
    // four when the value needs them, so 79000 gives "7,90" and 71234 gives "7,1234".
    QTest::newRow("whole") << qint64(70000) << u"7,00"_s;
    QTest::newRow("one place") << qint64(79000) << u"7,90"_s;
    QTest::newRow("four places") << qint64(71234) << u"7,1234"_s;
    QTest::newRow("no grouping") << qint64(12345678900) << u"1234567,89"_s;
    QTest::newRow("zero") << qint64(0) << u"0,00"_s;
}

void tst_CsvExport::amountText()
{
    QFETCH(qint64, units);
    QFETCH(QString, text);
    QCOMPARE(CsvExport::amountText(Currency::fromTenThousandths(units)), text);
}

void tst_CsvExport::customers()
{
    QFETCH(Engine, engine);
    const auto setting = TestSupport::freshDatabase(engine);
    // Without a database for this engine the data row is skipped, not failed.
    if (!setting)
        QSKIP("engine not available");
    // The surname needs quoting for its separator and its quotes, the town for its line break. The
    // first name and the telephone number begin with characters that call for the formula guard.
    CustomerRow tricky = customer(u"Müller; \"Sohn\""_s, u"=1+1"_s, u"Groß\r\nGerau"_s);
    tricky.telefonnummer = u"+49 30 12"_s;
    CustomerRow plain = customer(u"Abel"_s);
    // No birth date and no street: both must come out as empty fields that keep their place
    // between the separators.
    plain.geburtsdatum.reset();
    plain.strasse = QString();
    addCustomers(*setting, { tricky, plain });

    Connection connection(*setting);
    CustomerDirectory directory(connection);
    // The keys are read in the order the export is given below. Abel was added last but comes
    // first by surname, so keys.at(0) is Abel's number and keys.at(1) is Müller's.
    const QList<qint32> keys
        = directory.keys(QString(), CustomerSort::Nachname, Qt::AscendingOrder);
    QCOMPARE(keys.size(), 2);
    const QString fileName
        = m_dir.filePath(u"kunden-%1.csv"_s.arg(TestSupport::engineName(engine)));
    QVERIFY(CsvExport::exportCustomers(
        connection, QString(), CustomerSort::Nachname, Qt::AscendingOrder, fileName));

    // Empty fields may stand here as QString(), since Qt compares a null string and an empty one
    // as equal. The guard's apostrophes are part of the expected text, because neither reader
    // takes them off.
    const Rows expected { CsvExport::customerHeader(),
        { QString::number(keys.at(0)), u"Abel"_s, u"Vera"_s, QString(), u"53111"_s, u"Bonn"_s,
            QString(), u"0228 1234"_s },
        { QString::number(keys.at(1)), u"Müller; \"Sohn\""_s, u"'=1+1"_s, u"Hauptstraße 1"_s,
            u"53111"_s, u"Groß\r\nGerau"_s, u"02.01.1980"_s, u"'+49 30 12"_s } };
    QCOMPARE(ourRows(fileName), expected);
    QCOMPARE(pythonRows(fileName), expected);

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The readers do not show the byte-order mark, so the start of the file is checked as bytes.
    // The literal is split after \x9F because the "e" that follows is a hex digit and would be
    // read as part of the escape.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                             "Kd.-Nr.;Nachname;Vorname;Stra\xC3\x9F"
                             "e;PLZ;Ort;Geburtsdatum;Telefonnummer\r\n"));
}

// The file as the rows of the list's own reads give it, field by field through QString: what
// the export wrote before it read the database's bytes straight.
static QByteArray bytesOfRows(
    Connection &connection, const QString &filter, CustomerSort sort, Qt::SortOrder order)
{
    CustomerDirectory directory(connection);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvFile::Writer writer(buffer);
    // The writer puts the byte-order mark in front of its first row by itself.
    writer.writeRow(CsvExport::customerHeader());
    // The dereference needs a row for every key. That holds as long as nothing deletes customers
    // between reading the keys and reading the rows.
    for (const std::optional<CustomerRow> &row :
        directory.rows(directory.keys(filter, sort, order)))
        writer.writeRow(CsvExport::customerFields(*row));
    return buffer.data();
}

void tst_CsvExport::sameBytesAsRows_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<CustomerSort>("sort");
    QTest::addColumn<Qt::SortOrder>("order");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "all by name")
            << QString() << CustomerSort::Nachname << Qt::AscendingOrder;
        TestSupport::newRow(engine, "all by town, descending")
            << QString() << CustomerSort::Ort << Qt::DescendingOrder;
        TestSupport::newRow(engine, "all by birth date")
            << QString() << CustomerSort::Geburtsdatum << Qt::AscendingOrder;
        TestSupport::newRow(engine, "all by key")
            << QString() << CustomerSort::Kundennummer << Qt::AscendingOrder;
        // The test gives every fifth customer a surname such as "Müller Straße 5", so the filter
        // has capital letters, an umlaut and ß to match.
        TestSupport::newRow(engine, "filtered, umlaut and ß")
            << u"müller straße"_s << CustomerSort::Vorname << Qt::AscendingOrder;
        TestSupport::newRow(engine, "filtered, a key")
            << u"3"_s << CustomerSort::Telefonnummer << Qt::DescendingOrder;
        // Without a match the expected file is the byte-order mark and the header line alone.
        TestSupport::newRow(engine, "filtered, none found")
            << u"xyzzy"_s << CustomerSort::Nachname << Qt::AscendingOrder;
    }
}

void tst_CsvExport::sameBytesAsRows()
{
    QFETCH(Engine, engine);
    QFETCH(QString, filter);
    QFETCH(CustomerSort, sort);
    QFETCH(Qt::SortOrder, order);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Texts that need quoting, texts that begin with a character the formula guard looks at,
    // characters of two to four UTF-8 bytes, outer blanks, and both a null and an empty string.
    const QStringList texts { u"Müller-Lüdenscheidt"_s, u"Straße"_s, u"\"Zum Anker\" GmbH"_s,
        u"Weg 1; Hof 2"_s, u"Zeile 1\nZeile 2"_s, u"a\r\nb, c"_s, u"=SUMME(A1:A9)"_s,
        u"+49 30 123"_s, u"-5"_s, u"@home"_s, u"\tTab"_s, u"\rWagen"_s, u"'s Eck"_s, u"''doppelt"_s,
        u"€ 5 — „gut“ 😀"_s, u" Blank "_s, u"Groß"_s, QString(), u""_s };
    QList<CustomerRow> rows;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        CustomerRow row;
        // Each row starts one text further and wraps round at the end, so a text moves through
        // different columns. In row 18, the last one, at(0) is the empty string and at(1) is
        // "Müller-Lüdenscheidt" again.
        const auto at = [&](qsizetype offset) { return texts.at((i + offset) % texts.size()); };
        row.nachname = i % 5 == 0 ? u"Müller Straße %1"_s.arg(i) : at(0);
        row.vorname = at(1);
        row.strasse = at(2);
        // The postal code takes at most 10 characters: "Weg 1; Hof 2" becomes "Weg 1; Hof". The
        // emoji stands behind the tenth character of its text, so the cut does not split its
        // surrogate pair.
        row.plz = i % 3 ? at(3).left(10) : u"=1"_s;
        row.ort = at(4);
        // Rows 3, 7, 11 and 15 stay without a birth date. Day 28 exists in every month, so each
        // date built here is valid; the years run from 1900 to 2008.
        if (i % 4 != 3)
            row.geburtsdatum = DateValue::fromYmd(1900 + int(i) * 6, 1 + int(i) % 12, 28);
        row.telefonnummer = at(5).left(30);
        rows << row;
    }
    // ties of every sort, broken by the key
    rows << rows.first() << rows.first();
    KUNDORA_TRY(addCustomers(setting, rows));
    // The statements find their customers by the lowest key, that key plus 1 and plus 2, so they
    // rely on consecutive keys in the fresh database.
    if (engine == Engine::SQLite) {
        // What another program may have written: other storage classes, bytes that are no
        // UTF-8, a date before the year 1000 (the file allows no other shape of date).
        KUNDORA_TRY(TestSupport::rawExec(setting,
            { u"UPDATE \"Kunden\" SET \"PLZ\" = 12345 "
              "WHERE \"IDKunde\" = (SELECT MIN(\"IDKunde\") FROM \"Kunden\")"_s,
                u"UPDATE \"Kunden\" SET \"Telefonnummer\" = X'41C3A4FF42', \"Ort\" = 2.5, "
                "\"Geburtsdatum\" = '0999-05-06' WHERE \"IDKunde\" = (SELECT MIN(\"IDKunde\") + 1 FROM \"Kunden\")"_s,
                u"UPDATE \"Kunden\" SET \"Vorname\" = CAST(X'4DC3BC6CC3' AS TEXT), "
                "\"Straße\" = CAST(X'EDA080' AS TEXT) WHERE \"IDKunde\" = (SELECT MIN(\"IDKunde\") + 2 FROM \"Kunden\")"_s }));
    } else {
        KUNDORA_TRY(TestSupport::rawExec(setting,
            { u"UPDATE \"Kunden\" SET \"Geburtsdatum\" = '0999-05-06' WHERE \"IDKunde\" = "
              "(SELECT MIN(\"IDKunde\") FROM \"Kunden\")"_s }));
    }

    Connection connection(setting);
    QByteArray expected;
    // Read over the same connection just before the export, with nothing written in between, so a
    // difference can only come from the two ways of writing.
    KUNDORA_TRY(expected = bytesOfRows(connection, filter, sort, order));
    const QString fileName = m_dir.filePath(u"gleich-%1-%2.csv"_s.arg(
        TestSupport::engineName(engine), QString::fromLatin1(QTest::currentDataTag())));
    bool written = false;
    // The callback's answer true means go on; false would cancel the export.
    KUNDORA_TRY(written = CsvExport::exportCustomers(connection, filter, sort, order, fileName,
                    [](qint64, qint64) { return true; }));
    QVERIFY(written);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, expected);
}

void tst_CsvExport::articles()
{
    QFETCH(Engine, engine);
    const auto setting = TestSupport::freshDatabase(engine);
    if (!setting)
        QSKIP("engine not available");
    Connection connection(*setting);
    ArticleStore store(connection);
    ArticleRow first;
    // The leading minus makes the article number a case for the guard, so the file has "'-100".
    first.nummer = u"-100"_s;
    first.name = u"Schraube \"M4\"; verzinkt"_s;
    first.kategorie = u"Eisenwaren"_s;
    first.nettoPreis = Currency::fromTenThousandths(12345);
    first.mwst = 19;
    // Category, price and tax rate stay unset and must give empty fields, not "0,00" or "0".
    ArticleRow second;
    second.nummer = u"A-2"_s;
    second.name = u"Mutter"_s;
    QCOMPARE(store.store(first).outcome, ArticleStore::Outcome::Stored);
    QCOMPARE(store.store(second).outcome, ArticleStore::Outcome::Stored);

    const QString fileName
        = m_dir.filePath(u"artikel-%1.csv"_s.arg(TestSupport::engineName(engine)));
    QVERIFY(CsvExport::exportArticles(connection, fileName));
    const Rows expected { CsvExport::articleHeader(),
        { u"'-100"_s, u"Schraube \"M4\"; verzinkt"_s, u"Eisenwaren"_s, u"1,2345"_s, u"19"_s },
        { u"A-2"_s, u"Mutter"_s, QString(), QString(), QString() } };
    QCOMPARE(ourRows(fileName), expected);
    QCOMPARE(pythonRows(fileName), expected);
}

void tst_CsvExport::cancelLeavesEarlierFile_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<qint64>("giveUpAt");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "halfway") << qint64(6000);
        // A refusal that comes when all 12000 rows are already written still has to count as a
        // cancel and leave the earlier file in place.
        TestSupport::newRow(engine, "after the last row") << qint64(12000);
    }
}

void tst_CsvExport::cancelLeavesEarlierFile()
{
    QFETCH(Engine, engine);
    const auto setting = TestSupport::freshDatabase(engine);
    if (!setting)
        QSKIP("engine not available");
    addCustomers(*setting, numberedCustomers(12000));
    Connection connection(*setting);
    // A folder of its own, to see that no temporary file is left behind.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"abbruch.csv"_s);
    {
        // The block closes the file before the export starts, so "vorher" is on disk and no open
        // handle is in the way.
        QFile earlier(fileName);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("vorher");
    }
    QFETCH(qint64, giveUpAt);
    QList<qint64> told;
    QVERIFY(!CsvExport::exportCustomers(connection, QString(), CustomerSort::Nachname,
        Qt::AscendingOrder, fileName, [&](qint64 done, qint64 total) {
            told << done;
            // slower than the dialog's pace, so that it is told after every step of rows
            QThread::msleep(60);
            // A wrong total also gives false, at the first call. The last count told is then below
            // giveUpAt and the check below fails.
            return total == 12000 && done < giveUpAt;
        }));
    QVERIFY(!told.isEmpty());
    // The export must stop at the first count told that reaches giveUpAt, with at most 1024 rows
    // between two counts. For 6000 that allows 6000 to 7024; for 12000 the upper bound is capped,
    // so only 12000 itself passes.
    QVERIFY2(told.last() >= giveUpAt && told.last() <= std::min<qint64>(giveUpAt + 1024, 12000),
        qPrintable(QString::number(told.last())));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("vorher"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { u"abbruch.csv"_s });
    // The same connection serves the next statement.
    QCOMPARE(CustomerDirectory(connection).count(QString()), 12000);
}

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_CsvExport)
#include "tst_csvexport.moc"
