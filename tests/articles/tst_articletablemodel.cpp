#include "articles/ArticleSearch.h"
#include "articles/ArticleTableModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

ArticleRow article(qint32 id, const char *nummer, const char *name, const char *kategorie,
    qint64 cents, qint16 mwst)
{
    ArticleRow row;
    row.id = id;
    row.nummer = QString::fromUtf8(nummer);
    row.name = QString::fromUtf8(name);
    row.kategorie = QString::fromUtf8(kategorie);
    row.nettoPreis = Currency::fromTenThousandths(cents * 100);
    row.mwst = mwst;
    return row;
}

// Each column orders the articles differently, so a sort by the wrong column cannot pass.
QList<ArticleRow> fixture()
{
    return {
        article(1, "C-3", "Übersicht", "bücher", 500, 7),
        article(2, "a-1", "Zebra", "Software", 100, 19),
        article(3, "B-2", "apfel", "Ärger", 300, 0),
        article(4, "d-4", "Mond", "Bücher", 200, 19),
    };
}

QList<qint32> ids(const ArticleTableModel &model)
{
    QList<qint32> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.articleAt(row).id;
    return result;
}

} // namespace

class tst_ArticleTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void search_data();
    void search();
    void sorting_data();
    void sorting();
    void cells();
};

void tst_ArticleTableModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint32>>("found");
    QTest::newRow("empty") << "" << QList<qint32> { 2, 3, 1, 4 };
    QTest::newRow("number, other case") << "A-1" << QList<qint32> { 2 };
    QTest::newRow("name, umlaut capital") << "ÜBER" << QList<qint32> { 1 };
    QTest::newRow("category, any case") << "BÜCHER" << QList<qint32> { 1, 4 };
    QTest::newRow("umlaut small for capital") << "ärg" << QList<qint32> { 3 };
    QTest::newRow("blanks around") << "  mond " << QList<qint32> { 4 };
    QTest::newRow("not across two texts") << "4mond" << QList<qint32> {};
    QTest::newRow("nothing") << "xyz" << QList<qint32> {};
}

void tst_ArticleTableModel::search()
{
    QFETCH(QString, text);
    QFETCH(QList<qint32>, found);
    ArticleTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setArticles(fixture());
    model.setSearchText(text);
    QCOMPARE(ids(model), found);
    for (const ArticleRow &row : fixture())
        QCOMPARE(ArticleSearch::matches(row, text), found.contains(row.id));
}

void tst_ArticleTableModel::sorting_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<qint32>>("ascending");
    QTest::newRow("number") << int(ArticleTableModel::Nummer) << QList<qint32> { 2, 3, 1, 4 };
    QTest::newRow("name") << int(ArticleTableModel::Name) << QList<qint32> { 3, 4, 2, 1 };
    // equal folded categories keep the order of their keys
    QTest::newRow("category") << int(ArticleTableModel::Kategorie) << QList<qint32> { 1, 4, 2, 3 };
    QTest::newRow("price") << int(ArticleTableModel::NettoPreis) << QList<qint32> { 2, 4, 3, 1 };
    QTest::newRow("rate") << int(ArticleTableModel::Mwst) << QList<qint32> { 3, 1, 2, 4 };
}

void tst_ArticleTableModel::sorting()
{
    QFETCH(int, column);
    QFETCH(QList<qint32>, ascending);
    ArticleTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setArticles(fixture());
    model.sort(column, Qt::AscendingOrder);
    QCOMPARE(ids(model), ascending);
    model.sort(column, Qt::DescendingOrder);
    QList<qint32> descending = ascending;
    std::reverse(descending.begin(), descending.end());
    if (column == ArticleTableModel::Kategorie)
        descending = { 3, 2, 1, 4 }; // ties stay in key order
    if (column == ArticleTableModel::Mwst)
        descending = { 2, 4, 1, 3 };
    QCOMPARE(ids(model), descending);
    // The search keeps the order.
    model.setSearchText(QStringLiteral("ü"));
    descending.removeAll(2);
    descending.removeAll(3);
    QCOMPARE(ids(model), descending);
}

void tst_ArticleTableModel::cells()
{
    ArticleTableModel model;
    QList<ArticleRow> rows = fixture();
    rows[0].nettoPreis = Currency::fromTenThousandths(12345678);
    rows[1].nettoPreis = std::nullopt;
    rows[1].mwst = std::nullopt;
    model.setArticles(rows);
    model.sort(ArticleTableModel::Nummer);
    const auto cell
        = [&model](int row, int column) { return model.data(model.index(row, column)).toString(); };
    QCOMPARE(cell(2, ArticleTableModel::NettoPreis), QStringLiteral("1.234,5678"));
    QCOMPARE(cell(2, ArticleTableModel::Mwst), QStringLiteral("7 %"));
    QCOMPARE(cell(0, ArticleTableModel::NettoPreis), QString());
    QCOMPARE(cell(0, ArticleTableModel::Mwst), QString());
    QCOMPARE(cell(1, ArticleTableModel::NettoPreis), QStringLiteral("3,00"));
    QCOMPARE(model.rowOfId(4), 3);
    model.setSearchText(QStringLiteral("zebra"));
    QCOMPARE(model.rowOfId(4), -1);
    QCOMPARE(model.rowOfId(2), 0);
}

QTEST_GUILESS_MAIN(tst_ArticleTableModel)
#include "tst_articletablemodel.moc"
