#include "TestSupport.h"

#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/CustomerListSql.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"
#include "data/SchemaStep.h"
#include "data/SortKeyProgress.h"
#include "data/SqliteFunctions.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// The customers whose stored key is not the key of their surname, a missing key included.
QStringList wrongKeys(const ConnectionSetting &setting)
{
    Connection connection(setting);
    QSqlQuery query = connection.prepare(u"SELECT coalesce(\"Nachname\", 'NULL') FROM \"Kunden\" "
                                         "WHERE \"NachnameSortierung\" IS NOT "
                                         "kundora_sortkey(\"Nachname\") ORDER BY \"IDKunde\""_s);
    connection.exec(query);
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

QStringList surnamesInListOrder(const ConnectionSetting &setting)
{
    Connection connection(setting);
    QStringList names;
    for (const CustomerRow &row : CustomerDirectory(connection)
                                      .firstPage(CustomerSort::Nachname, Qt::AscendingOrder, 100)
                                      .rows)
        names << row.nachname;
    return names;
}

QString notedFolding(const ConnectionSetting &setting)
{
    const QList<QStringList> rows = TestSupport::rawExec(setting,
        { u"SELECT \"Wert\" FROM \"KundoraSchema\" WHERE \"Name\" = 'Sortierschlüssel'"_s });
    return rows.isEmpty() ? QString() : rows.constFirst().value(0);
}

void addCustomers(const ConnectionSetting &setting, const QStringList &surnames)
{
    Connection connection(setting);
    for (const QString &surname : surnames) {
        Recordset rs(connection, Table::Kunden);
        rs.addNew();
        rs.setField(u"Nachname"_s, surname);
        rs.update();
    }
}

// Keys no folding builds, which would put every surname in the place of the first: the list
// shows them only when it sorts by the stored keys.
void spoilKeys(const ConnectionSetting &setting)
{
    TestSupport::rawExec(setting, { u"UPDATE \"Kunden\" SET \"NachnameSortierung\" = x'00'"_s });
}

// The customers whose text has no key.
QList<qint32> missingKeys(const ConnectionSetting &setting, const QString &column)
{
    QList<qint32> keys;
    for (const QStringList &row : TestSupport::rawExec(setting,
             { u"SELECT \"IDKunde\" FROM \"Kunden\" WHERE \"%1Sortierung\" IS NULL AND \"%1\" "
               "IS NOT NULL ORDER BY \"IDKunde\""_s.arg(column) }))
        keys << row.value(0).toInt();
    return keys;
}

// How many customers have a stored key that is not the one of its text.
int wrongSortKeys(const ConnectionSetting &setting)
{
    QStringList wrong;
    for (const QString &column : CustomerListSql::sortKeyColumns())
        wrong << u"\"%1Sortierung\" IS NOT kundora_sortkey(\"%1\")"_s.arg(column);
    Connection connection(setting);
    QSqlQuery query
        = connection.prepare(u"SELECT COUNT(*) FROM \"Kunden\" WHERE "_s + wrong.join(u" OR "_s));
    connection.exec(query);
    return query.next() ? query.value(0).toInt() : -1;
}

QStringList listIndexes(const ConnectionSetting &setting)
{
    QStringList names;
    for (const QStringList &row : TestSupport::rawExec(setting,
             { u"SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'Kunden' "
               "AND name NOT LIKE 'sqlite%' ORDER BY name"_s }))
        names << row.value(0);
    return names;
}

const QStringList Surnames { u"Weiß"_s, u"adler"_s, u"Özdemir"_s, u"Becker"_s };
const QStringList SurnamesInOrder { u"adler"_s, u"Becker"_s, u"Weiß"_s, u"Özdemir"_s };

// More than two parts of the step's filling, the last one short.
constexpr qint32 Keyless = 2 * SchemaStep::SortKeyPart + 4'321;

} // namespace

// SQLite keeps the sort key of each surname in Kunden (PostgreSQL sorts by the column itself).
class tst_customersortkey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ConnectionLimits::setCurrent(TestSupport::shortLimits()); }
    void programsWritesKeepTheirKeys_data();
    void programsWritesKeepTheirKeys();
    void keysOfAnotherFoldingAreBuiltAnew_data();
    void keysOfAnotherFoldingAreBuiltAnew();
    void keysOfAnotherFoldingAreNotUsedWhileTheFileIsLocked();
    void keylessSurnamesAreGivenKeysInParts_data();
    void keylessSurnamesAreGivenKeysInParts();
    void otherProgramsChangesEmptyTheKey_data();
    void otherProgramsChangesEmptyTheKey();
    void interruptedFillGoesOnAtTheNextStart();
    void fileOfSchemaSixGainsEveryKey();
    void fillKeepsTheJournalSmall();
    void indexBuildLeavesTheConnectionSortingAlone_data();
    void indexBuildLeavesTheConnectionSortingAlone();
};

void tst_customersortkey::programsWritesKeepTheirKeys_data()
{
    QTest::addColumn<QStringList>("surnames"); // as added, then as changed one after the other

    QTest::newRow("added") << QStringList { u"Becker"_s };
    QTest::newRow("changed") << QStringList { u"Becker"_s, u"Özdemir"_s };
    QTest::newRow("changed twice") << QStringList { u"Becker"_s, u"adler"_s, u"Weiß"_s };
    QTest::newRow("emptied and given again") << QStringList { u"Becker"_s, QString(), u"Zander"_s };
}

// Without its key a surname would still be listed in its place, but by the slow path: the
// list sorts by the stored keys only while none is missing.
void tst_customersortkey::programsWritesKeepTheirKeys()
{
    QFETCH(QStringList, surnames);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY({
        Connection cn(setting);
        Recordset added(cn, Table::Kunden);
        added.addNew();
        added.setField(u"Nachname"_s, surnames.constFirst());
        added.update();
        const qint32 key = added.field(u"IDKunde"_s).toInt32();
        for (qsizetype i = 1; i < surnames.size(); ++i) {
            Recordset rs = Recordset::byKey(cn, Table::Kunden, key);
            rs.setField(u"Nachname"_s, surnames.at(i));
            rs.update();
        }
    });
    QStringList wrong;
    KUNDORA_TRY(wrong = wrongKeys(setting));
    QCOMPARE(wrong, QStringList());
}

void tst_customersortkey::keysOfAnotherFoldingAreBuiltAnew_data()
{
    QTest::addColumn<QStringList>("noting"); // what is done to the note before the next start
    QTest::addColumn<bool>("builtAnew");

    QTest::newRow("another folding")
        << QStringList { u"UPDATE \"KundoraSchema\" SET \"Wert\" = '0/Unicode 1'"_s } << true;
    QTest::newRow("a file of an earlier program, without the note")
        << QStringList { u"DROP TABLE \"KundoraSchema\""_s } << true;
    QTest::newRow("this program's folding") << QStringList {} << false;
}

void tst_customersortkey::keysOfAnotherFoldingAreBuiltAnew()
{
    QFETCH(QStringList, noting);
    QFETCH(bool, builtAnew);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(addCustomers(setting, Surnames));
    QCOMPARE(notedFolding(setting), SqliteFunctions::sortKeyFolding());
    KUNDORA_TRY(spoilKeys(setting));
    KUNDORA_TRY(TestSupport::rawExec(setting, noting));

    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QVERIFY(status.customerSortKey);
    QCOMPARE(notedFolding(setting), SqliteFunctions::sortKeyFolding());
    QStringList wrong;
    KUNDORA_TRY(wrong = wrongKeys(setting));
    QCOMPARE(wrong, builtAnew ? QStringList() : Surnames);
    if (builtAnew) {
        QStringList order;
        KUNDORA_TRY(order = surnamesInListOrder(setting));
        QCOMPARE(order, SurnamesInOrder);
    }
}

// Keys that cannot be built anew are not used: the list sorts by the surnames themselves.
void tst_customersortkey::keysOfAnotherFoldingAreNotUsedWhileTheFileIsLocked()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(addCustomers(setting, Surnames));
    KUNDORA_TRY(spoilKeys(setting));
    KUNDORA_TRY(TestSupport::rawExec(
        setting, { u"UPDATE \"KundoraSchema\" SET \"Wert\" = '0/Unicode 1'"_s }));

    DatabaseStatus status;
    {
        const TestSupport::WriterHoldingLock writer(setting);
        KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    }
    QVERIFY(!status.customerSortKey);
    QStringList order;
    KUNDORA_TRY(order = surnamesInListOrder(setting));
    QCOMPARE(order, SurnamesInOrder);

    // the next start with the file free builds them
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QVERIFY(status.customerSortKey);
    QStringList wrong;
    KUNDORA_TRY(wrong = wrongKeys(setting));
    QCOMPARE(wrong, QStringList());
}

void tst_customersortkey::keylessSurnamesAreGivenKeysInParts_data()
{
    QTest::addColumn<int>("stopBefore"); // the part whose write fails, as a kill would stop it
    QTest::addColumn<QList<qint32>>("progress"); // what the step told, up to its end

    const qint32 part = SchemaStep::SortKeyPart;
    QTest::newRow("not stopped") << 0 << QList<qint32> { 0, part, 2 * part, Keyless, -1 };
    QTest::newRow("stopped before the first part") << 1 << QList<qint32> { 0, -1 };
    QTest::newRow("stopped after one part") << 2 << QList<qint32> { 0, part, -1 };
    QTest::newRow("stopped before the last part") << 3 << QList<qint32> { 0, part, 2 * part, -1 };
}

// Surnames another program wrote (here by plain SQL, as any SQLite tool would) get their keys
// in parts that each commit: a step stopped in the middle keeps the parts it finished, the
// list meanwhile sorts by the surnames themselves, and the next start gives the rest theirs.
void tst_customersortkey::keylessSurnamesAreGivenKeysInParts()
{
    QFETCH(int, stopBefore);
    QFETCH(QList<qint32>, progress);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(addCustomers(setting, Surnames));
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
          "INSERT INTO \"Kunden\" (\"Nachname\") SELECT 'Keyless ' || (i % 977) FROM n"_s.arg(
              Keyless) }));
    const auto keyless = [&setting] {
        return TestSupport::rawExec(
            setting, { u"SELECT COUNT(*) FROM \"Kunden\" WHERE \"NachnameSortierung\" IS NULL"_s })
            .value(0)
            .value(0)
            .toInt();
    };
    QCOMPARE(keyless(), Keyless);

    QList<qint32> told;
    SortKeyProgress::setObserver([&told](qint32 done, qint32 total) {
        told << done;
        QCOMPARE(total, Keyless);
    });
    int parts = 0;
    SchemaStep::setWriteHook([&parts, stopBefore](const QString &statement) {
        if (statement.startsWith(u"UPDATE"_s) && ++parts == stopBefore)
            throw KundoraError::dataAccess(u"stopped"_s);
    });
    const auto unhook = qScopeGuard([] {
        SchemaStep::setWriteHook({});
        SortKeyProgress::setObserver({});
    });
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    QCOMPARE(told, progress);
    QVERIFY(!SortKeyProgress::running());
    const qint32 given = stopBefore == 0 ? Keyless : (stopBefore - 1) * SchemaStep::SortKeyPart;
    QCOMPARE(keyless(), Keyless - given);
    if (stopBefore != 0) {
        QStringList order;
        KUNDORA_TRY(order = surnamesInListOrder(setting));
        const QStringList expected { u"adler"_s, u"Becker"_s, u"Keyless 0"_s, u"Keyless 0"_s };
        QCOMPARE(order.mid(0, 4), expected);
    }

    // the next start has the rest to do, and says so
    SchemaStep::setWriteHook({});
    qint32 rest = 0;
    SortKeyProgress::setObserver([&rest](qint32 done, qint32 total) {
        if (done == 0)
            rest = total;
    });
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    QCOMPARE(rest, Keyless - given);
    QCOMPARE(keyless(), 0);
    QStringList wrong;
    KUNDORA_TRY(wrong = wrongKeys(setting));
    QCOMPARE(wrong, QStringList());
}

void tst_customersortkey::otherProgramsChangesEmptyTheKey_data()
{
    QTest::addColumn<QString>("column");
    for (const QString &column : CustomerListSql::sortKeyColumns())
        QTest::newRow(column.toUtf8().constData()) << column;
}

// A plain SQLite program changes one text: its key goes empty, so it is never used stale, the
// list keeps its order meanwhile, and the next start gives it its key.
void tst_customersortkey::otherProgramsChangesEmptyTheKey()
{
    QFETCH(QString, column);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(addCustomers(setting, Surnames));
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { u"UPDATE \"Kunden\" SET \"%1\" = 'Anders' WHERE \"IDKunde\" = 2"_s.arg(column) }));
    QCOMPARE(missingKeys(setting, column), QList<qint32> { 2 });
    for (const QString &other : CustomerListSql::sortKeyColumns()) {
        if (other != column)
            QCOMPARE(missingKeys(setting, other), QList<qint32>());
    }
    QStringList order;
    KUNDORA_TRY(order = surnamesInListOrder(setting));
    QCOMPARE(order.size(), Surnames.size());

    KUNDORA_TRY(Connection::prepareDatabase(setting));
    QCOMPARE(missingKeys(setting, column), QList<qint32>());
    QCOMPARE(wrongSortKeys(setting), 0);
}

// Texts of other columns than the surname, written by plain SQL, get their keys in the same
// parts: one stopped after its first part keeps that part's keys in key order.
void tst_customersortkey::interruptedFillGoesOnAtTheNextStart()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    const int rows = SchemaStep::SortKeyPart + 5;
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
          "INSERT INTO \"Kunden\" (\"Ort\", \"Telefonnummer\") SELECT 'Ort ' || i, i FROM n"_s.arg(
              rows) }));
    QCOMPARE(missingKeys(setting, u"Ort"_s).size(), rows);
    int parts = 0;
    SchemaStep::setWriteHook([&parts](const QString &statement) {
        if (statement.startsWith(u"UPDATE"_s) && ++parts == 2)
            throw KundoraError::dataAccess(u"stopped"_s);
    });
    const auto unhook = qScopeGuard([] { SchemaStep::setWriteHook({}); });
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    const QList<qint32> left = missingKeys(setting, u"Ort"_s);
    QCOMPARE(left.size(), 5);
    QCOMPARE(left.constFirst(), SchemaStep::SortKeyPart + 1);
    QCOMPARE(missingKeys(setting, u"Telefonnummer"_s), left);

    SchemaStep::setWriteHook({});
    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QVERIFY(status.customerSortKey);
    QCOMPARE(missingKeys(setting, u"Ort"_s), QList<qint32>());
    QCOMPARE(wrongSortKeys(setting), 0);
    QCOMPARE(listIndexes(setting).size(), CustomerListSql::sortIndexNames().size());
}

// The shape schema 6 left: the surname's key alone, with its index of key and surname.
void tst_customersortkey::fileOfSchemaSixGainsEveryKey()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(addCustomers(setting, Surnames));
    QStringList toSix;
    for (const QString &name : listIndexes(setting))
        toSix << u"DROP INDEX \"%1\""_s.arg(name);
    for (const QString &column : CustomerListSql::sortKeyColumns()) {
        if (column == u"Nachname")
            continue;
        toSix << u"DROP TRIGGER \"Kunden_%1Sortierung_veraltet\""_s.arg(column)
              << u"ALTER TABLE \"Kunden\" DROP COLUMN \"%1Sortierung\""_s.arg(column);
    }
    toSix << u"CREATE INDEX \"Kunden_NachnameSortierung\" ON \"Kunden\" "
             "(\"NachnameSortierung\", \"IDKunde\")"_s
          << u"PRAGMA user_version = 6"_s;
    KUNDORA_TRY(TestSupport::rawExec(setting, toSix));
    QCOMPARE(listIndexes(setting), QStringList { u"Kunden_NachnameSortierung"_s });

    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    QVERIFY(status.customerSortKey);
    QStringList expected = CustomerListSql::sortIndexNames();
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listIndexes(setting), expected);
    QCOMPARE(wrongSortKeys(setting), 0);
    QStringList order;
    KUNDORA_TRY(order = surnamesInListOrder(setting));
    QCOMPARE(order, SurnamesInOrder);
}

// Customers another program stored in a file Kundora made, whose list indexes are there: the
// fill writes only the parts' own pages and the indexes come one at a time, so the write-ahead
// journal stays small (kept up, the indexes grew it to 120 MB here, and to gigabytes with a
// million customers), and every key is right afterwards.
void tst_customersortkey::fillKeepsTheJournalSmall()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    constexpr int Rows = 50'000;
    constexpr qint64 Bound = 24 * 1024 * 1024;
    QCOMPARE(listIndexes(setting).size(), CustomerListSql::sortIndexNames().size());
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
          "INSERT INTO \"Kunden\" (\"Nachname\", \"Vorname\", \"Ort\", \"Straße\") "
          "SELECT 'Name ' || ((i * 7919) % 50021), 'Vor ' || ((i * 104729) % 9973), "
          "'Ort ' || ((i * 31) % 4099), 'Weg ' || i FROM n"_s.arg(Rows) }));
    const QString journal = setting.sqlitePath() + u"-wal"_s;
    qint64 largest = 0;
    SortKeyProgress::setObserver([&journal, &largest](qint32, qint32) {
        largest = std::max(largest, QFileInfo(journal).size());
    });
    const auto unhook = qScopeGuard([] { SortKeyProgress::setObserver({}); });
    DatabaseStatus status;
    KUNDORA_TRY(status = Connection::prepareDatabase(setting));
    largest = std::max(largest, QFileInfo(journal).size());
    QVERIFY2(largest < Bound, QByteArray::number(largest));
    QVERIFY(status.customerSortKey);
    QCOMPARE(wrongSortKeys(setting), 0);
    QCOMPARE(listIndexes(setting).size(), CustomerListSql::sortIndexNames().size());
}

QTEST_GUILESS_MAIN(tst_customersortkey)
void tst_customersortkey::indexBuildLeavesTheConnectionSortingAlone_data()
{
    QTest::addColumn<bool>("indexFails");
    QTest::newRow("indexes made") << false;
    QTest::newRow("an index fails") << true;
}

// The list's indexes are sorted with helper threads; the connection handed on for work has
// none again, also when making an index failed.
void tst_customersortkey::indexBuildLeavesTheConnectionSortingAlone()
{
    QFETCH(bool, indexFails);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
          "INSERT INTO \"Kunden\" (\"Nachname\") SELECT 'Keyless ' || (i % 977) FROM n"_s.arg(
              SchemaStep::SortKeyPart) }));
    SchemaStep::setWriteHook([indexFails](const QString &statement) {
        if (indexFails && statement.startsWith(u"CREATE INDEX"_s))
            throw KundoraError::dataAccess(u"stopped"_s);
    });
    const auto unhook = qScopeGuard([] { SchemaStep::setWriteHook({}); });
    DatabaseStatus status;
    std::unique_ptr<Connection> connection;
    KUNDORA_TRY(connection = Connection::prepareAndOpen(setting, status));
    QCOMPARE(
        listIndexes(setting).size(), indexFails ? 0 : CustomerListSql::sortIndexNames().size());
    QSqlQuery threads = connection->prepare(u"PRAGMA threads"_s);
    KUNDORA_TRY(connection->exec(threads));
    QVERIFY(threads.next());
    QCOMPARE(threads.value(0).toInt(), 0);
}

#include "tst_customersortkey.moc"
