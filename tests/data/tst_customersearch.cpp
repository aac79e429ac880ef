#include "TestSupport.h"

#include "data/BulkLoad.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/Recordset.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// What the list finds, checked against the three columns read without the search index.
QList<qint32> found(const ConnectionSetting &setting, const QString &text)
{
    Connection cn(setting);
    QList<qint32> indexed = TestSupport::sorted(CustomerDirectory(cn).keys(text));
    const QList<qint32> inColumns
        = TestSupport::sorted(CustomerDirectory(cn, CustomerFilter::Columns).keys(text));
    if (indexed != inColumns) {
        qWarning("through the index %s, in the columns %s", QTest::toString(indexed),
            QTest::toString(inColumns));
        return { -1 };
    }
    return indexed;
}

QString kundenInsert(const QString &values)
{
    return u"INSERT INTO \"Kunden\" (\"IDKunde\", \"Nachname\", \"Vorname\", \"Ort\") VALUES "_s
        + values;
}

// Rows of another program, written past the program's data layer; in a new database their
// keys are 1 to 4.
QStringList otherProgramsCustomers()
{
    return { u"INSERT INTO \"Kunden\" (\"Nachname\", \"Vorname\", \"Ort\") VALUES "
             "('Großkötter', 'Ulrike', 'Bonn'), ('Brandt', 'Ulrike', 'Gießen'), "
             "('Öztürk', NULL, 'Köln'), (NULL, 'Jörg', NULL)"_s };
}

// The pieces of the search index that a tool might leave out, each on its own.
QStringList droppedIndex(Engine engine, const QString &part)
{
    if (engine == Engine::SQLite) {
        if (part == u"triggers")
            return { u"DROP TRIGGER \"KundenSuche_neu\""_s,
                u"DROP TRIGGER \"KundenSuche_geaendert\""_s,
                u"DROP TRIGGER \"KundenSuche_geloescht\""_s };
        if (part == u"insert trigger")
            return { u"DROP TRIGGER \"KundenSuche_neu\""_s };
        return { u"DROP TRIGGER \"KundenSuche_neu\""_s, u"DROP TRIGGER \"KundenSuche_geaendert\""_s,
            u"DROP TRIGGER \"KundenSuche_geloescht\""_s, u"DROP TABLE \"KundenSuche\""_s };
    }
    if (part == u"triggers" || part == u"insert trigger")
        return { u"DROP INDEX \"Kunden_SuchtextGefaltet\""_s };
    return { u"ALTER TABLE \"Kunden\" DROP COLUMN \"SuchtextGefaltet\""_s };
}

// On SQLite: whether the index holds one row per customer, none left of one deleted.
bool indexRowsAreCustomers(const ConnectionSetting &setting)
{
    const QList<QStringList> rows = TestSupport::rawExec(setting,
        { u"SELECT (SELECT group_concat(rowid) FROM (SELECT rowid FROM \"KundenSuche\" ORDER BY "
          "rowid)) IS (SELECT group_concat(\"IDKunde\") FROM (SELECT \"IDKunde\" FROM "
          "\"Kunden\" ORDER BY \"IDKunde\"))"_s });
    return rows.value(0).value(0) == u"1"_s;
}

} // namespace

// The customer search through the search index: what other programs write is found as the
// program's own writes are, a database without the index still filters, and an older one
// gains it.
class tst_customersearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesOfOtherProgramsAreFound_data();
    void writesOfOtherProgramsAreFound();
    void databaseWithoutTheIndexFilters_data();
    void databaseWithoutTheIndexFilters();
    void versionSixIsUpgraded_data() { TestSupport::addEngineRows(); }
    void versionSixIsUpgraded();
    void bulkLoadLeavesTheIndexWhole_data();
    void bulkLoadLeavesTheIndexWhole();
    void tokenizerFoldsAsTheSearch();
};

void tst_customersearch::writesOfOtherProgramsAreFound_data()
{
    const QString update = u"UPDATE \"Kunden\" SET "_s;
    TestSupport::addWrittenElsewhereRows({
        { "inserted, ß as ss", {}, u"GROSSK"_s, { 1 } },
        { "inserted, ss as ß", {}, u"gießen"_s, { 2 } },
        { "inserted, two words", {}, u"Ulrike gieSSen"_s, { 2 } },
        { "inserted with null texts", {}, u"jörg"_s, { 4 } },
        { "inserted, umlaut in other case", {}, u"ÖZTÜ"_s, { 3 } },
        { "surname changed", { update + u"\"Nachname\" = 'Albers' WHERE \"IDKunde\" = 1"_s },
            u"albers"_s, { 1 } },
        { "old surname no longer found",
            { update + u"\"Nachname\" = 'Albers' WHERE \"IDKunde\" = 1"_s }, u"kötter"_s, {} },
        { "first name changed", { update + u"\"Vorname\" = 'Ingrid' WHERE \"IDKunde\" = 2"_s },
            u"ingrid"_s, { 2 } },
        { "town set where it was null", { update + u"\"Ort\" = 'Lübeck' WHERE \"IDKunde\" = 4"_s },
            u"LÜBECK"_s, { 4 } },
        { "text emptied", { update + u"\"Vorname\" = NULL WHERE \"IDKunde\" = 2"_s }, u"ulrike"_s,
            { 1 } },
        { "key changed", { update + u"\"IDKunde\" = 40 WHERE \"IDKunde\" = 3"_s }, u"öztürk"_s,
            { 40 } },
        { "inserted later", { kundenInsert(u"(7, 'Weiß', 'Emma', 'Essen')"_s) }, u"weiss"_s,
            { 7 } },
        { "deleted", { u"DELETE FROM \"Kunden\" WHERE \"IDKunde\" = 1"_s }, u"ulrike"_s, { 2 } },
        { "all deleted", { u"DELETE FROM \"Kunden\""_s }, u"ulr"_s, {} },
    });
}

void tst_customersearch::writesOfOtherProgramsAreFound()
{
    QFETCH(Engine, engine);
    QFETCH(QStringList, statements);
    QFETCH(QString, text);
    QFETCH(QList<qint32>, expected);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(TestSupport::rawExec(setting, otherProgramsCustomers() + statements));
    KUNDORA_TRY(QVERIFY(Connection(setting).hasCustomerSearchText()));
    KUNDORA_TRY(QCOMPARE(found(setting, text), expected));
    // one row of the index per customer, none left of one deleted or renumbered
    if (engine == Engine::SQLite)
        KUNDORA_TRY(QVERIFY(indexRowsAreCustomers(setting)));
}

void tst_customersearch::databaseWithoutTheIndexFilters_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("searchText");
    for (Engine engine : TestSupport::engines()) {
        const bool postgres = engine == Engine::PostgreSQL;
        // PostgreSQL's search text is whole without its trigram index, only slower
        TestSupport::newRow(engine, postgres ? "without the trigram index" : "without the triggers")
            << u"triggers"_s << postgres;
        if (!postgres)
            TestSupport::newRow(engine, "without the trigger on insert")
                << u"insert trigger"_s << false;
        TestSupport::newRow(engine, postgres ? "without the search text" : "without the index")
            << u"everything"_s << false;
    }
}

void tst_customersearch::databaseWithoutTheIndexFilters()
{
    QFETCH(Engine, engine);
    QFETCH(QString, part);
    QFETCH(bool, searchText);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(TestSupport::rawExec(setting, otherProgramsCustomers()));
    KUNDORA_TRY(TestSupport::rawExec(setting, droppedIndex(engine, part)));
    // written after the index lost its upkeep: only the columns know it
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { kundenInsert(u"(8, 'Großmann', 'Ute', 'Ulm')"_s),
            u"UPDATE \"Kunden\" SET \"Ort\" = 'Grossen' WHERE \"IDKunde\" = 3"_s }));
    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QCOMPARE(status.customerSearchText, searchText);
    KUNDORA_TRY(QCOMPARE(found(setting, u"GROSS"_s), QList<qint32>({ 1, 3, 8 })));
    KUNDORA_TRY(QCOMPARE(found(setting, u"ulm ute"_s), QList<qint32>({ 8 })));
    KUNDORA_TRY(QCOMPARE(found(setting, u"köln"_s), QList<qint32>()));
    KUNDORA_TRY(QCOMPARE(Connection(setting).isReadOnly(), false));
}

void tst_customersearch::versionSixIsUpgraded()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // The shape version 6 left: on SQLite no search index, on PostgreSQL the search text of
    // schema 3 (lowered, ß kept) and no trigram index.
    QStringList toSix = otherProgramsCustomers() + droppedIndex(engine, u"everything"_s);
    if (engine == Engine::SQLite) {
        toSix << u"PRAGMA user_version = 6"_s;
    } else {
        toSix << u"ALTER TABLE \"Kunden\" ADD COLUMN \"Suchtext\" text GENERATED ALWAYS AS "
                 "(lower(coalesce(\"Nachname\", '') || chr(1) || coalesce(\"Vorname\", '') || "
                 "chr(1) || coalesce(\"Ort\", ''))) STORED"_s
              << u"UPDATE \"KundoraSchema\" SET \"Version\" = 6"_s;
    }
    KUNDORA_TRY(TestSupport::rawExec(setting, toSix));
    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QVERIFY(status.customerSearchText);
    KUNDORA_TRY(QCOMPARE(found(setting, u"gross"_s), QList<qint32>({ 1 })));
    KUNDORA_TRY(QCOMPARE(found(setting, u"ulrike giessen"_s), QList<qint32>({ 2 })));
    QCOMPARE(TestSupport::storedVersion(engine, setting), Schema::Version);
    if (engine == Engine::PostgreSQL) {
        QList<QStringList> left;
        KUNDORA_TRY(left = TestSupport::rawExec(setting,
                        { u"SELECT (SELECT COUNT(*) FROM pg_attribute WHERE attrelid = "
                          "'\"Kunden\"'::regclass AND attname = 'Suchtext' AND NOT attisdropped), "
                          "(SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() "
                          "AND indexname = 'Kunden_SuchtextGefaltet')"_s }));
        // schema 3's column is gone; the test server has pg_trgm
        QCOMPARE(left.value(0), QStringList({ u"0"_s, u"1"_s }));
    }
}

void tst_customersearch::bulkLoadLeavesTheIndexWhole_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("wipe");
    QTest::addColumn<bool>("commit");
    QTest::addColumn<QList<qint32>>("ulrike");
    for (Engine engine : TestSupport::engines()) {
        // customers 1 and 2 are Ulrike, the load adds a third
        TestSupport::newRow(engine, "wiped and refilled") << true << true << QList<qint32>({ 5 });
        TestSupport::newRow(engine, "added to") << false << true << QList<qint32>({ 1, 2, 5 });
        TestSupport::newRow(engine, "given up") << true << false << QList<qint32>({ 1, 2 });
    }
}

// The demo data's load stops the index's upkeep while it writes and brings the index up to
// date before it commits; given up, it leaves index and upkeep as they were.
void tst_customersearch::bulkLoadLeavesTheIndexWhole()
{
    QFETCH(Engine, engine);
    QFETCH(bool, wipe);
    QFETCH(bool, commit);
    QFETCH(QList<qint32>, ulrike);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(TestSupport::rawExec(setting, otherProgramsCustomers()));
    KUNDORA_TRY({
        Connection cn(setting);
        BulkLoad load(cn);
        if (wipe)
            cn.execute(Statement::DeleteCustomers);
        Recordset kunden = Recordset::forAppending(cn, Table::Kunden);
        kunden.addNew();
        kunden.setField(u"Nachname"_s, FieldValue(u"Weiß"_s));
        kunden.setField(u"Vorname"_s, FieldValue(u"Ulrike"_s));
        kunden.update();
        kunden.close();
        if (commit)
            load.commit();
    });
    KUNDORA_TRY(QCOMPARE(found(setting, u"ulrike"_s), ulrike));
    KUNDORA_TRY(
        QCOMPARE(found(setting, u"weiss ulr"_s), commit ? QList<qint32>({ 5 }) : QList<qint32>()));
    // the upkeep is back: what another program writes now is found
    KUNDORA_TRY(TestSupport::rawExec(setting, { kundenInsert(u"(9, 'Neu', 'Ulrike', 'Ulm')"_s) }));
    KUNDORA_TRY(QCOMPARE(found(setting, u"ulrike ulm"_s), QList<qint32>({ 9 })));
    if (engine == Engine::SQLite)
        KUNDORA_TRY(QVERIFY(indexRowsAreCustomers(setting)));
}

// The index is asked for the search's own folding of a word (Qt's, ß as ss) and must find
// every text that folds to it: for every character whose folding the index may be asked
// for, a text of it is found by its folding.
void tst_customersearch::tokenizerFoldsAsTheSearch()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    QStringList values;
    qint32 key = 0;
    QList<qint32> keys;
    QStringList needles;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xd800 && c < 0xe000)
            continue;
        const QString text = QString::fromUcs4(&c, 1);
        const QString folded = text.toCaseFolded();
        // blanks part words, a quote would end the literal, ß is searched as ss
        if (folded.size() != 1 || folded.at(0).unicode() >= 0x250 || folded.at(0).isSpace()
            || folded == u"'"_s || c == 0xdf || c == 0x1e9e)
            continue;
        values << u"(%1, '%2')"_s.arg(++key).arg(text.repeated(3));
        keys << key;
        needles << folded.repeated(3);
    }
    QVERIFY(keys.size() > 500);
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { u"INSERT INTO \"Kunden\" (\"IDKunde\", \"Nachname\") VALUES "_s
            + values.join(u", "_s) }));
    Connection cn(setting);
    CustomerDirectory directory(cn);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QList<qint32> hits;
        KUNDORA_TRY(hits = directory.keys(needles.at(i)));
        QVERIFY2(hits.contains(keys.at(i)),
            qPrintable(u"U+%1"_s.arg(
                uint(QStringView(needles.at(i)).toUcs4().value(0)), 4, 16, QLatin1Char('0'))));
    }
}

QTEST_GUILESS_MAIN(tst_customersearch)
#include "tst_customersearch.moc"
