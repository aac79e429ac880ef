/*
 * Tests the article list model against databases filled with articles of known order. A test
 * stores articles, keeps the keys addArticles returns, loads the model and compares its rows with
 * the expected order, which shown() expresses as positions in the stored list. Searching, sorting,
 * cell texts and paging run once per engine through the _data functions, while the failure test
 * works on an SQLite file of its own. Connections that prepare data are scoped in blocks, so they
 * are closed before the model reads.
 */
#include "OrderFixture.h"
#include "TestSupport.h"

#include "articles/ArticleSearch.h"
#include "articles/ArticleTableModel.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using TestSupport::Engine;
using namespace OrderFixture;

namespace {

// Prices are given in cents and scaled by 100 to ten-thousandths: 500 becomes 50000, which is
// 5,00.
NewArticle article(const char *nummer, const char *name, const char *kategorie, qint64 cents,
    std::optional<qint16> mwst)
{
    return { QString::fromUtf8(nummer), QString::fromUtf8(name), QString::fromUtf8(kategorie),
        Currency::fromTenThousandths(cents * 100), mwst };
}

// Each column orders the articles differently, so a sort by the wrong column cannot pass.
// The fixture's articles are named 1 to 4 in the tables below, in this order.
const QList<NewArticle> &fixture()
{
    static const QList<NewArticle> articles {
        article("C-3", "Übersicht", "bücher", 500, 7),
        article("a-1", "Zebrastraße", "Software", 100, 19),
        article("B-2", "apfel", "Ärger", 300, 0),
        article("d-4", "Mond", "Bücher", 200, 19),
    };
    return articles;
}

// The articles of the model as 1 to 4, in its rows' order.
QList<int> shown(const ArticleTableModel &model, const QList<qint32> &keys)
{
    // A row without an article gives 0, and so does an unknown key, as indexOf returns -1 and 1 is
    // added. Since the fixture counts from 1, a 0 can never match an expected list.
    QList<int> result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::optional<ArticleRow> article = model.articleAt(row);
        result << (article ? int(keys.indexOf(article->id)) + 1 : 0);
    }
    return result;
}

} // namespace

class tst_ArticleTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected cell texts, such as "1.234,5678", are German, so the default locale is set here
    // and not left to the machine that runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void search_data();
    void search();
    void sorting_data();
    void sorting();
    void cells_data() { TestSupport::addEngineRows(); }
    void cells();
    void pagesBeyondTheFirst_data() { TestSupport::addEngineRows(); }
    void pagesBeyondTheFirst();
    void failureEmptiesAndReports();
};

void tst_ArticleTableModel::search_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("found");
    for (Engine engine : TestSupport::engines()) {
        // No search text shows the whole list in its opening order, by number without regard to
        // case: a-1, B-2, C-3, d-4, which are the articles 2, 3, 1, 4.
        TestSupport::newRow(engine, "empty") << "" << QList<int> { 2, 3, 1, 4 };
        TestSupport::newRow(engine, "blanks only") << "   " << QList<int> { 2, 3, 1, 4 };
        TestSupport::newRow(engine, "number, other case") << "A-1" << QList<int> { 2 };
        TestSupport::newRow(engine, "name, umlaut capital") << "ÜBER" << QList<int> { 1 };
        TestSupport::newRow(engine, "category, any case") << "BÜCHER" << QList<int> { 1, 4 };
        TestSupport::newRow(engine, "umlaut small for capital") << "ärg" << QList<int> { 3 };
        TestSupport::newRow(engine, "blanks around") << "  mond " << QList<int> { 4 };
        // The stored name is "Zebrastraße". This row and the next want both spellings to find it,
        // so "ß" and "ss" must count as equal whichever of them is typed.
        TestSupport::newRow(engine, "ss for ß") << "STRASSE" << QList<int> { 2 };
        TestSupport::newRow(engine, "ß for ß") << "straße" << QList<int> { 2 };
        // Article 4 has the number "d-4" and the name "Mond". A search over the texts simply
        // joined would see "d-4Mond" and find it.
        TestSupport::newRow(engine, "not across two texts") << "4mond" << QList<int> {};
        // In an SQL LIKE pattern "%" would match every article.
        TestSupport::newRow(engine, "wildcards are text") << "%" << QList<int> {};
        // As a LIKE pattern "a_1" would match the number "a-1", because the underscore stands for
        // any one character.
        TestSupport::newRow(engine, "underscore is text") << "a_1" << QList<int> {};
        // The quote must reach the database as text; as part of the statement it would end a
        // string early.
        TestSupport::newRow(engine, "quote") << "'" << QList<int> {};
        TestSupport::newRow(engine, "nothing") << "xyz" << QList<int> {};
    }
}

// The window searches in the database, the order dialog in memory: both find the same.
void tst_ArticleTableModel::search()
{
    QFETCH(Engine, engine);
    QFETCH(QString, text);
    QFETCH(QList<int>, found);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<qint32> keys;
    QList<ArticleRow> stored;
    {
        Connection cn(setting);
        keys = addArticles(cn, fixture());
        stored = ArticleStore(cn).articles();
    }
    ArticleTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KUNDORA_TRY(model.load(setting));
    model.setSearchText(text);
    QCOMPARE(shown(model, keys), found);
    // The total counts the stored articles whatever the search finds, even for the rows that
    // expect an empty list.
    QCOMPARE(model.totalCount(), 4);
    for (const ArticleRow &row : std::as_const(stored))
        QCOMPARE(ArticleSearch::matches(row, text), found.contains(int(keys.indexOf(row.id)) + 1));
}

void tst_ArticleTableModel::sorting_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("ascending");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "number")
            << int(ArticleTableModel::Nummer) << QList<int> { 2, 3, 1, 4 };
        // "Übersicht" comes after "Zebrastraße" and, in the category column, "Ärger" after
        // "Software": umlauts sort behind z here, not beside their base letters as in a German
        // dictionary.
        TestSupport::newRow(engine, "name")
            << int(ArticleTableModel::Name) << QList<int> { 3, 4, 2, 1 };
        // equal folded categories in the order of their keys
        TestSupport::newRow(engine, "category")
            << int(ArticleTableModel::Kategorie) << QList<int> { 1, 4, 2, 3 };
        TestSupport::newRow(engine, "price")
            << int(ArticleTableModel::NettoPreis) << QList<int> { 2, 4, 3, 1 };
        // The rates are 0, 7, 19 and 19; the two equal ones, articles 2 and 4, stand in the order
        // of their keys.
        TestSupport::newRow(engine, "rate")
            << int(ArticleTableModel::Mwst) << QList<int> { 3, 1, 2, 4 };
    }
}

void tst_ArticleTableModel::sorting()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(QList<int>, ascending);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<qint32> keys;
    {
        Connection cn(setting);
        keys = addArticles(cn, fixture());
    }
    ArticleTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KUNDORA_TRY(model.load(setting));
    model.sort(column, Qt::AscendingOrder);
    QCOMPARE(shown(model, keys), ascending);
    model.sort(column, Qt::DescendingOrder);
    // Descending is expected as the exact reverse, ties included. By category 1, 4, 2, 3 turns
    // into 3, 2, 4, 1, so the order of the keys must be reversed along with the column.
    QList<int> descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(shown(model, keys), descending);
    // The search keeps the order, and reading anew keeps both.
    model.setSearchText(QStringLiteral("ü"));
    // Only the articles 1 and 4 contain an "ü" in either case. By category, descending, 4, 1 is
    // left.
    descending.removeAll(2);
    descending.removeAll(3);
    QCOMPARE(shown(model, keys), descending);
    KUNDORA_TRY(model.reload());
    QCOMPARE(shown(model, keys), descending);
}

void tst_ArticleTableModel::cells()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<NewArticle> articles = fixture();
    // The 12345678 ten-thousandths are 1234,5678 and need all four decimals. The article after it
    // gets neither price nor rate, to tell a missing value from zero.
    articles[0].nettoPreis = Currency::fromTenThousandths(12345678);
    articles[1].nettoPreis = std::nullopt;
    articles[1].mwst = std::nullopt;
    QList<qint32> keys;
    {
        Connection cn(setting);
        keys = addArticles(cn, articles);
    }
    ArticleTableModel model;
    KUNDORA_TRY(model.load(setting));
    const auto cell
        = [&model](int row, int column) { return model.data(model.index(row, column)).toString(); };
    // The rows are in the order of the numbers, not of the list: row 0 is a-1 without values, row
    // 1 is B-2, row 2 is C-3 with the long price and row 3 is d-4.
    QCOMPARE(cell(2, ArticleTableModel::NettoPreis), QStringLiteral("1.234,5678"));
    QCOMPARE(cell(2, ArticleTableModel::Mwst), QStringLiteral("7 %"));
    QCOMPARE(cell(0, ArticleTableModel::NettoPreis), QString());
    QCOMPARE(cell(0, ArticleTableModel::Mwst), QString());
    QCOMPARE(cell(1, ArticleTableModel::NettoPreis), QStringLiteral("3,00"));
    // The key is read through column 0 with a role of its own; keys.at(2) belongs to B-2 in row 1.
    QCOMPARE(model.data(model.index(1, 0), ArticleTableModel::IdRole).toInt(), keys.at(2));
    QCOMPARE(model.rowOfId(keys.at(3)), 3);
    model.setSearchText(QStringLiteral("zebra"));
    // Rows are those of the current search. An article that is stored but not found has no row and
    // gives -1.
    QCOMPARE(model.rowOfId(keys.at(3)), -1);
    QCOMPARE(model.rowOfId(keys.at(1)), 0);
    // a row deleted meanwhile shows empty, the rest stays
    {
        Connection cn(setting);
        QCOMPARE(ArticleStore(cn).remove(keys.at(1)).outcome, ArticleStore::Removal::Deleted);
    }
    model.setSearchText(QString());
    KUNDORA_TRY(model.reload());
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.rowOfId(keys.at(1)), -1);
}

// Only the pages shown are read; a page far down, the row of an article there and a search
// that finds it cost a page each, and the rows are the right ones.
void tst_ArticleTableModel::pagesBeyondTheFirst()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Ten articles more than five full pages, so the end of the list lies far beyond what opening
    // it needs. The counts and rows below depend on this number, so a changed page size has to be
    // checked against them.
    constexpr int Articles = 5 * ArticleTableModel::PageSize + 10;
    // Padding to four digits makes the order of the texts that of the numbers: N-0002 comes before
    // N-0010.
    const auto number
        = [](int i) { return QStringLiteral("N-%1").arg(i, 4, 10, QLatin1Char('0')); };
    QList<NewArticle> articles;
    // stored in the reverse of their numbers' order, so the key order is not the list's
    for (int i = Articles; i > 0; --i)
        articles << NewArticle { number(i), QStringLiteral("Teil %1").arg(i), QStringLiteral("Kat"),
            Currency::fromTenThousandths(i), 19 };
    QList<qint32> keys;
    {
        Connection cn(setting);
        keys = addArticles(cn, articles);
    }
    ArticleTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    KUNDORA_TRY(model.load(setting));
    QCOMPARE(model.rowCount(), Articles);
    QCOMPARE(model.totalCount(), Articles);
    // How many pages opening costs is left to the model; the checks below look only at what is
    // added to it.
    const int opened = model.pagesFetched();
    QCOMPARE(model.articleAt(0)->nummer, number(1));
    QCOMPARE(model.pagesFetched(), opened);
    QCOMPARE(model.articleAt(Articles - 1)->nummer, number(Articles));
    QCOMPARE(model.pagesFetched(), opened + 1);
    // keys.first() has the highest number, so it is the last row
    QCOMPARE(model.rowOfId(keys.first()), Articles - 1);
    // Article i was stored at position Articles - i and stands in row i - 1 by number. Position
    // Articles - 300 is therefore article 300, in row 299.
    QCOMPARE(model.rowOfId(keys.at(Articles - 300)), 299);
    QCOMPARE(model.articleAt(299)->id, keys.at(Articles - 300));

    // Article i costs i ten-thousandths, so the highest price first is the highest number first.
    // The searches below keep this order.
    model.sort(ArticleTableModel::NettoPreis, Qt::DescendingOrder);
    QCOMPARE(model.articleAt(0)->nummer, number(Articles));
    QCOMPARE(model.articleAt(Articles - 1)->nummer, number(1));
    model.setSearchText(QStringLiteral("teil 1"));
    // Teil 1, 10 to 19, 100 to 199, 1000 on: found only in the name
    const int found = 1 + 10 + 100 + std::max(0, Articles - 999);
    QCOMPARE(model.rowCount(), found);
    QCOMPARE(model.articleAt(found - 1)->name, QStringLiteral("Teil 1"));
    QCOMPARE(model.totalCount(), Articles);
    // A search that finds more than a page and fewer than all: the rows beyond its first page
    // are those it finds.
    QList<int> withTwo; // by price, highest first
    // Number and name contain a 2 exactly when i does, since the padding adds only zeros. The list
    // is built in falling order, so its index is the row expected in the model.
    for (int i = Articles; i > 0; --i) {
        if (QString::number(i).contains(u'2'))
            withTwo << i;
    }
    QVERIFY(withTwo.size() > ArticleTableModel::PageSize + 100);
    model.setSearchText(QStringLiteral("2"));
    QCOMPARE(model.rowCount(), int(withTwo.size()));
    QCOMPARE(model.articleAt(int(withTwo.size()) - 1)->nummer, number(2));
    QCOMPARE(model.articleAt(300)->nummer, number(withTwo.at(300)));
    // Goes from row to article and back to its key: row 350 holds article withTwo.at(350), which
    // was stored at position Articles minus that number.
    QCOMPARE(model.rowOfId(keys.at(Articles - withTwo.at(350))), 350);
}

// A database that goes away under the model empties it and says so, later, once.
void tst_ArticleTableModel::failureEmptiesAndReports()
{
    // Declared first and so destroyed last: the folder with the database outlives the model that
    // reads it.
    QTemporaryDir folder;
    ConnectionSetting setting;
    setting.sqliteFile = folder.filePath(QStringLiteral("weg.sqlite"));
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    {
        Connection cn(setting);
        addArticles(cn, fixture());
    }
    ArticleTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The handler is set before the first load and counts its calls. It is the way a failure gets
    // out of setSearchText, which returns nothing to check.
    int failures = 0;
    model.setFailureHandler([&failures](const std::exception_ptr &) { ++failures; });
    KUNDORA_TRY(model.load(setting));
    TestSupport::rawExec(setting, { QStringLiteral("DROP TABLE \"Artikel\"") });
    model.setSearchText(QStringLiteral("a"));
    QCOMPARE(failures, 1);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.articleAt(0));
    QCOMPARE(model.rowOfId(1), -1);
    // Here the caller asked for the reading itself, so the error is thrown to it, and the model
    // stays empty.
    QVERIFY_THROWS_EXCEPTION(KundoraError, model.reload());
    QCOMPARE(model.rowCount(), 0);
}

// The model needs no widgets, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(tst_ArticleTableModel)
#include "tst_articletablemodel.moc"
