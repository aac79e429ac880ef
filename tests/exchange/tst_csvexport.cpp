#include "CustomerFixture.h"
#include "TestSupport.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
    void cancelLeavesEarlierFile_data() { TestSupport::addEngineRows(); }
    void cancelLeavesEarlierFile();

private:
    QTemporaryDir m_dir;
};

// The file as Python's csv module reads it, the second reader beside ours.
static Rows pythonRows(const QString &fileName)
{
    QProcess python;
    python.start(u"python3"_s,
        { u"-c"_s,
            u"import csv, json, sys\n"
            "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
            "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n"_s,
            fileName });
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    Rows rows;
    const QJsonArray read = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const auto &row : read)
        rows.append(row.toVariant().toStringList());
    return rows;
}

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
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_CsvExport::amountText_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("text");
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
    if (!setting)
        QSKIP("engine not available");
    CustomerRow tricky = customer(u"Müller; \"Sohn\""_s, u"=1+1"_s, u"Groß\r\nGerau"_s);
    tricky.telefonnummer = u"+49 30 12"_s;
    CustomerRow plain = customer(u"Abel"_s);
    plain.geburtsdatum.reset();
    plain.strasse = QString();
    addCustomers(*setting, { tricky, plain });

    Connection connection(*setting);
    CustomerDirectory directory(connection);
    const QList<qint32> keys
        = directory.keys(QString(), CustomerSort::Nachname, Qt::AscendingOrder);
    QCOMPARE(keys.size(), 2);
    const QString fileName
        = m_dir.filePath(u"kunden-%1.csv"_s.arg(TestSupport::engineName(engine)));
    QVERIFY(CsvExport::exportCustomers(connection, keys, fileName));

    const Rows expected { CsvExport::customerHeader(),
        { QString::number(keys.at(0)), u"Abel"_s, u"Vera"_s, QString(), u"53111"_s, u"Bonn"_s,
            QString(), u"0228 1234"_s },
        { QString::number(keys.at(1)), u"Müller; \"Sohn\""_s, u"'=1+1"_s, u"Hauptstraße 1"_s,
            u"53111"_s, u"Groß\r\nGerau"_s, u"02.01.1980"_s, u"'+49 30 12"_s } };
    QCOMPARE(ourRows(fileName), expected);
    QCOMPARE(pythonRows(fileName), expected);
    // The whole list in its order, read without keys.
    const QString wholeList = m_dir.filePath(u"alle-%1.csv"_s.arg(TestSupport::engineName(engine)));
    QVERIFY(CsvExport::exportCustomers(
        connection, QString(), CustomerSort::Nachname, Qt::AscendingOrder, wholeList));
    QCOMPARE(ourRows(wholeList), expected);

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                             "Kd.-Nr.;Nachname;Vorname;Stra\xC3\x9F"
                             "e;PLZ;Ort;Geburtsdatum;Telefonnummer\r\n"));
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
    first.nummer = u"-100"_s;
    first.name = u"Schraube \"M4\"; verzinkt"_s;
    first.kategorie = u"Eisenwaren"_s;
    first.nettoPreis = Currency::fromTenThousandths(12345);
    first.mwst = 19;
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

void tst_CsvExport::cancelLeavesEarlierFile()
{
    QFETCH(Engine, engine);
    const auto setting = TestSupport::freshDatabase(engine);
    if (!setting)
        QSKIP("engine not available");
    addCustomers(*setting, numberedCustomers(12000));
    Connection connection(*setting);
    const QList<qint32> keys = CustomerDirectory(connection).keys(QString());
    // A folder of its own, to see that no temporary file is left behind.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"abbruch.csv"_s);
    {
        QFile earlier(fileName);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("vorher");
    }
    int calls = 0;
    QVERIFY(!CsvExport::exportCustomers(
        connection, keys, fileName, [&calls](qint64, qint64) { return ++calls < 2; }));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("vorher"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { u"abbruch.csv"_s });
}

QTEST_GUILESS_MAIN(tst_CsvExport)
#include "tst_csvexport.moc"
