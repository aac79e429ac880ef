#include "TestSupport.h"

#include "articles/ArticleSearch.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"

#include <QTest>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// Articles of another program, written past the program's data layer: texts that differ only
// in case, umlauts, ß and ẞ, blanks around a number, texts left NULL, and equal names,
// categories, prices and rates, so that every order has ties for the key to break. Prices in
// cents; PostgreSQL keeps them as decimals, SQLite in ten-thousandths.
QStringList fixture(Engine engine)
{
    struct Row
    {
        const char *values; // key, number, name, category
        const char *cents;
        const char *rate;
    };
    static const Row rows[] = {
        { "1, 'A-1', 'Straßenbesen', 'Garten'", "1000", "19" },
        { "2, 'a-2', 'STRASSENLAMPE', 'Elektro'", "1000", "7" },
        { "3, 'B-1', 'Übertopf', 'garten'", "550", "19" },
        { "4, 'b-10', 'übertopf', 'Garten'", nullptr, nullptr },
        { "5, NULL, 'Dübel 6 mm', NULL", "10", "19" },
        { "6, 'ß-1', 'Maßband', 'Werkzeug'", "300", "0" },
        { "7, 'C-ẞ', 'Öse', 'ÖSEN'", "300", "7" },
        { "8, 'c-3', 'Mutter', 'Eisenwaren'", "300", "19" },
        { "9, ' e-5 ', 'Schraube 5 mm', 'Eisenwaren'", "10", "19" },
        { "10, 'D-4', NULL, 'elektro'", "0", "7" },
    };
    QStringList values;
    for (const Row &row : rows) {
        QString price = u"NULL"_s;
        if (row.cents) {
            const qint64 cents = QByteArray(row.cents).toLongLong();
            price = engine == Engine::SQLite ? QString::number(cents * 100)
                                             : QString::number(double(cents) / 100, 'f', 2);
        }
        values << u"("_s + QString::fromUtf8(row.values) + u", "_s + price + u", "_s
                + (row.rate ? QString::fromLatin1(row.rate) : u"NULL"_s) + u")"_s;
    }
    return { u"INSERT INTO \"Artikel\" (\"IDArtikel\", \"Artikelnummer\", \"Artikelname\", "
             "\"Kategorie\", \"NettoPreis\", \"Mwst\") VALUES "_s
        + values.join(u", "_s) };
}

// The keys of the articles that the order dialog's search finds, read by plain SQL.
QList<qint32> matching(const ConnectionSetting &setting, const QString &text)
{
    QList<qint32> keys;
    for (const QStringList &row : TestSupport::rawExec(setting,
             { u"SELECT \"IDArtikel\", \"Artikelnummer\", \"Artikelname\", \"Kategorie\" "
               "FROM \"Artikel\""_s })) {
        ArticleRow article;
        article.id = row.value(0).toInt();
        article.nummer = row.value(1);
        article.name = row.value(2);
        article.kategorie = row.value(3);
        if (ArticleSearch::matches(article, text))
            keys << article.id;
    }
    return keys;
}

// The PostgreSQL statement that takes the stored search text away, as a tool might.
QString dropSearchText()
{
    return u"ALTER TABLE \"Artikel\" DROP COLUMN \"SuchtextGefaltet\""_s;
}

QList<ArticleSort> allSorts()
{
    return { ArticleSort::Nummer, ArticleSort::Name, ArticleSort::Kategorie,
        ArticleSort::NettoPreis, ArticleSort::Mwst };
}

} // namespace

// The article window's search against a plain reference: the rows the order dialog's search
// finds, in the order of the unfiltered list, whether the database reads its stored search
// text or the three columns; and what other programs write by plain SQL is found.
class tst_ArticleSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foundAsTheReference_data();
    void foundAsTheReference();
    void writesOfOtherProgramsAreFound_data();
    void writesOfOtherProgramsAreFound();
    void versionEightIsUpgraded_data() { TestSupport::addEngineRows(); }
    void versionEightIsUpgraded();
};

void tst_ArticleSearch::foundAsTheReference_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("searchText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("matches");
    // how many articles of the fixture each text finds, as the order dialog's search does
    const QList<std::pair<QString, int>> texts { { u"s"_s, 6 }, { u"ss"_s, 4 }, { u"ß"_s, 4 },
        { u"STRASSE"_s, 2 }, { u"straße"_s, 2 }, { u"ÜBER"_s, 2 }, { u"übertopf"_s, 2 },
        { u"garten"_s, 3 }, { u"1"_s, 4 }, { u"-1"_s, 4 }, { u"e-5"_s, 1 }, { u" mm "_s, 2 },
        { u"öse"_s, 1 }, { u"OSE"_s, 0 }, { u"c-ss"_s, 1 }, { u"%"_s, 0 }, { u"_"_s, 0 },
        { u"'"_s, 0 }, { u"1s"_s, 0 }, { u"xyz"_s, 0 } };
    for (Engine engine : TestSupport::engines()) {
        // PostgreSQL keeps a search text; without it the filter reads the columns
        const QList<bool> kinds
            = engine == Engine::PostgreSQL ? QList<bool> { true, false } : QList<bool> { false };
        for (bool searchText : kinds) {
            for (const auto &[text, matches] : texts) {
                const QByteArray name = (searchText ? "stored, " : "columns, ") + text.toUtf8();
                TestSupport::newRow(engine, name.constData()) << searchText << text << matches;
            }
        }
    }
}

// Every order in both directions: the count, every key in order, and the first rows, which
// come by another statement than the keys.
void tst_ArticleSearch::foundAsTheReference()
{
    QFETCH(Engine, engine);
    QFETCH(bool, searchText);
    QFETCH(QString, text);
    QFETCH(int, matches);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(TestSupport::rawExec(setting, fixture(engine)));
    if (engine == Engine::PostgreSQL && !searchText) {
        KUNDORA_TRY(TestSupport::rawExec(setting, { dropSearchText() }));
        KUNDORA_TRY(Connection::prepareDatabase(setting));
    }
    const QList<qint32> found = matching(setting, text);
    QCOMPARE(found.size(), matches);
    KUNDORA_TRY({
        Connection cn(setting);
        QCOMPARE(cn.hasArticleSearchText(), searchText);
        ArticleStore store(cn);
        QCOMPARE(store.count(text), qint32(found.size()));
        for (ArticleSort sort : allSorts()) {
            for (Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
                const QByteArray where = QByteArray::number(int(sort)) + ", "
                    + (order == Qt::AscendingOrder ? "ascending" : "descending");
                QList<qint32> expected = store.keys(QString(), sort, order);
                expected.removeIf([&found](qint32 key) { return !found.contains(key); });
                QVERIFY2(
                    std::ranges::equal(store.keys(text, sort, order), expected), where.constData());
                const ArticleStore::Found first = store.firstFound(text, sort, order, 3);
                QVERIFY2(first.count == expected.size(), where.constData());
                QList<qint32> firstKeys;
                for (const ArticleRow &row : first.rows)
                    firstKeys << row.id;
                QVERIFY2(std::ranges::equal(firstKeys, expected.mid(0, 3)), where.constData());
            }
        }
    });
}

void tst_ArticleSearch::writesOfOtherProgramsAreFound_data()
{
    const QString update = u"UPDATE \"Artikel\" SET "_s;
    TestSupport::addWrittenElsewhereRows({
        { "as written", {}, u"strasse"_s, { 1, 2 } },
        { "name changed", { update + u"\"Artikelname\" = 'Gießkanne' WHERE \"IDArtikel\" = 8"_s },
            u"GIESSK"_s, { 8 } },
        { "old name no longer found",
            { update + u"\"Artikelname\" = 'Gießkanne' WHERE \"IDArtikel\" = 8"_s }, u"mutter"_s,
            {} },
        { "number changed", { update + u"\"Artikelnummer\" = 'Ä-99' WHERE \"IDArtikel\" = 10"_s },
            u"ä-9"_s, { 10 } },
        { "category set where it was null",
            { update + u"\"Kategorie\" = 'Dübel' WHERE \"IDArtikel\" = 5"_s }, u"DÜBEL"_s, { 5 } },
        { "text emptied", { update + u"\"Artikelname\" = NULL WHERE \"IDArtikel\" = 3"_s },
            u"übertopf"_s, { 4 } },
        { "key changed", { update + u"\"IDArtikel\" = 40 WHERE \"IDArtikel\" = 6"_s }, u"maß"_s,
            { 40 } },
        { "inserted later",
            { u"INSERT INTO \"Artikel\" (\"IDArtikel\", \"Artikelnummer\", \"Artikelname\", "
              "\"Kategorie\") VALUES (11, 'F-1', 'Fußmatte', 'Haushalt')"_s },
            u"FUSS"_s, { 11 } },
        { "deleted", { u"DELETE FROM \"Artikel\" WHERE \"IDArtikel\" = 1"_s }, u"strasse"_s,
            { 2 } },
        { "all deleted", { u"DELETE FROM \"Artikel\""_s }, u"s"_s, {} },
    });
}

void tst_ArticleSearch::writesOfOtherProgramsAreFound()
{
    QFETCH(Engine, engine);
    QFETCH(QStringList, statements);
    QFETCH(QString, text);
    QFETCH(QList<qint32>, expected);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(TestSupport::rawExec(setting, fixture(engine) + statements));
    KUNDORA_TRY({
        Connection cn(setting);
        QCOMPARE(cn.hasArticleSearchText(), engine == Engine::PostgreSQL);
        ArticleStore store(cn);
        QCOMPARE(TestSupport::sorted(store.keys(text, ArticleSort::Nummer, Qt::AscendingOrder)),
            expected);
        QCOMPARE(store.count(text), qint32(expected.size()));
    });
    QCOMPARE(TestSupport::sorted(matching(setting, text)), expected);
}

// A database of schema 8 had no search text: the step adds it (PostgreSQL, with its trigram
// index where pg_trgm may be had), and the rows stored before are found through it.
void tst_ArticleSearch::versionEightIsUpgraded()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QStringList toEight = fixture(engine);
    if (engine == Engine::SQLite)
        toEight << u"PRAGMA user_version = 8"_s;
    else
        toEight << dropSearchText()
                << u"DROP INDEX \"Artikel_Liste_Artikelname\", "
                   "\"Artikel_Liste_Kategorie\", \"Artikel_Liste_NettoPreis\", "
                   "\"Artikel_Liste_Mwst\""_s
                << u"UPDATE \"KundoraSchema\" SET \"Version\" = 8"_s;
    KUNDORA_TRY(TestSupport::rawExec(setting, toEight));
    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QCOMPARE(status.articleSearchText, engine == Engine::PostgreSQL);
    KUNDORA_TRY({
        Connection cn(setting);
        ArticleStore store(cn);
        QCOMPARE(
            TestSupport::sorted(store.keys(u"STRASSE"_s, ArticleSort::Name, Qt::AscendingOrder)),
            QList<qint32>({ 1, 2 }));
        QCOMPARE(store.firstFound(u"über"_s, ArticleSort::Nummer, Qt::AscendingOrder, 1).count, 2);
    });
    QCOMPARE(TestSupport::storedVersion(engine, setting), Schema::Version);
    if (engine == Engine::PostgreSQL) {
        // the indexes of the list's orders, and the trigram index: the test server has pg_trgm
        KUNDORA_TRY(QCOMPARE(
            TestSupport::rawExec(setting,
                { u"SELECT string_agg(indexname, ' ' ORDER BY indexname COLLATE \"C\") FROM "
                  "pg_indexes WHERE schemaname = current_schema() AND "
                  "tablename = 'Artikel'"_s })
                .value(0)
                .value(0),
            u"Artikel_Artikelnummer Artikel_Liste_Artikelname Artikel_Liste_Kategorie "
            "Artikel_Liste_Mwst Artikel_Liste_NettoPreis Artikel_SuchtextGefaltet Artikel_pkey"_s));
    }
}

QTEST_GUILESS_MAIN(tst_ArticleSearch)
#include "tst_articlesearch.moc"
