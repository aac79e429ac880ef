/*
 * Checks AddressStore against fresh databases of each engine: what reaches the Kunden table, what
 * is refused and what happens when two clients meet. The usual path is open, then addNew() or
 * read(), then assign() and save(), after which the table is read over a separate connection, so
 * the store's own copy cannot hide a mistake. assign() and save() return a failure, or nothing on
 * success, while a failed open() surfaces as a KundoraError. Registered connections are counted
 * before and after to see that none is left behind.
 */
#include "TestSupport.h"

#include "addresses/AddressStore.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerStore.h"
#include "data/DateValue.h"
#include "data/Recordset.h"

#include <QSqlDatabase>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;
using Field = AddressStore::Field;
using Kind = AddressStore::Failure::Kind;

// Makes Field known to the meta-type system, through which addColumn and QFETCH pass it.
Q_DECLARE_METATYPE(AddressStore::Field)

namespace {

// The order must be that of Field, because at() uses the enum value as an index. The postcode
// 01234 begins with a zero, so storing it as a number would show up as 1234.
AddressStore::Texts texts(
    const QString &nachname = u"Lindemann"_s, const QString &geburtsdatum = u"01.12.1990"_s)
{
    return { nachname, u"Sabine"_s, u"Bahnhofstraße 7"_s, u"01234"_s, u"Düsseldorf"_s, geburtsdatum,
        u"0211/445566"_s };
}

// Returns a reference, so a test can replace one text in place. Field counts from 0 in the order
// of texts(); Ort is index 4 here and in the list that row() returns.
QString &at(AddressStore::Texts &values, Field field)
{
    return values.at(std::size_t(field));
}

// Key 0 followed by addNew() is the way to a new customer. A refused assign() skips save() through
// the short circuit, and either failure becomes an exception, so a caller needs just one
// KUNDORA_TRY around the call. The key is read after the save, when the row has one.
qint32 storeNew(const ConnectionSetting &setting, const AddressStore::Texts &values)
{
    AddressStore store;
    store.open(0, setting);
    store.addNew();
    if (store.assign(values) || store.save())
        throw KundoraError::program(u"store failed"_s);
    return store.key();
}

// The row as text, for comparing with what was typed.
QStringList row(const ConnectionSetting &setting, qint32 key)
{
    Connection connection(setting);
    QStringList fields;
    Recordset rs = Recordset::byKey(connection, Table::Kunden, key);
    // An unknown key gives an empty list, which no stored row can give.
    if (rs.eof())
        return fields;
    // Column 0, the key, is left out, so index 0 is the surname and index 5 the birth date. NULL
    // is written as a word to keep it apart from an empty text.
    for (int i = 1; i < rs.fieldCount(); ++i) {
        const FieldValue value = rs.field(i);
        fields << (value.isNull() ? u"NULL"_s : value.toText());
    }
    return fields;
}

// Connections of ours still registered with Qt: each open Connection holds one.
int openConnections()
{
    return int(QSqlDatabase::connectionNames().size());
}

} // namespace

// QtTest pairs a test with its rows by name: the slot ending in _data runs first and the test then
// runs once for each row. Rename both together, or the test loses its data.
class tst_addressstore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newCustomerStoresTheSevenTexts_data() { TestSupport::addEngineRows("new"); }
    void newCustomerStoresTheSevenTexts();
    void birthDates_data();
    void birthDates();
    void refusedTexts_data();
    void refusedTexts();
    void retryAfterInputError_data() { TestSupport::addEngineRows("retry"); }
    void retryAfterInputError();
    void editLoadsAndWritesBackUnchanged_data() { TestSupport::addEngineRows("edit"); }
    void editLoadsAndWritesBackUnchanged();
    void nullColumnsLoadEmpty_data() { TestSupport::addEngineRows("nulls"); }
    void nullColumnsLoadEmpty();
    void unknownKey_data() { TestSupport::addEngineRows("unknown"); }
    void unknownKey();
    void changedElsewhereIsNotOverwritten_data();
    void changedElsewhereIsNotOverwritten();
    void twoClientsEachGetTheirOwnKey_data() { TestSupport::addEngineRows("two clients"); }
    void twoClientsEachGetTheirOwnKey();
    void duplicates_data();
    void duplicates();
    void closingDiscardsThePendingRow_data() { TestSupport::addEngineRows("close"); }
    void closingDiscardsThePendingRow();
    void unreachableDatabaseLeavesNothingOpen();
};

void tst_addressstore::newCustomerStoresTheSevenTexts()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Keys continue after deletions, so the key is read, never assumed.
    KUNDORA_TRY(storeNew(setting, texts(u"Vorab"_s)));
    {
        Connection connection(setting);
        connection.execute(Statement::DeleteCustomers);
    }
    // The deleted customer has used up a key, so the new one lies above 1 although it is the only
    // row. A key guessed from the number of rows would be 1 and fail here.
    qint32 key = 0;
    KUNDORA_TRY(key = storeNew(setting, texts()));
    QVERIFY(key > 1);
    QCOMPARE(row(setting, key),
        QStringList({ u"Lindemann"_s, u"Sabine"_s, u"Bahnhofstraße 7"_s, u"01234"_s,
            u"Düsseldorf"_s, u"01.12.1990"_s, u"0211/445566"_s }));
    Connection connection(setting);
    QCOMPARE(connection.value(Statement::CustomerCount).toInt32(), 1);
}

// The stored column carries three outcomes: a date as dd.MM.yyyy, the word NULL for an accepted
// empty box, and an empty string for a refusal.
void tst_addressstore::birthDates_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "two-digit day and month")
            << u"01.12.1990"_s << u"01.12.1990"_s;
        TestSupport::newRow(engine, "one-digit day and month") << u"1.2.1990"_s << u"01.02.1990"_s;
        TestSupport::newRow(engine, "two-digit year") << u"1.2.90"_s << u"01.02.1990"_s;
        TestSupport::newRow(engine, "blanks around") << u" 24.12.1975 "_s << u"24.12.1975"_s;
        // 2000 is divisible by 400 and has a 29 February; 1900, further down, is divisible by 100
        // but not by 400 and has none.
        TestSupport::newRow(engine, "leap day") << u"29.02.2000"_s << u"29.02.2000"_s;
        TestSupport::newRow(engine, "empty box") << QString() << u"NULL"_s;
        TestSupport::newRow(engine, "only blanks") << u"   "_s << u"NULL"_s;
        TestSupport::newRow(engine, "no such day") << u"31.02.1990"_s << QString();
        TestSupport::newRow(engine, "no leap day") << u"29.02.1900"_s << QString();
        TestSupport::newRow(engine, "words") << u"gestern"_s << QString();
        TestSupport::newRow(engine, "American order") << u"12/31/1990"_s << QString();
        TestSupport::newRow(engine, "year out of range") << u"01.01.0012"_s << QString();
        // The upper limit moves with the calendar, so its two sides are computed at run time:
        // today is accepted, tomorrow refused.
        const QDate today = QDate::currentDate();
        TestSupport::newRow(engine, "today")
            << today.toString(u"dd.MM.yyyy"_s) << today.toString(u"dd.MM.yyyy"_s);
        TestSupport::newRow(engine, "tomorrow")
            << today.addDays(1).toString(u"dd.MM.yyyy"_s) << QString();
        TestSupport::newRow(engine, "01.01.9999") << u"01.01.9999"_s << QString();
    }
}

void tst_addressstore::birthDates()
{
    QFETCH(Engine, engine);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    KUNDORA_FRESH_DATABASE(setting, engine);
    AddressStore store;
    KUNDORA_TRY(store.open(0, setting));
    store.addNew();
    const auto failure = store.assign(texts(u"Datum"_s, typed));
    if (stored.isEmpty()) {
        QVERIFY(failure);
        QCOMPARE(failure->kind, Kind::Input);
        QCOMPARE(failure->field, std::optional(Field::Geburtsdatum));
        // A refusal has one of two reasons. Text that reads as a date is repeated in its normal
        // form with the message about the future; other text is repeated without its outer blanks,
        // as in "31.02.1990 ist kein Datum."
        const auto date = DateValue::fromText(typed);
        QCOMPARE(failure->detail,
            date ? date->toText()
                    + u" liegt nach dem heutigen Tag; ein Geburtsdatum kann nicht in der Zukunft liegen."_s
                 : typed.trimmed() + u" ist kein Datum."_s);
        return;
    }
    // The description may be evaluated even when the check passes, so the detail is read only if
    // there is a failure to read it from.
    QVERIFY2(!failure, failure ? qPrintable(failure->detail) : "");
    QVERIFY(!store.save());
    QCOMPARE(row(setting, store.key()).at(5), stored);
}

void tst_addressstore::refusedTexts_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<AddressStore::Field>("field");
    QTest::addColumn<int>("longest");
    // Geburtsdatum is absent because its refusals depend on the date and not on a length;
    // birthDates() covers it.
    const QList<std::pair<Field, int>> limits { { Field::Nachname, 50 }, { Field::Vorname, 50 },
        { Field::Strasse, 100 }, { Field::Plz, 10 }, { Field::Ort, 50 },
        { Field::Telefonnummer, 30 } };
    for (Engine engine : TestSupport::engines()) {
        for (const auto &[field, longest] : limits) {
            // newRow() takes a plain character pointer, so the bytes need a local variable that
            // outlives the call.
            const QByteArray name = AddressStore::columnName(field).toUtf8();
            TestSupport::newRow(engine, name.constData()) << field << longest;
        }
    }
}

void tst_addressstore::refusedTexts()
{
    QFETCH(Engine, engine);
    QFETCH(AddressStore::Field, field);
    QFETCH(int, longest);
    KUNDORA_FRESH_DATABASE(setting, engine);
    AddressStore store;
    KUNDORA_TRY(store.open(0, setting));
    store.addNew();
    AddressStore::Texts values = texts();
    // One character too many, for the postcode 11. The letter ß takes two bytes in UTF-8, so a
    // limit counted in bytes would already refuse the 10 characters that must be accepted further
    // down.
    at(values, field) = QString(longest + 1, u'ß');
    const auto failure = store.assign(values);
    QVERIFY(failure);
    QCOMPARE(failure->kind, Kind::Input);
    QCOMPARE(failure->field, std::optional(field));
    QCOMPARE(failure->detail, u"höchstens %1 Zeichen."_s.arg(longest));
    QCOMPARE(AddressStore::maxLength(field), longest);

    // The longest text the column takes is stored whole.
    at(values, field) = QString(longest, u'ß');
    // The refusal has not used up the pending row: the same store takes the corrected texts
    // without another addNew().
    QVERIFY(!store.assign(values));
    QVERIFY(!store.save());
    QCOMPARE(row(setting, store.key()).at(int(field)), QString(longest, u'ß'));
}

void tst_addressstore::retryAfterInputError()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    AddressStore store;
    KUNDORA_TRY(store.open(0, setting));
    store.addNew();
    QVERIFY(store.assign(texts(u"Erst"_s, u"kein Datum"_s)));
    // The fields assigned before the refused one must not linger into the retry.
    AddressStore::Texts corrected = texts(u"Dann"_s, u"2.3.1961"_s);
    // An emptied first name reveals leftovers. The first attempt carried "Sabine", so if anything
    // of it survived, the expected "|Dann||Bahnhofstraße 7" would have a name between the two
    // bars.
    at(corrected, Field::Vorname) = QString();
    QVERIFY(!store.assign(corrected));
    QVERIFY(!store.save());
    Connection connection(setting);
    QCOMPARE(TestSupport::snapshot(connection, Table::Kunden),
        QStringList({ QString::number(store.key())
            + u"|Dann||Bahnhofstraße 7|01234|Düsseldorf|02.03.1961|0211/445566"_s }));
}

void tst_addressstore::editLoadsAndWritesBackUnchanged()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    qint32 key = 0;
    // The neighbour is stored first, which leaves the edited customer as the last row of the
    // snapshot; the change to expected.last() relies on that.
    KUNDORA_TRY(storeNew(setting, texts(u"Nachbar"_s)));
    KUNDORA_TRY(key = storeNew(setting, texts()));
    QStringList before;
    {
        Connection connection(setting);
        before = TestSupport::snapshot(connection, Table::Kunden);
    }

    AddressStore store;
    KUNDORA_TRY(store.open(key, setting));
    QVERIFY(store.hasRow());
    QVERIFY(!store.isNew());
    const AddressStore::Texts loaded = store.read();
    QCOMPARE(loaded, texts());
    // Saving exactly what was read must count as a success although no value differs, and must not
    // be mistaken for a row changed elsewhere.
    QVERIFY(!store.assign(loaded));
    QVERIFY(!store.save());
    QCOMPARE(store.key(), key);
    Connection connection(setting);
    QCOMPARE(TestSupport::snapshot(connection, Table::Kunden), before);

    // A change reaches that row and no other.
    AddressStore again;
    KUNDORA_TRY(again.open(key, setting));
    AddressStore::Texts changed = again.read();
    at(changed, Field::Ort) = u"Köln"_s;
    QVERIFY(!again.assign(changed));
    QVERIFY(!again.save());
    QCOMPARE(row(setting, key).at(4), u"Köln"_s);
    // Both rows hold "Düsseldorf", but only the last is altered in the expectation, so an update
    // that also reached the neighbour would fail the comparison.
    QStringList expected = before;
    expected.last().replace(u"Düsseldorf"_s, u"Köln"_s);
    QCOMPARE(TestSupport::snapshot(connection, Table::Kunden), expected);
}

void tst_addressstore::nullColumnsLoadEmpty()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    qint32 key = 0;
    // Goes round AddressStore, which would write empty texts. Only the surname is set here, so the
    // other columns stay NULL.
    KUNDORA_TRY({
        Connection connection(setting);
        Recordset rs(connection, Table::Kunden);
        rs.addNew();
        rs.setField(u"Nachname"_s, u"Nur Name"_s);
        rs.update();
        key = rs.field(u"IDKunde"_s).toInt32();
    });
    AddressStore store;
    KUNDORA_TRY(store.open(key, setting));
    // QString compares null and empty as equal, so default texts match whichever of the two read()
    // gives for a NULL column.
    AddressStore::Texts expected;
    at(expected, Field::Nachname) = u"Nur Name"_s;
    QCOMPARE(store.read(), expected);
    // Written back, empty boxes give empty texts and no date.
    QVERIFY(!store.assign(expected));
    QVERIFY(!store.save());
    QCOMPARE(row(setting, key),
        QStringList(
            { u"Nur Name"_s, QString(), QString(), QString(), QString(), u"NULL"_s, QString() }));
}

void tst_addressstore::unknownKey()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(storeNew(setting, texts()));
    AddressStore store;
    // A key without a row is not an error of open(): the store is open afterwards, and only
    // hasRow() tells that there is nothing to edit.
    KUNDORA_TRY(store.open(999, setting));
    QVERIFY(!store.hasRow());
    store.close();
    QVERIFY(!store.isOpen());
    QCOMPARE(AddressStore::notFoundMessage(999),
        u"Den Kunden mit der ID 999 gibt es nicht; vielleicht wurde er inzwischen gelöscht."_s);
}

void tst_addressstore::changedElsewhereIsNotOverwritten_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("deleted");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "changed") << false;
        TestSupport::newRow(engine, "deleted") << true;
    }
}

void tst_addressstore::changedElsewhereIsNotOverwritten()
{
    QFETCH(Engine, engine);
    QFETCH(bool, deleted);
    KUNDORA_FRESH_DATABASE(setting, engine);
    qint32 key = 0;
    KUNDORA_TRY(key = storeNew(setting, texts()));
    AddressStore mine;
    KUNDORA_TRY(mine.open(key, setting));
    AddressStore::Texts edited = mine.read();
    // The other client changes the phone number, this one the first name. Different columns still
    // make a conflict, since the row is protected as a whole and the changes are not merged.
    at(edited, Field::Vorname) = u"Mine"_s;

    KUNDORA_TRY({
        Connection other(setting);
        if (deleted) {
            CustomerStore customers(other);
            QCOMPARE(customers.remove(key).outcome, CustomerStore::Removal::Deleted);
        } else {
            Recordset rs = Recordset::byKey(other, Table::Kunden, key);
            rs.setField(u"Telefonnummer"_s, u"0211/999"_s);
            rs.update();
        }
    });
    // After a deletion this list is empty, so the comparisons below also prove that the refused
    // save did not bring the customer back.
    const QStringList theirs = row(setting, key);

    // The texts themselves are valid, so assign() accepts them; the conflict comes to light only
    // in save().
    QVERIFY(!mine.assign(edited));
    const auto failure = mine.save();
    QVERIFY(failure);
    QCOMPARE(failure->kind, Kind::ChangedElsewhere);
    QCOMPARE(failure->detail,
        u"Der Datensatz wurde inzwischen an anderer Stelle geändert oder gelöscht."_s);
    // The store stays open after the conflict, which leaves the decision to close it with the
    // caller.
    QVERIFY(mine.isOpen());
    QCOMPARE(row(setting, key), theirs);
    // A retry does not force it through either.
    QVERIFY(mine.save());
    QCOMPARE(row(setting, key), theirs);
}

void tst_addressstore::twoClientsEachGetTheirOwnKey()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    AddressStore first;
    AddressStore second;
    KUNDORA_TRY({
        first.open(0, setting);
        second.open(0, setting);
        first.addNew();
        second.addNew();
        QVERIFY(!first.assign(texts(u"Erster"_s)));
        QVERIFY(!second.assign(texts(u"Zweiter"_s)));
        // The second stores right after the first, before the first asks for its key.
        QVERIFY(!first.save());
        QVERIFY(!second.save());
    });
    // Both rows were pending at once. A key taken as the highest in the table would give the first
    // store the second one's key, so the surname under each key is checked as well.
    QVERIFY(first.key() != second.key());
    QCOMPARE(row(setting, first.key()).at(0), u"Erster"_s);
    QCOMPARE(row(setting, second.key()).at(0), u"Zweiter"_s);
    // Saved in the other order, too.
    AddressStore third;
    AddressStore fourth;
    KUNDORA_TRY({
        third.open(0, setting);
        fourth.open(0, setting);
        third.addNew();
        fourth.addNew();
        QVERIFY(!third.assign(texts(u"Dritter"_s)));
        QVERIFY(!fourth.assign(texts(u"Vierter"_s)));
        QVERIFY(!fourth.save());
        QVERIFY(!third.save());
    });
    QCOMPARE(row(setting, third.key()).at(0), u"Dritter"_s);
    QCOMPARE(row(setting, fourth.key()).at(0), u"Vierter"_s);
}

void tst_addressstore::duplicates_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("nachname");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("plz");
    QTest::addColumn<bool>("match");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "same") << u"Öztürk"_s << u"Ayşe"_s << u"01234"_s << true;
        // The case differs in letters outside ASCII too (Ö and ö, ş and Ş). Folding that handles
        // ASCII alone, as SQLite's built-in lower() does, would miss this match.
        TestSupport::newRow(engine, "case and blanks")
            << u"  öZTÜRK "_s << u"AYŞE"_s << u" 01234"_s << true;
        TestSupport::newRow(engine, "other first name")
            << u"Öztürk"_s << u"Ayla"_s << u"01234"_s << false;
        TestSupport::newRow(engine, "other postcode")
            << u"Öztürk"_s << u"Ayşe"_s << u"01235"_s << false;
        TestSupport::newRow(engine, "part of the name")
            << u"Öztür"_s << u"Ayşe"_s << u"01234"_s << false;
        // In an SQL LIKE pattern "%" fits every surname and "_yşe" fits "Ayşe", so a search by
        // pattern would report a duplicate here.
        TestSupport::newRow(engine, "wildcards are plain text")
            << u"%"_s << u"_yşe"_s << u"01234"_s << false;
        TestSupport::newRow(engine, "empty first name, both")
            << u"Öztürk"_s << QString() << u"01234"_s << true;
    }
}

void tst_addressstore::duplicates()
{
    QFETCH(Engine, engine);
    QFETCH(QString, nachname);
    QFETCH(QString, vorname);
    QFETCH(QString, plz);
    QFETCH(bool, match);
    KUNDORA_FRESH_DATABASE(setting, engine);
    AddressStore::Texts stored = texts(u"Öztürk"_s);
    // The stored first name is empty only in the row that types an empty one, where two empty
    // names must match. In the other rows it is "Ayşe", whatever is typed.
    at(stored, Field::Vorname) = vorname.isEmpty() ? QString() : u"Ayşe"_s;
    qint32 key = 0;
    // This customer shares the postcode but not the surname, and comes first in the table; the key
    // check below shows that the search did not stop at it.
    KUNDORA_TRY(storeNew(setting, texts(u"Anderer"_s)));
    KUNDORA_TRY(key = storeNew(setting, stored));

    AddressStore::Texts typed = texts(nachname);
    at(typed, Field::Vorname) = vorname;
    at(typed, Field::Plz) = plz;
    AddressStore store;
    KUNDORA_TRY(store.open(0, setting));
    store.addNew();
    std::optional<CustomerRow> found;
    KUNDORA_TRY(found = store.findDuplicate(typed));
    QCOMPARE(found.has_value(), match);
    if (match) {
        QCOMPARE(found->id, key);
        QCOMPARE(found->strasse, u"Bahnhofstraße 7"_s);
        QCOMPARE(found->ort, u"Düsseldorf"_s);
    }

    // The customer being edited is no duplicate of itself.
    AddressStore editing;
    // The matching rows find this very customer from a store for a new one, so an empty result
    // here means that the store leaves out the key it has open.
    KUNDORA_TRY(editing.open(key, setting));
    KUNDORA_TRY(found = editing.findDuplicate(typed));
    QVERIFY(!found);
}

void tst_addressstore::closingDiscardsThePendingRow()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const int before = openConnections();
    {
        AddressStore store;
        KUNDORA_TRY(store.open(0, setting));
        // An open store holds exactly one connection, and close() gives it back at once rather
        // than at destruction.
        QCOMPARE(openConnections(), before + 1);
        store.addNew();
        QVERIFY(!store.assign(texts()));
        store.close();
        QCOMPARE(openConnections(), before);
        // Closing twice must be accepted, and the destructor then meets a store that is already
        // closed.
        store.close();
    }
    Connection connection(setting);
    QCOMPARE(connection.value(Statement::CustomerCount).toInt32(), 0);
}

void tst_addressstore::unreachableDatabaseLeavesNothingOpen()
{
    ConnectionSetting setting;
    // PostgreSQL's client takes a host that begins with a slash as a directory of sockets. This
    // one does not exist, so the attempt fails without a server or a network.
    setting.host = u"/nonexistent-socket-dir"_s;
    setting.port = 1;
    const int before = openConnections();
    AddressStore store;
    KUNDORA_EXPECT_ERROR(store.open(0, setting), KundoraError::DataAccess);
    QVERIFY(!store.isOpen());
    QCOMPARE(openConnections(), before);
}

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_addressstore)

#include "tst_addressstore.moc"
