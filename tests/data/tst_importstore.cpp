#include "TestSupport.h"

#include "data/ArticleStore.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/CustomerListSql.h"
#include "data/ImportStore.h"
#include "data/Recordset.h"
#include "data/RowWriter.h"

#include <QHash>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

QList<CustomerRow> customers(int count)
{
    QList<CustomerRow> rows;
    for (int i = 0; i < count; ++i) {
        CustomerRow row;
        row.nachname = u"Kunde %1"_s.arg(i);
        row.vorname = i % 2 ? u"Jörg"_s : QString();
        row.strasse = u"Straße %1"_s.arg(i);
        row.plz = u"%1"_s.arg(10000 + i);
        row.ort = u"Köln"_s;
        if (i % 3)
            row.geburtsdatum = DateValue::fromYmd(1950 + i % 50, 1 + i % 12, 1 + i % 28);
        row.telefonnummer = u"0221 %1"_s.arg(i);
        rows << row;
    }
    return rows;
}

// Every column but the key, as text.
QStringList texts(const QList<CustomerRow> &rows)
{
    QStringList result;
    for (const CustomerRow &row : rows)
        result << QStringList { row.nachname, row.vorname, row.strasse, row.plz, row.ort,
            row.geburtsdatum ? row.geburtsdatum->date().toString(Qt::ISODate) : u"-"_s,
            row.telefonnummer }
                      .join(u'|');
    return result;
}

// Surnames that sort and fold differently by case, umlaut and ß.
QList<CustomerRow> mixedCustomers(int count, int from)
{
    static const QStringList surnames { u"Müller"_s, u"mueller"_s, u"Özdemir"_s, u"Weiß"_s,
        u"weiss"_s, u"Ábel"_s, u"zander"_s, u"Zänker"_s, u"O'Neill"_s, u"Groß-Kunde"_s };
    QList<CustomerRow> rows = customers(count);
    for (int i = 0; i < count; ++i) {
        CustomerRow &row = rows[i];
        row.nachname = surnames.at((from + i) % surnames.size());
        row.ort = i % 4 ? u"Köln"_s : u"ulm"_s;
        row.strasse = u"Straße %1"_s.arg((from + i) * 7919 % 1000);
    }
    return rows;
}

// The reference: each row written by itself, as the address editor does (not through the
// bulk writer, which writes a customer's sort keys itself).
void addOneByOne(Connection &cn, const QList<CustomerRow> &rows)
{
    Recordset kunden = Recordset::byKey(cn, Table::Kunden, 0);
    for (const CustomerRow &row : rows) {
        kunden.addNew();
        kunden.setField(u"Nachname"_s, FieldValue(row.nachname));
        kunden.setField(u"Vorname"_s, FieldValue(row.vorname.isNull() ? u""_s : row.vorname));
        kunden.setField(u"Straße"_s, FieldValue(row.strasse));
        kunden.setField(u"PLZ"_s, FieldValue(row.plz));
        kunden.setField(u"Ort"_s, FieldValue(row.ort));
        kunden.setField(
            u"Geburtsdatum"_s, row.geburtsdatum ? FieldValue(*row.geburtsdatum) : FieldValue());
        kunden.setField(u"Telefonnummer"_s, FieldValue(row.telefonnummer));
        kunden.update();
    }
    kunden.close();
}

// The list for every filter and every order, the filter through the search index and through
// the columns alike. Each customer stands as its place among all keys, as a server's sequence
// may leave gaps.
QStringList listings(Connection &cn)
{
    QHash<qint32, qsizetype> place;
    for (const qint32 key :
        CustomerDirectory(cn).keys(QString(), CustomerSort::Kundennummer, Qt::AscendingOrder))
        place.insert(key, place.size());
    QStringList result;
    for (const QString &filter : { QString(), u"müll"_s, u"weiss"_s, u"ulm"_s, u"köln 1"_s }) {
        for (int sort = int(CustomerSort::Nachname); sort <= int(CustomerSort::Kundennummer);
             ++sort) {
            for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
                const QList<qint32> keys
                    = CustomerDirectory(cn).keys(filter, CustomerSort(sort), order);
                const QList<qint32> inColumns = CustomerDirectory(cn, CustomerFilter::Columns)
                                                    .keys(filter, CustomerSort(sort), order);
                QStringList line { filter, QString::number(sort), QString::number(int(order)),
                    keys == inColumns ? u"as in the columns:"_s : u"not as in the columns:"_s };
                for (const qint32 key : keys)
                    line << QString::number(place.value(key, -1));
                result << line.join(u' ');
            }
        }
    }
    return result;
}

// SQLite: every customer's stored sort keys, row by row.
QStringList storedSortKeys(Connection &cn)
{
    QStringList keys;
    for (const QString &column : CustomerListSql::sortKeyColumns())
        keys << u"quote(\"%1\")"_s.arg(CustomerListSql::sortKeyName(column));
    QSqlQuery query = cn.prepare(
        u"SELECT \"IDKunde\", %1 FROM \"Kunden\" ORDER BY \"IDKunde\""_s.arg(keys.join(u", "_s)));
    cn.exec(query);
    QStringList rows;
    while (query.next()) {
        QStringList row;
        for (int i = 0; i <= int(keys.size()); ++i)
            row << query.value(i).toString();
        rows << row.join(u'|');
    }
    return rows;
}

ArticleRow article(const QString &nummer, const QString &name, qint64 price = 10000)
{
    ArticleRow row;
    row.nummer = nummer;
    row.name = name;
    row.kategorie = u"Eisen"_s;
    row.nettoPreis = Currency::fromTenThousandths(price);
    row.mwst = 19;
    return row;
}

void forbidSurname(const ConnectionSetting &setting, Engine engine, const QString &name)
{
    TestSupport::rawExec(setting,
        { engine == Engine::SQLite
                ? u"CREATE TRIGGER kein_name BEFORE INSERT ON \"Kunden\" WHEN NEW.\"Nachname\" = "
                  "'%1' BEGIN SELECT RAISE(ABORT, 'verboten'); END"_s.arg(name)
                : u"ALTER TABLE \"Kunden\" ADD CONSTRAINT kein_name CHECK (\"Nachname\" <> '%1')"_s
                      .arg(name) });
}

} // namespace

class tst_importstore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addCustomers_data() { TestSupport::addEngineRows(); }
    void addCustomers();
    void statementBoundaries_data();
    void statementBoundaries();
    void upkeepAsRowByRow_data();
    void upkeepAsRowByRow();
    void stopLeavesNothing_data();
    void stopLeavesNothing();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void storeArticles_data() { TestSupport::addEngineRows(); }
    void storeArticles();
    void articlesRaced_data();
    void articlesRaced();
};

void tst_importstore::addCustomers()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const QList<CustomerRow> rows = customers(5000);
    QList<qint64> told;
    bool stored = false;
    KUNDORA_TRY(stored = ImportStore(cn).addCustomers(rows, [&told](qint64 done, qint64 total) {
        told << done;
        return total == 5000;
    }));
    QVERIFY(stored);
    QCOMPARE(told, (QList<qint64> { 0, 2000, 4000, 5000 }));
    QCOMPARE(texts(CustomerDirectory(cn).firstByKey(10000)), texts(rows));
    // Empty texts are stored as the editors store them: '' and not NULL.
    const QStringList table = TestSupport::snapshot(cn, Table::Kunden);
    QVERIFY2(!table.first().contains(u"NULL|NULL"_s), qPrintable(table.first()));
}

void tst_importstore::statementBoundaries_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("count");
    const int perStatement = RowWriter::RowsPerStatement;
    const int perSqliteStatement = RowWriter::SqliteRowsPerStatement;
    for (const Engine engine : TestSupport::engines()) {
        QList<int> counts { 0, 1, perStatement - 1, perStatement, perStatement + 1 };
        if (engine == Engine::SQLite)
            counts << perSqliteStatement - 1 << perSqliteStatement << perSqliteStatement + 1
                   << 2 * perSqliteStatement + 1;
        for (const int count : counts)
            TestSupport::newRow(engine, QByteArray::number(count).constData()) << count;
    }
}

// Every row once, in the order given, whichever statement it went with; texts that the
// server's bulk format would read otherwise come back as they were.
void tst_importstore::statementBoundaries()
{
    QFETCH(Engine, engine);
    QFETCH(int, count);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<CustomerRow> rows = customers(count);
    static const QStringList awkward { u"back\\slash"_s, u"\\N"_s, u"\\."_s, u"Tab\there"_s,
        u"Zeile\nZeile"_s, u"Wagen\rRücklauf"_s, u"\r\n"_s, u"„Zitat“; 😀"_s, u"\\t"_s };
    for (qsizetype i = 0; i < rows.size(); i += 997)
        rows[i].strasse = awkward.at((i / 997) % awkward.size());
    if (!rows.isEmpty())
        rows.last().ort = awkward.at(1);
    Connection cn(setting);
    bool stored = false;
    KUNDORA_TRY(stored = ImportStore(cn).addCustomers(rows));
    QVERIFY(stored);
    QCOMPARE(CustomerDirectory(cn).count(QString()), count);
    QCOMPARE(texts(CustomerDirectory(cn).firstByKey(count + 1)), texts(rows));
}

void tst_importstore::upkeepAsRowByRow_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("before"); // customers stored before the import
    QTest::addColumn<int>("imported");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "into an empty table") << 0 << 300;
        TestSupport::newRow(engine, "many into a filled table") << 25 << 300;
        // kept up row by row, the sort keys written with each row
        TestSupport::newRow(engine, "few into a filled table") << 300 << 3;
    }
}

// After an import the search index, the sort keys and the list's indexes are what writing row
// by row leaves, and go on being kept for the rows written after it.
void tst_importstore::upkeepAsRowByRow()
{
    QFETCH(Engine, engine);
    QFETCH(int, before);
    QFETCH(int, imported);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const QList<CustomerRow> old = mixedCustomers(before, 0);
    const QList<CustomerRow> rows = mixedCustomers(imported, before);
    const QList<CustomerRow> later = mixedCustomers(3, 1);
    const QString schema = u"SELECT type, name, sql FROM sqlite_schema WHERE tbl_name LIKE "
                           "'Kunden%' ORDER BY type, name"_s;
    // First the reference, then the same customers again with the import in the middle.
    QStringList expected;
    QList<QStringList> expectedSchema;
    KUNDORA_TRY({
        Connection cn(setting);
        addOneByOne(cn, old);
        addOneByOne(cn, rows);
        addOneByOne(cn, later);
        expected = listings(cn);
        if (engine == Engine::SQLite)
            expectedSchema = TestSupport::rawExec(setting, { schema });
        cn.execute(Statement::DeleteCustomers);
    });
    KUNDORA_TRY({
        Connection cn(setting);
        addOneByOne(cn, old);
        QVERIFY(ImportStore(cn).addCustomers(rows));
        addOneByOne(cn, later);
        QCOMPARE(listings(cn), expected);
        // The keys the import wrote with each row are the keys made from the texts anew.
        if (engine == Engine::SQLite) {
            const QStringList keys = storedSortKeys(cn);
            QCOMPARE(keys.size(), before + imported + 3);
            cn.run(cn.dialect().customerList().rebuildSortKeys());
            QCOMPARE(keys, storedSortKeys(cn));
        }
    });
    if (engine == Engine::SQLite) {
        QCOMPARE(TestSupport::rawExec(setting, { schema }), expectedSchema);
        KUNDORA_TRY(TestSupport::rawExec(setting,
            { u"INSERT INTO \"KundenSuche\" (\"KundenSuche\", rank) VALUES ('integrity-check', 1)"_s }));
    }
}

void tst_importstore::stopLeavesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("stopAt"); // the call of Progress that says stop
    QTest::addColumn<int>("before"); // customers stored before the import
    QTest::addColumn<int>("count"); // customers imported
    const int second = RowWriter::RowsPerStatement + 2 * int(ImportStore::Batch);
    for (const Engine engine : TestSupport::engines()) {
        for (const int before : { 0, 1 }) {
            const QByteArray table = before ? ", filled table" : ", empty table";
            TestSupport::newRow(engine, QByteArray("at once" + table).constData())
                << 0 << before << 5000;
            TestSupport::newRow(engine, QByteArray("half-way" + table).constData())
                << 2 << before << 5000;
            TestSupport::newRow(engine, QByteArray("after the last row" + table).constData())
                << 3 << before << 5000;
        }
        // after a statement's rows are stored, inside the next one's
        TestSupport::newRow(engine, "in the second statement")
            << int(RowWriter::RowsPerStatement / ImportStore::Batch) + 1 << 1 << second;
    }
}

// Given up at any point, nothing stays, and the connection goes on serving.
void tst_importstore::stopLeavesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(int, stopAt);
    QFETCH(int, before);
    QFETCH(int, count);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    KUNDORA_TRY(ImportStore(cn).addCustomers(customers(before)));
    const QStringList stored = TestSupport::snapshot(cn, Table::Kunden);
    int calls = 0;
    bool done = true;
    KUNDORA_TRY(done = ImportStore(cn).addCustomers(
                    customers(count), [&](qint64, qint64) { return calls++ != stopAt; }));
    QVERIFY(!done);
    QCOMPARE(TestSupport::snapshot(cn, Table::Kunden), stored);
    KUNDORA_TRY(done = ImportStore(cn).addCustomers(customers(3)));
    QVERIFY(done);
    QCOMPARE(CustomerDirectory(cn).count(QString()), before + 3);
    // found through the search index as in the columns
    QCOMPARE(CustomerDirectory(cn).count(u"kunde 2"_s),
        CustomerDirectory(cn, CustomerFilter::Columns).count(u"kunde 2"_s));
}

void tst_importstore::failureLeavesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("before"); // customers stored before the import
    QTest::addColumn<int>("count"); // customers imported
    QTest::addColumn<int>("refused"); // the one the database refuses
    const int perStatement = RowWriter::RowsPerStatement;
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "empty table") << 0 << 5000 << 4321;
        TestSupport::newRow(engine, "filled table") << 1 << 5000 << 4321;
        // two statements stored before it
        TestSupport::newRow(engine, "in the third statement")
            << 1 << 2 * perStatement + 10 << 2 * perStatement + 5;
        // SQLite: among the rows left over after the last full statement, stored at the end
        TestSupport::newRow(engine, "in the last rows") << 1 << 5000 << 4999;
    }
}

// A row the database refuses after thousands of others: none of them stays.
void tst_importstore::failureLeavesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(int, before);
    QFETCH(int, count);
    QFETCH(int, refused);
    KUNDORA_FRESH_DATABASE(setting, engine);
    forbidSurname(setting, engine, u"Kunde %1"_s.arg(refused));
    Connection cn(setting);
    KUNDORA_TRY(ImportStore(cn).addCustomers(customers(before)));
    const QStringList stored = TestSupport::snapshot(cn, Table::Kunden);
    KUNDORA_EXPECT_ERROR(ImportStore(cn).addCustomers(customers(count)), KundoraError::DataAccess);
    QCOMPARE(TestSupport::snapshot(cn, Table::Kunden), stored);
    KUNDORA_TRY(ImportStore(cn).addCustomers(customers(2)));
    QCOMPARE(CustomerDirectory(cn).count(QString()), before + 2);
    QCOMPARE(CustomerDirectory(cn).count(u"kunde 1"_s),
        CustomerDirectory(cn, CustomerFilter::Columns).count(u"kunde 1"_s));
}

void tst_importstore::storeArticles()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    ArticleStore articles(cn);
    KUNDORA_TRY(articles.store(article(u"A-1"_s, u"Schraube"_s)));
    KUNDORA_TRY(articles.store(article(u"Z-9"_s, u"Zange"_s)));
    const ArticleRow stored = articles.articles().constFirst();
    ArticleRow changed = article(u"a-1"_s, u"Schraube M4"_s, 6000);
    changed.id = stored.id;
    changed.mwst = 7;
    bool done = false;
    KUNDORA_TRY(done = ImportStore(cn).storeArticles(
                    { article(u"B-2"_s, u"Mutter"_s, 12345) }, { { changed, stored } }));
    QVERIFY(done);
    const QList<ArticleRow> now = articles.articles();
    QCOMPARE(now.size(), 3);
    QCOMPARE(now.at(0), changed);
    QCOMPARE(now.at(1).name, u"Zange"_s);
    ArticleRow added = article(u"B-2"_s, u"Mutter"_s, 12345);
    added.id = now.at(2).id;
    QCOMPARE(now.at(2), added);
}

void tst_importstore::articlesRaced_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("numberTaken"); // else the article to change changed meanwhile
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "number taken meanwhile") << true;
        TestSupport::newRow(engine, "article changed meanwhile") << false;
    }
}

// What the preview saw no longer holds: the whole import fails, nothing is written.
void tst_importstore::articlesRaced()
{
    QFETCH(Engine, engine);
    QFETCH(bool, numberTaken);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    ArticleStore articles(cn);
    KUNDORA_TRY(articles.store(article(u"A-1"_s, u"Schraube"_s)));
    const ArticleRow read = articles.articles().constFirst();
    ArticleRow change = read;
    change.name = u"Schraube M4"_s;
    // Another program, after the preview: a number taken, or the article changed.
    if (numberTaken) {
        KUNDORA_TRY(articles.store(article(u" c-3"_s, u"Scheibe"_s)));
    } else {
        ArticleRow other = read;
        other.nettoPreis = Currency::fromTenThousandths(1);
        KUNDORA_TRY(articles.store(other, read));
    }
    const QStringList before = TestSupport::snapshot(cn, Table::Artikel);
    KUNDORA_EXPECT_ERROR(ImportStore(cn).storeArticles(
                             { article(u"B-2"_s, u"Mutter"_s), article(u"C-3"_s, u"Scheibe"_s) },
                             { { change, read } }),
        KundoraError::DataAccess);
    QCOMPARE(TestSupport::snapshot(cn, Table::Artikel), before);
}

QTEST_GUILESS_MAIN(tst_importstore)
#include "tst_importstore.moc"
