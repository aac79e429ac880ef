/*
 * Sends customers and articles out through the CSV export and back in through the import planners,
 * then compares the two databases. Each test runs once per engine row: it fills one fresh
 * database, exports it to a file in a temporary directory, plans an import from that file, stores
 * the plan in a second fresh database and compares both sides as joined texts. A plan with an
 * error or a refused line ends the test before anything is stored.
 */
#include "CustomerFixture.h"
#include "TestSupport.h"

#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "data/ImportStore.h"
#include "exchange/ArticleImport.h"
#include "exchange/CsvExport.h"
#include "exchange/CsvFile.h"
#include "exchange/CustomerImport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::Engine;

namespace {

// Texts a spreadsheet or a CSV reader could get wrong: umlauts, ß, quotes, separators, line
// breaks, formulas and the apostrophe that guards them.
const QStringList &awkward()
{
    static const QStringList texts { u"Müller-Lüdenscheidt"_s, u"Straße"_s, u"\"Zum Anker\" GmbH"_s,
        u"Weg 1; Hof 2"_s, u"Zeile 1\nZeile 2"_s, u"a\r\nb, c"_s, u"=SUMME(A1:A9)"_s,
        u"+49 30 123"_s, u"-5"_s, u"@home"_s, u"\tTab"_s, u"'s Eck"_s, u"''doppelt"_s,
        u"€ 5 — „gut“"_s };
    return texts;
}

QStringList customerTexts(Connection &connection)
{
    QStringList result;
    for (const CustomerRow &row : CustomerDirectory(connection).firstByKey(1000))
        result << QStringList { row.nachname, row.vorname, row.strasse, row.plz, row.ort,
            row.geburtsdatum ? row.geburtsdatum->date().toString(Qt::ISODate) : u"-"_s,
            row.telefonnummer }
                      .join(u'|');
    return result;
}

QStringList articleTexts(Connection &connection)
{
    QStringList result;
    // A missing price or tax rate becomes "-", so it stays distinct from a stored 0, which is one
    // of the rates used below.
    for (const ArticleRow &row : ArticleStore(connection).articles())
        result << QStringList { row.nummer, row.name, row.kategorie,
            row.nettoPreis ? row.nettoPreis->toDecimalText() : u"-"_s,
            row.mwst ? QString::number(*row.mwst) : u"-"_s }
                      .join(u'|');
    return result;
}

CsvFile::Content readFile(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives a default Content instead of a failure here; the caller
    // notices only through what the plan makes of it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return CsvFile::read(file.readAll());
}

} // namespace

class tst_CsvRoundTrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void customers_data() { TestSupport::addEngineRows(); }
    void customers();
    void articles_data() { TestSupport::addEngineRows(); }
    void articles();
};

// Exported, then imported into an empty database: the same customers, every column but the key.
void tst_CsvRoundTrip::customers()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(from, engine);
    KUNDORA_FRESH_DATABASE(into, engine);
    QList<CustomerRow> rows;
    const QStringList &texts = awkward();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The offsets rotate the list so that each text passes through each of these columns. The
        // modulo wraps at the end: with 14 texts, i = 13 takes texts 13, 0 and 1 here, then 2 for
        // the street and 3 for the telephone number.
        CustomerRow row = customer(
            texts.at(i), texts.at((i + 1) % texts.size()), texts.at((i + 2) % texts.size()));
        row.strasse = texts.at((i + 3) % texts.size());
        // Odd rows carry a leading zero that reading as a number would lose, even rows a short
        // text that looks like a formula.
        row.plz = i % 2 ? u"01067"_s : u"=1"_s;
        row.telefonnummer = texts.at((i + 4) % texts.size()).left(30);
        if (i % 3 == 0)
            row.geburtsdatum.reset();
        rows << row;
    }
    rows << customer(u"Leer"_s, QString(), QString());
    KUNDORA_TRY(addCustomers(from, rows));

    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"kunden.csv"_s);
    Connection source(from);
    KUNDORA_TRY(CsvExport::exportCustomers(
        source, QString(), CustomerSort::Nachname, Qt::AscendingOrder, fileName));
    const CustomerImport::Plan plan = CustomerImport::plan(readFile(fileName));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.refused, QList<CustomerImport::Refusal>());
    Connection target(into);
    KUNDORA_TRY(ImportStore(target).addCustomers(plan.accepted));

    // Sorted because the export runs by surname while the source was filled in list order, so the
    // keys of the two databases can follow different orders.
    QStringList expected = customerTexts(source);
    QStringList found = customerTexts(target);
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
}

void tst_CsvRoundTrip::articles()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(from, engine);
    KUNDORA_FRESH_DATABASE(into, engine);
    Connection source(from);
    // Articles as the article window stores them: without surrounding blanks or tabs.
    QStringList texts;
    for (const QString &text : awkward())
        texts << text.trimmed();
    const qint16 rates[] = { 0, 7, 19 };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ArticleRow row;
        // The index keeps numbers distinct after the cut to 15 characters: text 0 gives
        // "Müller-Lüdensch-0".
        row.nummer = u"%1-%2"_s.arg(texts.at(i).left(15)).arg(i);
        row.name = texts.at((i + 1) % texts.size());
        row.kategorie = i % 4 ? texts.at((i + 2) % texts.size()) : QString();
        // Uses all four decimals, so rounding to cents would show: i = 0 gives 0.0001, i = 1 gives
        // 1.2346.
        row.nettoPreis = Currency::fromTenThousandths(i * 12345 + 1);
        row.mwst = rates[i % 3];
        KUNDORA_TRY(ArticleStore(source).store(row));
    }

    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"artikel.csv"_s);
    KUNDORA_TRY(CsvExport::exportArticles(source, fileName));
    ArticleImport::Plan plan = ArticleImport::plan(readFile(fileName));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QCOMPARE(plan.refused, QList<ArticleImport::Refusal>());
    Connection target(into);
    // Has to come before added(), which picks from the plan what is new compared with the stored
    // articles. The target is empty here, so every article must come out as added and the second
    // list stays empty.
    ArticleImport::findStored(plan, ArticleStore(target).articles());
    KUNDORA_TRY(ImportStore(target).storeArticles(ArticleImport::added(plan), {}));
    // Compared unsorted, so both databases must also return the articles in the same order.
    QCOMPARE(articleTexts(target), articleTexts(source));
}

QTEST_GUILESS_MAIN(tst_CsvRoundTrip)
#include "tst_csvroundtrip.moc"
