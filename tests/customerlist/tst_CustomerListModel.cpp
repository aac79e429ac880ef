/*
 * Runs CustomerListModel on databases filled with known customers and checks its order, filter,
 * paging, displayed values and behaviour when reading fails. Data functions combine an engine with
 * inputs and expected results; the test functions then make a database, store a fixture, load the
 * model and compare what it shows. Expected results are literal lists or, for the order, a sort of
 * the same rows in memory. Later tests hand the model a first page read ahead and deliver the
 * total afterwards, or let a count or a reading of keys be given up while it is still waiting.
 */
#include "CustomerFixture.h"
#include "TestSupport.h"

#include "customerlist/CustomerListCount.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListKeys.h"
#include "customerlist/CustomerListModel.h"
#include "data/Connection.h"
#include "data/DatabaseTask.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// Has to be called before other columns are added: TestSupport::newRow takes the engine, and the
// values streamed after it belong to the columns that follow.
void engineColumn()
{
    QTest::addColumn<Engine>("engine");
}

// Gives an empty string both for a customer without a surname and for a cell that could not be
// read. Tests that must tell the two apart ask data() for isValid() instead.
QString nameAt(const CustomerListModel &model, int row)
{
    return model.data(model.index(row, CustomerListModel::Name)).toString();
}

// Goes through all rows, so it makes the model read each page of the list. A customer without a
// surname appears as an empty entry and is not skipped.
QStringList names(const CustomerListModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(nameAt(model, row));
    return result;
}

// The leading 0 is the id. The database gives out the real key on writing, so a test that needs it
// asks the model or reads the table again.
CustomerRow fullCustomer(const QString &nachname, const QString &vorname, const QString &strasse,
    const QString &plz, const QString &ort, DateValue geburtsdatum, const QString &telefon)
{
    return CustomerRow { 0, nachname, vorname, strasse, plz, ort, geburtsdatum, telefon };
}

// Each column puts these four in a different order, so a sort by the wrong column shows.
QList<CustomerRow> sortFixture()
{
    // The keys follow this order in a new table: Becker 1, Adler 2, Dietz 3, Cramer 4. Within a
    // column no value occurs twice, so the expected order never depends on how ties are broken.
    return {
        fullCustomer(QStringLiteral("Becker"), QStringLiteral("Dora"), QStringLiteral("Am Markt 3"),
            QStringLiteral("20095"), QStringLiteral("Hamburg"), DateValue::fromYmd(1985, 3, 12),
            QStringLiteral("030 1")),
        fullCustomer(QStringLiteral("Adler"), QStringLiteral("Clara"),
            QStringLiteral("Drosselweg 5"), QStringLiteral("30159"), QStringLiteral("Hannover"),
            DateValue::fromYmd(1960, 11, 30), QStringLiteral("040 2")),
        fullCustomer(QStringLiteral("Dietz"), QStringLiteral("Anna"),
            QStringLiteral("Birkenallee 9"), QStringLiteral("10115"), QStringLiteral("Berlin"),
            DateValue::fromYmd(1999, 1, 1), QStringLiteral("0511 3")),
        fullCustomer(QStringLiteral("Cramer"), QStringLiteral("Berta"),
            QStringLiteral("Chausseestraße 1"), QStringLiteral("01067"), QStringLiteral("Zwickau"),
            DateValue::fromYmd(1972, 7, 4), QStringLiteral("089 4")),
    };
}

// The position in this list decides the key, and the number filters rely on it. A customer put in
// before Lehmann would shift key 12 to somebody else, so new ones belong at the end, and
// filter_data's list of everyone has to grow with them.
QList<CustomerRow> filterFixture()
{
    // The street contains "Müll", so if streets were searched Weber would turn up next to Müller
    // and Schulz for that filter.
    CustomerRow weber = customer(QStringLiteral("Weber"), QStringLiteral("Emma"));
    weber.strasse = QStringLiteral("Müllerweg 2"); // streets are not searched
    return {
        customer(QStringLiteral("Müller"), QStringLiteral("Jörg"), QStringLiteral("Köln")),
        customer(QStringLiteral("Mueller"), QStringLiteral("Hans")),
        customer(QStringLiteral("Prozent%Mann"), QStringLiteral("Karl")),
        customer(QStringLiteral("Unter_Strich"), QStringLiteral("Udo")),
        customer(QStringLiteral("Öztürk"), QStringLiteral("Ayşe"), QStringLiteral("Ulm")),
        customer(QStringLiteral("Schulz"), QStringLiteral("Anna"), QStringLiteral("Müllheim")),
        weber,
        customer(QStringLiteral("Strauß"), QStringLiteral("Grete"), QStringLiteral("Gießen")),
        customer(QStringLiteral("Back\\Slash"), QStringLiteral("Bernd")),
        customer(QStringLiteral("Nullmann"), QString(), QString()),
        customer(QString(), QStringLiteral("Ohnename"), QStringLiteral("Nauen")),
        customer(QStringLiteral("Lehmann"), QString(), QStringLiteral("Essen")),
        customer(QStringLiteral("Großkötter"), QStringLiteral("Ulrike"), QStringLiteral("Bonn")),
        customer(QStringLiteral("Brandt"), QStringLiteral("Ulrike"), QStringLiteral("Hof")),
        customer(QStringLiteral("Haus 3"), QStringLiteral("Otto"), QStringLiteral("Hof")),
    };
}

// Closes every database connection of the process under the model, as a server going away
// would.
// The list's connection lives on the database thread.
void dropAllConnections()
{
    // A QSqlDatabase may be used only in the thread that made it, hence the detour through the
    // database thread. The false keeps database() from opening a connection that is closed at the
    // moment. The connections keep their names and are only closed, so their users notice at the
    // next query.
    DatabaseTask::run([] {
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::database(name, false).close();
    });
}

} // namespace

// Qt Test runs the slots in the order they are declared and calls the slot with the same name plus
// _data first to get the rows. A renamed test therefore needs its data slot renamed too, or its
// QFETCH calls find no data.
class tst_CustomerListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columns();
    void emptyTable_data();
    void emptyTable();
    void sorting_data();
    void sorting();
    void filter_data();
    void filter();
    void pageBoundaries_data();
    void pageBoundaries();
    void equalSortValuesNeverRepeatAcrossPages_data();
    void equalSortValuesNeverRepeatAcrossPages();
    void pageCacheKeepsRecentPages_data();
    void pageCacheKeepsRecentPages();
    void displayedValues_data();
    void displayedValues();
    void sameOrderAsBefore_data();
    void sameOrderAsBefore();
    void unreachableDatabase_data();
    void unreachableDatabase();
    void connectionLostWhileScrolling_data();
    void connectionLostWhileScrolling();
    // Uses the columns and orders of sorting. The expected names do not apply here, because
    // rowOfKey stores two more customers, and it does not fetch them.
    void rowOfKey_data() { sorting_data(); }
    void rowOfKey();
    void readAheadFirstPage_data();
    void readAheadFirstPage();
    void readAheadFileGoneBeforeNextPage();
    void lateCount_data();
    void filterTypedOnDuringCount_data();
    void filterTypedOnDuringCount();
    void lateCount();
    void readAheadOfARefusedDatabase_data();
    void readAheadOfARefusedDatabase();
    void readAheadMakesANewDatabase_data();
    void readAheadMakesANewDatabase();
    void readerOfItsOwnEndsAtOnceWhenNotWanted_data();
    void readerOfItsOwnEndsAtOnceWhenNotWanted();
};

// Needs no database: the headers are there before the first load. The expected texts are in the
// order of the column numbers, so moving a column shows as a wrong header.
void tst_CustomerListModel::columns()
{
    CustomerListModel model;
    // The tester listens to the model's signals and checks indexes, row counts and data after each
    // change. In this mode a contradiction fails the running test. It also reads cells by itself,
    // which matters wherever pages are counted.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList expected { QStringLiteral("Name"), QStringLiteral("Vorname"),
        QStringLiteral("Straße"), QStringLiteral("PLZ"), QStringLiteral("Ort"),
        QStringLiteral("Geburtsdatum"), QStringLiteral("Telefon"), QStringLiteral("Kd.-Nr.") };
    QCOMPARE(model.columnCount(), expected.size());
    for (int column = 0; column < expected.size(); ++column)
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), expected.at(column));
    QCOMPARE(model.rowCount(), 0);
}

void tst_CustomerListModel::emptyTable_data()
{
    engineColumn();
    for (Engine engine : TestSupport::engines())
        TestSupport::newRow(engine, "empty");
}

// An empty table is a successful load, not an error: loaded comes once, loadFailed not at all, and
// both counts are 0.
void tst_CustomerListModel::emptyTable()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The spies have to exist before load(), since the signal is expected to have been sent by the
    // time load() returns; nothing here waits for it.
    QSignalSpy loaded(&model, &CustomerListModel::loaded);
    QSignalSpy failed(&model, &CustomerListModel::loadFailed);
    model.load(setting);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.totalCount(), 0);
    QVERIFY(model.errorText().isEmpty());
    // Without rows index(0, 0) is an invalid index, and data() has to answer it with an invalid
    // value.
    QVERIFY(!model.data(model.index(0, 0)).isValid());
}

void tst_CustomerListModel::sorting_data()
{
    engineColumn();
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("expected");
    // The surnames in the order that the column gives going up. By first name, for example, Anna,
    // Berta, Clara and Dora belong to Dietz, Cramer, Adler and Becker.
    const QList<std::pair<int, QStringList>> ascending {
        { CustomerListModel::Name, { u"Adler"_s, u"Becker"_s, u"Cramer"_s, u"Dietz"_s } },
        { CustomerListModel::Vorname, { u"Dietz"_s, u"Cramer"_s, u"Adler"_s, u"Becker"_s } },
        { CustomerListModel::Strasse, { u"Becker"_s, u"Dietz"_s, u"Cramer"_s, u"Adler"_s } },
        { CustomerListModel::Plz, { u"Cramer"_s, u"Dietz"_s, u"Becker"_s, u"Adler"_s } },
        { CustomerListModel::Ort, { u"Dietz"_s, u"Becker"_s, u"Adler"_s, u"Cramer"_s } },
        { CustomerListModel::Geburtsdatum, { u"Adler"_s, u"Cramer"_s, u"Becker"_s, u"Dietz"_s } },
        { CustomerListModel::Telefon, { u"Becker"_s, u"Adler"_s, u"Dietz"_s, u"Cramer"_s } },
        { CustomerListModel::Kundennummer, { u"Becker"_s, u"Adler"_s, u"Dietz"_s, u"Cramer"_s } },
    };
    // Never loaded; it only supplies the header texts for the row names.
    CustomerListModel names;
    for (Engine engine : TestSupport::engines()) {
        for (const auto &[column, order] : ascending) {
            const QByteArray header = names.headerData(column, Qt::Horizontal).toString().toUtf8();
            // Turning the list round is correct only because the fixture has no equal values in a
            // column. With ties the key would decide as well, and the expected lists would have to
            // allow for it.
            QStringList reversed = order;
            std::reverse(reversed.begin(), reversed.end());
            TestSupport::newRow(engine, (header + " ascending").constData())
                << column << Qt::AscendingOrder << order;
            TestSupport::newRow(engine, (header + " descending").constData())
                << column << Qt::DescendingOrder << reversed;
        }
    }
}

// Checks three things for each column and direction: the order shown, the column and direction
// that the model reports, and the number of resets.
void tst_CustomerListModel::sorting()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, expected);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, sortFixture()));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    // Without a call to sort() the list is ordered by name going up.
    QCOMPARE(names(model), QStringList({ u"Adler"_s, u"Becker"_s, u"Cramer"_s, u"Dietz"_s }));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.sort(column, order);
    QCOMPARE(model.sortColumn(), column);
    QCOMPARE(model.sortOrder(), order);
    QCOMPARE(names(model), expected);
    // Asking for the order already shown must not reset the model, as a reset would cost the view
    // its selection and scroll position. Any other column or direction gives exactly one reset.
    QCOMPARE(
        reset.size(), column == CustomerListModel::Name && order == Qt::AscendingOrder ? 0 : 1);
}

// rowOfKey() is the inverse of customerAt(): the key found in a row must lead back to that row, in
// each order, with and without a filter. Keys that are not in the list must give no row at all.
void tst_CustomerListModel::rowOfKey()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<CustomerRow> fixture = sortFixture();
    // Case and missing values sort the same way in the pages and in the position.
    fixture.append(fullCustomer(u"adler"_s, u"clara"_s, u"am markt 3"_s, QString(), u"hamburg"_s,
        DateValue::fromYmd(1960, 11, 30), u"030 1"_s));
    // Only the surname is set, so this customer has missing values in the other columns. As the
    // sixth one stored it gets key 6.
    CustomerRow empty;
    empty.nachname = u"Leer"_s;
    fixture.append(empty);
    KUNDORA_TRY(addCustomers(setting, fixture));
    CustomerListModel model;
    model.load(setting);
    model.sort(column, order);
    for (const QString &filter : { QString(), u"a"_s }) {
        model.setFilter(filter);
        // The filter "a" drops one customer, Leer. The other five have an "a" in surname, first
        // name or town: Dietz, for example, through the first name Anna. That leaves 5 of 6 rows.
        QCOMPARE(model.rowCount(), filter.isEmpty() ? fixture.size() : fixture.size() - 1);
        QSet<qint32> shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            const qint32 key = model.customerAt(row)->id;
            shown.insert(key);
            QCOMPARE(model.rowOfKey(key), std::optional(row));
        }
        // Runs one past the last key: with six customers key 7 belongs to nobody. Under the filter
        // "a" key 6 has to give no row either, although the customer exists.
        for (qint32 key = 1; key <= fixture.size() + 1; ++key) {
            if (!shown.contains(key))
                QCOMPARE(model.rowOfKey(key), std::optional<int>());
        }
    }
    // An order given from outside is the order the rows are found in.
    model.setFilter(QString());
    // Dietz comes first, then Becker, then the lower-case adler, so the keys 3, 1 and 5 are found
    // in rows 0, 1 and 2. Key 2 exists in the table but was not given, so it has no row.
    const QList<qint32> given { 3, 1, 5 };
    model.showInOrder(given);
    for (qsizetype i = 0; i < given.size(); ++i)
        QCOMPARE(model.rowOfKey(given.at(i)), std::optional(int(i)));
    QCOMPARE(model.rowOfKey(2), std::optional<int>());
    QCOMPARE(model.errorText(), QString());
}

// A filter is split into words at blanks and tabs, and a customer must match each of them. A word
// matches as part of surname, first name or town, or, if it consists of digits, as the key. "12
// essen" finds Lehmann, who has key 12 and lives in Essen; "12 bonn" finds nobody, since the
// customer in Bonn has key 13.
void tst_CustomerListModel::filter_data()
{
    engineColumn();
    // A word has to lie within one field. "rjö" would fit if Müller and Jörg were simply joined,
    // and "nness" would fit Lehmann and Essen if the missing first name between them left no
    // boundary; both must find nothing.
    QTest::addColumn<QString>("filter");
    // Sharp s and double s count as the same in either direction. "eß" finds Lehmann through the
    // town Essen and Strauß through the town Gießen. An umlaut is not the same as its two-letter
    // spelling, though: "Müll" does not find Mueller.
    QTest::addColumn<QStringList>("expected");
    // The flag stands last and has a default, so only the cases with a control character need to
    // give it.
    struct Case
    {
        const char *name;
        QString filter;
        QStringList expected;
        bool postgresOnly = false; // SQLite looks for a control character as it is
    };
    // One entry for each of the fifteen customers in filterFixture(). The first is null for the
    // customer who has only a first name and a town. The order here is of no importance, because
    // filter() sorts both lists before comparing.
    const QStringList everyone { QString(), u"Back\\Slash"_s, u"Brandt"_s, u"Großkötter"_s,
        u"Haus 3"_s, u"Lehmann"_s, u"Mueller"_s, u"Müller"_s, u"Nullmann"_s, u"Öztürk"_s,
        u"Prozent%Mann"_s, u"Schulz"_s, u"Strauß"_s, u"Unter_Strich"_s, u"Weber"_s };
    // The fixture's keys follow its order: 3 is Prozent%Mann, 12 Lehmann.
    const QList<Case> cases {
        { "no filter", QString(), everyone },
        { "blanks alone", u" \t "_s, everyone },
        { "surname or town", u"Müll"_s, { u"Müller"_s, u"Schulz"_s } },
        { "letters in other case", u"mülL"_s, { u"Müller"_s, u"Schulz"_s } },
        { "umlaut in other case", u"öztürk"_s, { u"Öztürk"_s } },
        { "first name", u"Jörg"_s, { u"Müller"_s } },
        { "town in other case", u"köln"_s, { u"Müller"_s } },
        { "percent sign is literal", u"%"_s, { u"Prozent%Mann"_s } },
        { "underscore is literal", u"_"_s, { u"Unter_Strich"_s } },
        { "wildcards inside text", u"r_s"_s, { u"Unter_Strich"_s } },
        { "street is not searched", u"Müllerweg"_s, {} },
        { "no match", u"Xaver"_s, {} },
        { "sharp s", u"STRAUß"_s, { u"Strauß"_s } },
        { "capital sharp s", u"STRAUẞ"_s, { u"Strauß"_s } },
        { "ss finds sharp s", u"strauss"_s, { u"Strauß"_s } },
        { "SS finds sharp s", u"GROSS"_s, { u"Großkötter"_s } },
        { "ss in other case finds sharp s", u"gross"_s, { u"Großkötter"_s } },
        { "sharp s finds ss", u"eß"_s, { u"Lehmann"_s, u"Strauß"_s } },
        { "capital sharp s finds ss", u"EẞEN"_s, { u"Lehmann"_s, u"Strauß"_s } },
        { "sharp s and ss alike", u"ss"_s, { u"Großkötter"_s, u"Lehmann"_s, u"Strauß"_s } },
        { "sharp s with umlaut", u"GROSSKÖ"_s, { u"Großkötter"_s } },
        { "sharp s in town", u"gieß"_s, { u"Strauß"_s } },
        { "ss in town", u"giess"_s, { u"Strauß"_s } },
        { "two words", u"Brandt Ulrike"_s, { u"Brandt"_s } },
        { "two words the other way", u"ulrike BRANDT"_s, { u"Brandt"_s } },
        { "two words, one each in first name and town", u"ulrike bonn"_s, { u"Großkötter"_s } },
        { "each word must match", u"Brandt Bonn"_s, {} },
        { "words between blanks and tabs", u"  Brandt \t ulr  "_s, { u"Brandt"_s } },
        { "one word, two customers", u"Ulrike"_s, { u"Brandt"_s, u"Großkötter"_s } },
        { "words are parts of one text", u"Haus 3"_s, { u"Haus 3"_s } },
        { "number is the key and a text", u"3"_s, { u"Haus 3"_s, u"Prozent%Mann"_s } },
        { "number of two digits", u"12"_s, { u"Lehmann"_s } },
        { "number with leading zeros", u"0012"_s, { u"Lehmann"_s } },
        { "number and a word", u"12 essen"_s, { u"Lehmann"_s } },
        { "number and a word that excludes it", u"12 bonn"_s, {} },
        { "no such key", u"99"_s, {} },
        { "number beyond any key", u"99999999999"_s, {} },
        { "signed number is text", u"-12"_s, {} },
        { "number with a letter is text", u"12a"_s, {} },
        { "backslash is literal", u"\\"_s, { u"Back\\Slash"_s } },
        { "backslash before a letter", u"K\\s"_s, { u"Back\\Slash"_s } },
        { "backslash before a wildcard", u"\\%"_s, {} },
        { "surname where first name and town are null", u"nullm"_s, { u"Nullmann"_s } },
        { "first name where surname is null", u"ohnen"_s, { QString() } },
        { "not across surname and first name", u"rjö"_s, {} },
        { "not across first name and town", u"rgkö"_s, {} },
        { "not across first name and town of a null surname", u"menau"_s, {} },
        { "not across a null first name", u"nness"_s, {} },
        { "control character is left out", u"Mül\u0001ler"_s, { u"Müller"_s }, true },
        { "control character alone", u"\u0001"_s, everyone, true },
    };
    for (Engine engine : TestSupport::engines()) {
        for (const Case &c : cases) {
            if (!c.postgresOnly || engine == Engine::PostgreSQL)
                TestSupport::newRow(engine, c.name) << c.filter << c.expected;
        }
    }
}

// Compares the names shown by the model with the expected ones, then asks CustomerDirectory for
// the keys of the same filter in two ways, by default and through CustomerFilter::Columns. Both
// key lists are sorted first, as only their contents have to agree. A change to how one of the two
// ways matches text must be made to the other as well.
void tst_CustomerListModel::filter()
{
    QFETCH(Engine, engine);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const QList<CustomerRow> fixture = filterFixture();
    KUNDORA_TRY(addCustomers(setting, fixture));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    // Made after load(), so it counts only failures caused by setting the filter.
    QSignalSpy failed(&model, &CustomerListModel::loadFailed);
    model.setFilter(filter);
    QCOMPARE(failed.size(), 0);
    // The model gives back the text as it was typed, with its blanks, case and control characters,
    // not the words it searched for.
    QCOMPARE(model.filter(), filter);
    QStringList shown = names(model);
    // The order of umlauts differs between the databases' collations; membership is the point.
    shown.sort();
    expected.sort();
    QCOMPARE(shown, expected);
    QCOMPARE(model.rowCount(), expected.size());
    // The total is the number of customers in the table and stays at 15 however few the filter
    // leaves.
    QCOMPARE(model.totalCount(), fixture.size());

    // The list looks through the search index; the columns themselves must give the same.
    KUNDORA_TRY({
        Connection cn(setting);
        QVERIFY(cn.hasCustomerSearchText());
        QList<qint32> found = CustomerDirectory(cn).keys(filter);
        QList<qint32> inColumns = CustomerDirectory(cn, CustomerFilter::Columns).keys(filter);
        std::sort(found.begin(), found.end());
        std::sort(inColumns.begin(), inColumns.end());
        QCOMPARE(inColumns, found);
        QCOMPARE(
            CustomerDirectory(cn, CustomerFilter::Columns).count(filter), qint32(expected.size()));
    });
}

void tst_CustomerListModel::pageBoundaries_data()
{
    engineColumn();
    QTest::addColumn<Qt::SortOrder>("order");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "ascending") << Qt::AscendingOrder;
        TestSupport::newRow(engine, "descending") << Qt::DescendingOrder;
    }
}

void tst_CustomerListModel::pageBoundaries()
{
    QFETCH(Engine, engine);
    QFETCH(Qt::SortOrder, order);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // With pages of 256 rows, 600 customers make two full pages and a third with 88 rows.
    constexpr int Count = 600;
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(Count)));

    // First without the tester, which reads rows of its own: a fresh model reads only the
    // page of the row asked for.
    {
        CustomerListModel lazy;
        lazy.load(setting);
        lazy.sort(CustomerListModel::Name, order);
        QCOMPARE(lazy.rowCount(), Count);
        // Taken after sort() and rowCount(), so the difference holds only what the read of the
        // last row costs. One page means that a jump to the end does not read the pages in
        // between.
        const int before = lazy.pagesFetched();
        QVERIFY(lazy.data(lazy.index(Count - 1, CustomerListModel::Name)).isValid());
        QCOMPARE(lazy.pagesFetched(), before + 1);
    }

    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    model.sort(CustomerListModel::Name, order);
    QCOMPARE(model.rowCount(), Count);
    // The pairs 255 and 256, and 511 and 512, lie on either side of a boundary between pages of
    // 256 rows. 300 and 0 go back to earlier pages after the last one was read.
    for (int row : { 0, 255, 256, 511, 512, 599, 300, 0 }) {
        // Going down, row 0 shows customer 599 and row 255 shows 600 - 1 - 255 = 344.
        const int number = order == Qt::AscendingOrder ? row : Count - 1 - row;
        // The number is padded to four digits so that the order of the texts is the order of the
        // numbers. Without the zeros "Kunde 10" would come before "Kunde 2".
        QCOMPARE(
            nameAt(model, row), QStringLiteral("Kunde %1").arg(number, 4, 10, QLatin1Char('0')));
        QCOMPARE(model.data(model.index(row, CustomerListModel::Vorname)).toString(),
            QStringLiteral("Nr. %1").arg(number));
    }
    // The last row is Count - 1, so Count is already outside and must give no value.
    QVERIFY(!model.data(model.index(Count, 0)).isValid());
}

void tst_CustomerListModel::equalSortValuesNeverRepeatAcrossPages_data()
{
    engineColumn();
    QTest::addColumn<Qt::SortOrder>("order");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "ascending") << Qt::AscendingOrder;
        TestSupport::newRow(engine, "descending") << Qt::DescendingOrder;
    }
}

void tst_CustomerListModel::equalSortValuesNeverRepeatAcrossPages()
{
    QFETCH(Engine, engine);
    QFETCH(Qt::SortOrder, order);
    KUNDORA_FRESH_DATABASE(setting, engine);
    constexpr int Count = 600;
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(Count)));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    // Every customer of the fixture lives in the same street.
    model.sort(CustomerListModel::Strasse, order);
    // A customer shown on two pages would go into the set only once and leave it with fewer than
    // 600 keys. A row that could not be read gives 0, which is why 0 is ruled out separately. Both
    // happen easily when rows with equal sort values have no fixed order among themselves.
    QSet<qint32> keys;
    for (int row = 0; row < Count; ++row)
        keys.insert(model.data(model.index(row, 0), CustomerListModel::IdRole).toInt());
    QCOMPARE(keys.size(), Count);
    QVERIFY(!keys.contains(0));
}

void tst_CustomerListModel::pageCacheKeepsRecentPages_data()
{
    engineColumn();
    for (Engine engine : TestSupport::engines())
        TestSupport::newRow(engine, "more pages than cached");
}

void tst_CustomerListModel::pageCacheKeepsRecentPages()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Two pages more than the cache holds. After reading them all in turn, pages 0 and 1 have been
    // dropped and page 2 is the next to go.
    constexpr int Pages = CustomerListModel::CachedPages + 2;
    constexpr int Count = Pages * CustomerListModel::PageSize;
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(Count)));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    const auto firstRowOf = [](int page) { return page * CustomerListModel::PageSize; };
    const auto expectedName
        = [](int row) { return QStringLiteral("Kunde %1").arg(row, 4, 10, QLatin1Char('0')); };

    // Row 7 of each page is read, as any row has to bring in its whole page.
    for (int page = 0; page < Pages; ++page)
        QCOMPARE(nameAt(model, firstRowOf(page) + 7), expectedName(firstRowOf(page) + 7));
    // Only differences from this number are checked, because the tester reads cells as well and
    // may have caused fetches of its own.
    int fetched = model.pagesFetched();
    // Reading an older page moves it to the front, so it outlives pages read after it.
    QCOMPARE(nameAt(model, firstRowOf(3)), expectedName(firstRowOf(3)));
    QCOMPARE(model.pagesFetched(), fetched);
    // Page 0 was dropped, so this is a fetch, and it pushes out page 2. The next one, page 1,
    // would push out page 3 had that not just been read, and so takes page 4 instead.
    QCOMPARE(nameAt(model, firstRowOf(0) + 1), expectedName(1));
    QCOMPARE(model.pagesFetched(), ++fetched);
    QCOMPARE(nameAt(model, firstRowOf(1) + 1), expectedName(firstRowOf(1) + 1));
    QCOMPARE(model.pagesFetched(), ++fetched);
    // Two pages came in since page 3 was read; the pages evicted were 2 and 4.
    QCOMPARE(nameAt(model, firstRowOf(3) + 2), expectedName(firstRowOf(3) + 2));
    QCOMPARE(model.pagesFetched(), fetched);
    // Confirms the eviction from the other side: page 2 has to be read again. A cache that dropped
    // pages by age of loading alone would already have failed at page 3.
    QCOMPARE(nameAt(model, firstRowOf(2)), expectedName(firstRowOf(2)));
    QCOMPARE(model.pagesFetched(), ++fetched);
    QCOMPARE(nameAt(model, Count - 1), expectedName(Count - 1));
}

void tst_CustomerListModel::displayedValues_data()
{
    engineColumn();
    for (Engine engine : TestSupport::engines())
        TestSupport::newRow(engine, "values");
}

void tst_CustomerListModel::displayedValues()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Day and month differ, so swapping them would show, and a year from 1903 makes sure the
    // century is displayed. The leading zero of the postal code must survive too.
    CustomerRow old = fullCustomer(QStringLiteral("Alt"), QStringLiteral("Ärmel"),
        QStringLiteral("Großer Weg 1"), QStringLiteral("01067"), QStringLiteral("Dresden"),
        DateValue::fromYmd(1903, 2, 1), QStringLiteral("0351 / 12-34"));
    CustomerRow undated = customer(QStringLiteral("Ohne Datum"));
    // The date is taken away explicitly, so the test does not depend on what customer() fills in.
    undated.geburtsdatum.reset();
    KUNDORA_TRY(addCustomers(setting, { old, undated }));

    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    QCOMPARE(model.rowCount(), 2);
    const auto cell
        = [&model](int row, int column) { return model.data(model.index(row, column)).toString(); };
    QCOMPARE(cell(0, CustomerListModel::Name), QStringLiteral("Alt"));
    QCOMPARE(cell(0, CustomerListModel::Vorname), QStringLiteral("Ärmel"));
    QCOMPARE(cell(0, CustomerListModel::Strasse), QStringLiteral("Großer Weg 1"));
    QCOMPARE(cell(0, CustomerListModel::Plz), QStringLiteral("01067"));
    QCOMPARE(cell(0, CustomerListModel::Ort), QStringLiteral("Dresden"));
    QCOMPARE(cell(0, CustomerListModel::Geburtsdatum), QStringLiteral("01.02.1903"));
    QCOMPARE(cell(0, CustomerListModel::Telefon), QStringLiteral("0351 / 12-34"));
    // A missing date is shown as an empty cell. "Ohne Datum" sorts after "Alt" and is therefore
    // row 1.
    QCOMPARE(cell(1, CustomerListModel::Geburtsdatum), QString());
    QCOMPARE(model.data(model.index(1, CustomerListModel::Name), Qt::ToolTipRole).toString(),
        QStringLiteral("Ohne Datum"));

    const std::optional<CustomerRow> first = model.customerAt(0);
    QVERIFY(first.has_value());
    QVERIFY(first->id > 0);
    // IdRole gives the key of the row in whichever column it is asked; here it is the town, in
    // other tests the name.
    QCOMPARE(model.data(model.index(0, CustomerListModel::Ort), CustomerListModel::IdRole).toInt(),
        first->id);
    QCOMPARE(cell(0, CustomerListModel::Kundennummer), QString::number(first->id));
    // There are two rows, so 2 is the first index past the end. It and -1 have to give an empty
    // optional.
    QVERIFY(!model.customerAt(2).has_value());
    QVERIFY(!model.customerAt(-1).has_value());
}

// Texts that differ only in case, umlauts and their spellings, prefixes of one another, and
// many equal values, so that the tie-break by key shows across page boundaries.
QList<CustomerRow> orderFixture(int count)
{
    const QStringList names { u"Müller"_s, u"müller"_s, u"MÜLLER"_s, u"Mueller"_s, u"Muller"_s,
        u"Straße"_s, u"Strasse"_s, u"STRASSE"_s, u"Ab"_s, u"abc"_s, u"Abc"_s, u"ABC"_s, u"Öztürk"_s,
        u"oztürk"_s, u"Zander"_s, u"zander"_s, u"Émile"_s, u"émile"_s, u"Ärger"_s, u"Arger"_s,
        u"Übel"_s, u"ubel"_s, u"a"_s, u"Z"_s, u"A_b"_s, u"a-b"_s };
    const QStringList places { u"Köln"_s, u"köln"_s, u"KÖLN"_s, u"Koeln"_s, u"Ulm"_s, u"ulm"_s,
        u"Düsseldorf"_s, u"Dresden"_s };
    QList<CustomerRow> rows;
    // A fixed start makes the generator draw the same customers in each run, so a failure can be
    // repeated. The numbers come from the step below and not from a library, whose sequence might
    // differ between platforms.
    quint32 state = 7;
    // Returns an index from 0 to range - 1. Unsigned arithmetic wraps on overflow by definition.
    // The upper 16 bits are taken because the low bits of such a generator repeat after few steps.
    const auto draw = [&state](qsizetype range) {
        state = state * 1103515245u + 12345u;
        return qsizetype((state >> 16) % quint32(range));
    };
    for (int i = 0; i < count; ++i) {
        CustomerRow row = customer(names.at(draw(names.size())), names.at(draw(names.size())),
            places.at(draw(places.size())));
        row.strasse = names.at(draw(names.size())) + u" Weg"_s;
        // Postal codes are sorted as text: 01067, 10115, 1067, 9999. A sort by number would put
        // 10115 last, so the two cannot be confused.
        row.plz = QStringList { u"01067"_s, u"1067"_s, u"10115"_s, u"9999"_s }.at(draw(4));
        row.telefonnummer = QStringList { u"0228 1"_s, u"0228-1"_s, u"02281"_s }.at(draw(3));
        // About one customer in five has no birth date. The others share six dates, from three
        // years and two months, so many rows are equal in this column and have to be ordered by
        // the parts that follow.
        if (draw(5) == 0)
            row.geburtsdatum.reset();
        else
            row.geburtsdatum = DateValue::fromYmd(1950 + int(draw(3)), 1 + int(draw(2)), 1);
        rows.append(row);
    }
    return rows;
}

// The default serves the surname. Birth dates are compared before this is called, and for the
// customer number there is no part to compare, so neither needs a case here.
QString sortText(const CustomerRow &row, int column)
{
    switch (column) {
    case CustomerListModel::Vorname:
        return row.vorname;
    case CustomerListModel::Strasse:
        return row.strasse;
    case CustomerListModel::Plz:
        return row.plz;
    case CustomerListModel::Ort:
        return row.ort;
    case CustomerListModel::Telefon:
        return row.telefonnummer;
    default:
        return row.nachname;
    }
}

// The order the list had when it sorted each page on the database: on SQLite by the
// case-insensitive collation (folded texts first, then the texts themselves), on the test
// server by code point (its locale is C.UTF-8); dates by date; nulls first going up; equal
// values by key, in the same direction.
QList<qint32> expectedOrder(Engine engine, const QList<CustomerRow> &rows, int column,
    Qt::SortOrder order, const QString &filter)
{
    QList<CustomerRow> shown;
    // A plain search for one piece of text, without the splitting into words or the matching of
    // keys that the model's filter has. That is enough for "ül", the only filter used with it;
    // another kind of filter would need more here.
    const QString needle = filter.toCaseFolded();
    for (const CustomerRow &row : rows) {
        const auto has
            = [&needle](const QString &text) { return text.toCaseFolded().contains(needle); };
        if (filter.isEmpty() || has(row.nachname) || has(row.vorname) || has(row.ort))
            shown.append(row);
    }
    // Within one surname by first name and town, within one town by name and first name,
    // within any other column by name and first name; the key last.
    QList<int> parts { column, CustomerListModel::Name, CustomerListModel::Vorname };
    // A key is unique, so no other column is needed: the list of parts is empty and the comparison
    // goes straight to the key.
    if (column == CustomerListModel::Kundennummer)
        parts.clear();
    else if (column == CustomerListModel::Name)
        parts = { column, CustomerListModel::Vorname, CustomerListModel::Ort };
    else if (column == CustomerListModel::Vorname)
        parts = { column, CustomerListModel::Name };
    // Returns a negative number, zero or a positive one for a single column, always as for going
    // up. The direction is applied later to the whole result.
    const auto comparePart = [engine](const CustomerRow &a, const CustomerRow &b, int part) {
        if (part == CustomerListModel::Geburtsdatum) {
            if (a.geburtsdatum.has_value() != b.geburtsdatum.has_value())
                return a.geburtsdatum ? 1 : -1;
            if (!a.geburtsdatum)
                return 0;
            return a.geburtsdatum->days() < b.geburtsdatum->days() ? -1
                : a.geburtsdatum->days() > b.geburtsdatum->days()  ? 1
                                                                   : 0;
        }
        const QString x = sortText(a, part);
        const QString y = sortText(b, part);
        // A missing text comes before any text that is there, even an empty one. If both are
        // missing, the comparisons below find them equal.
        if (x.isNull() != y.isNull())
            return x.isNull() ? -1 : 1;
        // On SQLite "abc" and "ABC" are equal in the first comparison, and only the second puts
        // "ABC" in front. On PostgreSQL only the second is made, so "Z" comes before "a", while
        // SQLite has "a" before "Z".
        int result = 0;
        if (engine == Engine::SQLite)
            result = QStringView(x).compare(y, Qt::CaseInsensitive);
        if (result == 0)
            result = QStringView(x).compare(y, Qt::CaseSensitive);
        return result;
    };
    // Goes through the parts until one differs. For the descending order the complete result is
    // reversed, including missing values, which then come last, and the keys of equal customers.
    const auto compare = [&](const CustomerRow &a, const CustomerRow &b) {
        int result = 0;
        for (const int part : std::as_const(parts)) {
            result = comparePart(a, b, part);
            if (result != 0)
                break;
        }
        // std::sort does not keep equal elements in their given order, so the key must decide. It
        // also makes the expected list unique, which a comparison row by row needs.
        if (result == 0)
            result = a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
        return order == Qt::AscendingOrder ? result < 0 : result > 0;
    };
    std::sort(shown.begin(), shown.end(), compare);
    QList<qint32> keys;
    for (const CustomerRow &row : shown)
        keys.append(row.id);
    return keys;
}

void tst_CustomerListModel::sameOrderAsBefore_data()
{
    engineColumn();
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("filter");
    // Not loaded; used for the header texts only.
    CustomerListModel headers;
    for (Engine engine : TestSupport::engines()) {
        for (int column = 0; column < CustomerListModel::ColumnCount; ++column) {
            const QByteArray header
                = headers.headerData(column, Qt::Horizontal).toString().toUtf8();
            for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
                for (const QString &filter : { QString(), u"ül"_s }) {
                    const QByteArray name = header
                        + (order == Qt::AscendingOrder ? " ascending" : " descending")
                        + (filter.isEmpty() ? "" : ", filtered");
                    TestSupport::newRow(engine, name.constData()) << column << order << filter;
                }
            }
        }
    }
}

void tst_CustomerListModel::sameOrderAsBefore()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, filter);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Two full pages and part of a third.
    QList<CustomerRow> rows = orderFixture(2 * CustomerListModel::PageSize + 57);
    KUNDORA_TRY(addCustomers(setting, rows));
    // expectedOrder() breaks ties by key, so the rows need the keys that the database gave them.
    // The table is read in no particular order, so the keys are sorted first and then assigned by
    // position: the smallest belongs to the row written first.
    KUNDORA_TRY({
        // The tables are new, so the keys follow the order of writing.
        Connection connection(setting);
        Recordset kunden(connection, Table::Kunden);
        QList<qint32> keys;
        while (!kunden.eof()) {
            keys.append(kunden.field(QStringLiteral("IDKunde")).toInt32());
            kunden.moveNext();
        }
        std::sort(keys.begin(), keys.end());
        QCOMPARE(keys.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].id = keys.at(i);
    });
    const QList<qint32> expected = expectedOrder(engine, rows, column, order, filter);
    // Makes sure the filter leaves enough rows; two empty lists would be equal and prove nothing.
    QVERIFY(expected.size() > 10);

    CustomerListModel model;
    model.load(setting);
    model.setFilter(filter);
    model.sort(column, order);
    QCOMPARE(model.rowCount(), int(expected.size()));
    // Compares by key rather than by name, since the fixture repeats the same surnames many times
    // and a swap of two equal names would go unnoticed.
    const auto keyAt = [&model](int row) {
        return model.data(model.index(row, CustomerListModel::Name), CustomerListModel::IdRole)
            .toInt();
    };
    // End first, as a user who jumps to the last row; then every page from the top.
    QCOMPARE(keyAt(model.rowCount() - 1), expected.last());
    QList<qint32> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(keyAt(row));
    QCOMPARE(shown, expected);
    // The first, middle and last key must lead back to their rows, so the position is worked out
    // by the same order as the pages.
    for (int row : { 0, int(expected.size()) / 2, int(expected.size()) - 1 })
        QCOMPARE(model.rowOfKey(expected.at(row)), row);
}

void tst_CustomerListModel::unreachableDatabase_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("sqliteUnderAFile");
    // A host that begins with a slash is taken by the PostgreSQL client as the directory of a
    // local socket. This one does not exist, so the attempt fails without any network.
    QTest::newRow("no server") << QStringLiteral("/nonexistent/kundora-socket") << false;
    QTest::newRow("SQLite file cannot be made") << QString() << true;
}

void tst_CustomerListModel::unreachableDatabase()
{
    QFETCH(QString, host);
    QFETCH(bool, sqliteUnderAFile);
    // An ordinary file in the place where the path needs a directory. No folder can be made
    // beneath it, so the SQLite file cannot be created.
    QTemporaryFile blocker;
    QVERIFY(blocker.open());
    ConnectionSetting broken;
    broken.host = host;
    broken.port = 5999;
    if (sqliteUnderAFile)
        broken.sqliteFile = blocker.fileName() + QStringLiteral("/sub/Kunden.sqlite");

    // A working database is loaded first, so that there are rows which the failed load has to
    // clear away.
    KUNDORA_FRESH_DATABASE(good, Engine::SQLite);
    KUNDORA_TRY(addCustomers(good, sortFixture()));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(good);
    QCOMPARE(model.rowCount(), 4);

    QSignalSpy failed(&model, &CustomerListModel::loadFailed);
    // The model must report the error through loadFailed and errorText(). An exception that got
    // out of load() would reach callers that do not expect one.
    try {
        model.load(broken);
    } catch (...) {
        QFAIL("an error left the model");
    }
    QCOMPARE(failed.size(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    QCOMPARE(model.errorText(), failed.at(0).at(0).toString());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.isLoaded());
    // Both calls are made without a loaded list. They must neither show rows nor fail, but the
    // model has to remember them for the next load.
    model.sort(CustomerListModel::Ort, Qt::DescendingOrder);
    model.setFilter(QStringLiteral("a"));
    QCOMPARE(model.rowCount(), 0);

    // Once the database is there again, the list comes back.
    model.load(good);
    QVERIFY(model.errorText().isEmpty());
    QCOMPARE(model.filter(), u"a"_s);
    // The remembered order by town going down applies at once: Zwickau, Hannover, Hamburg, Berlin.
    // All four customers contain an "a", so the remembered filter removes nobody.
    QCOMPARE(names(model), QStringList({ u"Cramer"_s, u"Adler"_s, u"Becker"_s, u"Dietz"_s }));
}

void tst_CustomerListModel::connectionLostWhileScrolling_data()
{
    engineColumn();
    for (Engine engine : TestSupport::engines())
        TestSupport::newRow(engine, "lost");
}

void tst_CustomerListModel::connectionLostWhileScrolling()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(300)));
    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting);
    // Brings the first page into the model, which is what the check after the loss of the
    // connection relies on.
    QCOMPARE(nameAt(model, 0), QStringLiteral("Kunde 0000"));
    QSignalSpy failed(&model, &CustomerListModel::loadFailed);

    dropAllConnections();
    // The first page is still at hand; the second one cannot be read.
    QCOMPARE(nameAt(model, 1), QStringLiteral("Kunde 0001"));
    // Two reads fail in a row, and each gives an invalid value straight away. The row count stays
    // at 300 until the event loop runs, because a view in the middle of painting cannot cope with
    // a reset.
    QVERIFY(!model.data(model.index(299, 0)).isValid());
    QVERIFY(!model.data(model.index(298, 1)).isValid());
    QCOMPARE(model.rowCount(), 300);
    // The report comes later through the event loop, so it has to be waited for. Two failed cells
    // give one signal, not two.
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.errorText().isEmpty());

    // load() alone has to bring the list back, with a connection that works again.
    model.load(setting);
    QCOMPARE(model.rowCount(), 300);
    QCOMPARE(nameAt(model, 299), QStringLiteral("Kunde 0299"));
}

void tst_CustomerListModel::readAheadFirstPage_data()
{
    engineColumn();
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("firstNames");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "whole list")
            << QString() << QStringList { u"Kunde 0000"_s, u"Kunde 0001"_s };
        // A filter typed meanwhile is not what was read ahead.
        // The number is also a key: 42 is the 42nd customer, "Kunde 0041".
        TestSupport::newRow(engine, "filtered")
            << u"0042"_s << QStringList { u"Kunde 0041"_s, u"Kunde 0042"_s };
    }
}

// The page read while the window was built is shown as it is; what lies beyond it is read
// when needed, through a connection the model opens then.
void tst_CustomerListModel::readAheadFirstPage()
{
    QFETCH(Engine, engine);
    QFETCH(QString, filter);
    QFETCH(QStringList, firstNames);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(300)));
    // Starts reading on construction. The test then waits for the count, with a limit so that a
    // hang becomes a failure, and looks at error() before it uses any result.
    CustomerListFirstLoad firstLoad(setting, CustomerListModel::PageSize);
    QVERIFY(firstLoad.waitForCount(20'000));
    QVERIFY(!firstLoad.error());
    QCOMPARE(firstLoad.total(), 300);

    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Set before load(), so the page handed over, which was read without a filter, must not be
    // shown as the filtered list.
    model.setFilter(filter);
    QSignalSpy loaded(&model, &CustomerListModel::loaded);
    // The page goes in together with the column and direction it was read in, so the model can
    // tell whether it fits the order it is to show.
    model.load(setting, firstLoad.takeFirstPage(), CustomerListFirstLoad::Sort,
        CustomerListFirstLoad::Order);
    QCOMPARE(loaded.size(), 1);
    QVERIFY(model.isLoaded());
    // The page alone is shown until its count comes; a filter counts for itself.
    QCOMPARE(model.isCounting(), filter.isEmpty());
    // Without a filter the page stands for the whole list at first, so both counts equal its size.
    // setLateTotal() then raises them to 300, and the rows beyond the page can be read.
    if (filter.isEmpty()) {
        QCOMPARE(model.rowCount(), CustomerListModel::PageSize);
        QCOMPARE(model.totalCount(), CustomerListModel::PageSize);
        model.setLateTotal(firstLoad.total());
    }
    QCOMPARE(model.totalCount(), 300);
    QCOMPARE(names(model).mid(0, int(firstNames.size())), firstNames);
    if (filter.isEmpty()) {
        QCOMPARE(model.rowCount(), 300);
        QCOMPARE(nameAt(model, 299), u"Kunde 0299"_s);
    } else {
        QCOMPARE(model.rowCount(), int(firstNames.size()));
    }
    // A new order makes the page read ahead useless. The list has to be read from the start, and
    // its first row is now the last customer, or the last one found.
    model.sort(CustomerListModel::Name, Qt::DescendingOrder);
    QCOMPARE(nameAt(model, 0), filter.isEmpty() ? u"Kunde 0299"_s : u"Kunde 0042"_s);
    QVERIFY(model.errorText().isEmpty());
}

void tst_CustomerListModel::readAheadOfARefusedDatabase_data()
{
    TestSupport::addEngineRows("a table of another shape");
}

// A database the start-up step refuses ends the reading with its error; no row of it is read.
void tst_CustomerListModel::readAheadOfARefusedDatabase()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // Leaves a table named Kunden with a single column, so the name is found but the shape is
    // wrong.
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { u"DROP TABLE \"Bestellungen\""_s, u"DROP TABLE \"Artikel\""_s, u"DROP TABLE \"Kunden\""_s,
            u"CREATE TABLE \"Kunden\" (\"Text\" TEXT)"_s }));
    CustomerListFirstLoad firstLoad(setting, CustomerListModel::PageSize);
    // wait() returning true says only that the reading has ended, not that it went well; error()
    // tells that. Even then the first page may be taken, and it is empty.
    QVERIFY(firstLoad.wait(20'000));
    QVERIFY(firstLoad.error());
    QVERIFY(firstLoad.takeFirstPage().rows.isEmpty());
}

void tst_CustomerListModel::readAheadFileGoneBeforeNextPage()
{
    // Only SQLite keeps its data in a file that can be deleted, so there are no rows for the
    // engines here.
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(300)));
    CustomerListFirstLoad firstLoad(setting, CustomerListModel::PageSize);
    // The page and the count must both be in before the file is removed, or the reading itself
    // would fail instead of the model's next page.
    QVERIFY(firstLoad.waitForCount(20'000));
    QVERIFY(!firstLoad.error());
    QVERIFY(QFile::remove(setting.sqlitePath()));

    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy failed(&model, &CustomerListModel::loadFailed);
    model.load(setting, firstLoad.takeFirstPage(), CustomerListFirstLoad::Sort,
        CustomerListFirstLoad::Order);
    // Without the total the list would end after the first page, and row 299, which needs the
    // file, would not be part of it.
    model.setLateTotal(firstLoad.total());
    QCOMPARE(nameAt(model, 0), u"Kunde 0000"_s);
    // The next page needs the file: the model says so and empties itself, as for any read.
    QVERIFY(!model.data(model.index(299, 0)).isValid());
    QTRY_COMPARE(failed.size(), 1);
    // The text looked for is German for "no longer there": the user must be told that the file is
    // missing. SQLite would otherwise create an empty file in its place without complaint.
    QVERIFY2(failed.at(0).at(0).toString().contains(u"nicht mehr da"_s),
        qPrintable(failed.at(0).at(0).toString()));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.isLoaded());
}

void tst_CustomerListModel::readAheadMakesANewDatabase_data()
{
    engineColumn();
    for (Engine engine : TestSupport::engines())
        TestSupport::newRow(engine, "no tables yet");
}

// Without tables there is nothing to read before the start-up step has made them; the page is
// then read after it.
void tst_CustomerListModel::readAheadMakesANewDatabase()
{
    QFETCH(Engine, engine);
    KUNDORA_EMPTY_DATABASE(setting, engine);
    CustomerListFirstLoad firstLoad(setting, CustomerListModel::PageSize);
    QVERIFY(firstLoad.wait(20'000));
    // The error is thrown again only to get at its message and details for the report. An
    // exception of another type is not caught here.
    if (const std::exception_ptr error = firstLoad.error()) {
        try {
            std::rethrow_exception(error);
        } catch (const KundoraError &kundoraError) {
            QFAIL(qPrintable(kundoraError.message() + u'\n' + kundoraError.details()));
        }
    }
    CustomerListModel model;
    // An empty first page is a valid result: the model counts as loaded and has no rows.
    model.load(setting, firstLoad.takeFirstPage(), CustomerListFirstLoad::Sort,
        CustomerListFirstLoad::Order);
    QVERIFY(model.isLoaded());
    QCOMPARE(model.rowCount(), 0);
    // Writing customers and loading again proves that the reading ahead has left usable tables
    // behind.
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(2)));
    model.load(setting);
    QCOMPARE(names(model), QStringList({ u"Kunde 0000"_s, u"Kunde 0001"_s }));
}

void tst_CustomerListModel::lateCount_data()
{
    // The columns give what happens between page and count, the count delivered, and then the
    // expected rows, total and number of insertions. 999 fits no list here, so it would show at
    // once if a count that is out of date were used.
    engineColumn();
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<qint32>("lateTotal");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("inserted");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "counted") << QString() << 300 << 300 << 300 << 1;
        // one more customer stored since the page: the count is the table's, rows and all
        TestSupport::newRow(engine, "a customer added") << u"add"_s << 301 << 301 << 301 << 1;
        // a sort counts for itself; the late count is then one for a list no longer shown
        TestSupport::newRow(engine, "sorted meanwhile") << u"sort"_s << 999 << 300 << 300 << 0;
        // the filter's rows are its own (-1: as many as before); only the total waits for
        // the count
        TestSupport::newRow(engine, "filtered meanwhile") << u"filter"_s << 300 << -1 << 300 << 0;
        TestSupport::newRow(engine, "loaded anew meanwhile") << u"load"_s << 999 << 300 << 300 << 0;
        // A count of -1 stands for a failed one. The list stays as it was, with the rows of the
        // first page as its total.
        TestSupport::newRow(engine, "count failed")
            << QString() << -1 << CustomerListModel::PageSize << CustomerListModel::PageSize << 0;
    }
}

// The first page is painted before the table is counted; the count, when it comes, grows the
// list to every customer without a reset, so what the user selected meanwhile stays.
void tst_CustomerListModel::lateCount()
{
    QFETCH(Engine, engine);
    QFETCH(QString, meanwhile);
    QFETCH(qint32, lateTotal);
    QFETCH(int, rows);
    QFETCH(int, total);
    QFETCH(int, inserted);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(300)));
    CustomerListFirstLoad firstLoad(setting, CustomerListModel::PageSize);
    QVERIFY(firstLoad.wait(20'000));
    QVERIFY(!firstLoad.error());

    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.load(setting, firstLoad.takeFirstPage(), CustomerListFirstLoad::Sort,
        CustomerListFirstLoad::Order);
    QVERIFY(model.isCounting());
    QCOMPARE(model.rowCount(), CustomerListModel::PageSize);
    if (meanwhile == u"add"_s) {
        KUNDORA_TRY(addCustomers(setting, { customer(u"Zuletzt"_s, u"Zoe"_s) }));
    } else if (meanwhile == u"sort"_s)
        model.sort(CustomerListModel::Name, Qt::DescendingOrder);
    else if (meanwhile == u"filter"_s)
        model.setFilter(u"0042"_s);
    else if (meanwhile == u"load"_s)
        model.load(setting);
    // Needed for the filtered case, whose number of rows must not change when the total arrives.
    const int before = model.rowCount();
    // The spies are made after the sort, filter or reload, so they see only what setLateTotal()
    // does.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy insertions(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy totals(&model, &CustomerListModel::totalChanged);
    model.setLateTotal(lateTotal);
    QCOMPARE(model.rowCount(), rows < 0 ? before : rows);
    QCOMPARE(model.totalCount(), total);
    // The missing rows are to come in a single insertion, however many there are, and in no
    // insertion if the count is not used.
    QCOMPARE(insertions.size(), inserted);
    QCOMPARE(resets.size(), 0);
    // The total is announced once when the list grows. With a filter it is announced too, although
    // no row is added, because the number of all customers becomes known.
    QCOMPARE(totals.size(), meanwhile == u"filter"_s || inserted > 0 ? 1 : 0);
    if (meanwhile.isEmpty() && lateTotal > 0)
        QCOMPARE(nameAt(model, rows - 1), u"Kunde 0299"_s);
    // With 301 rows the last one is row 300. "Zuletzt" sorts after each "Kunde", so the customer
    // added later must appear there.
    if (meanwhile == u"add"_s)
        QCOMPARE(nameAt(model, rows - 1), u"Zuletzt"_s);
    QVERIFY(model.errorText().isEmpty());
}

void tst_CustomerListModel::filterTypedOnDuringCount_data()
{
    engineColumn();
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("found");
    // where the filter is first looked for: among the first 600 customers of the order, or
    // (0) in all of them, which is what a small table has
    QTest::addColumn<int>("within");
    // In order of name there are 400 Abel, 400 Lehmann, 300 Lorenz and 150 Zabel. The first 600
    // hold 200 Lehmann but no Lorenz or Zabel, so "le" is found near the start, while "lo" and
    // "za" are found only by searching further.
    for (Engine engine : TestSupport::engines()) {
        // a page near the start
        TestSupport::newRow(engine, "typed further") << u"l"_s << u"le"_s << 400 << 600;
        // less than a page near the start, and none
        TestSupport::newRow(engine, "another word") << u"l"_s << u"lo"_s << 300 << 600;
        TestSupport::newRow(engine, "found at the end") << u"le"_s << u"za"_s << 150 << 600;
        TestSupport::newRow(engine, "small table") << u"l"_s << u"le"_s << 400 << 0;
    }
}

// A filter typed on while the count of the one before is missing: that count is dropped, and
// the list and its number are the new filter's alone.
void tst_CustomerListModel::filterTypedOnDuringCount()
{
    QFETCH(Engine, engine);
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(int, found);
    QFETCH(int, within);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<CustomerRow> rows;
    // Lehmann and Abel are stored in turns, so the order of the keys is not the order of the
    // names.
    for (int i = 0; i < 400; ++i)
        rows << customer(u"Lehmann"_s) << customer(u"Abel"_s);
    for (int i = 0; i < 300; ++i)
        rows << customer(u"Lorenz"_s);
    for (int i = 0; i < 150; ++i)
        rows << customer(u"Zabel"_s);
    KUNDORA_TRY(addCustomers(setting, rows));

    CustomerListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // With 0 the model keeps its own setting, and the filter is then counted at once instead of
    // later.
    if (within > 0)
        model.setFirstPageWithin(within);
    model.load(setting);
    // Holds back the counts so that the second filter is certain to be set while the first count
    // is still missing. Without it the result would depend on which is faster.
    model.holdLateCounts(true);
    model.setFilter(first);
    QCOMPARE(model.isCountingFound(), within > 0);
    QList<int> counts;
    // Notes -1 if the signal comes while the count is still missing. The list must end up with the
    // one entry for the second filter; a count from the first would add another.
    connect(&model, &CustomerListModel::totalChanged, this,
        [&] { counts.append(model.isCountingFound() ? -1 : model.rowCount()); });
    model.setFilter(then);
    QCOMPARE(model.isCountingFound(), within > 0);
    model.holdLateCounts(false);
    // counts come in the order they were asked for: the first one is through by now
    QTRY_VERIFY(!model.isCountingFound());
    QCOMPARE(model.rowCount(), found);
    // A filter counted at once sends no late signal, so nothing is recorded for the small table.
    QCOMPARE(counts, within > 0 ? QList<int> { found } : QList<int> {});
    QCOMPARE(model.totalCount(), 1250);
    // The first and the last row are checked, since rows left from the first filter or a wrong
    // count would show at the ends of the list.
    const QString surname = then == u"za"_s ? u"Zabel"_s
        : then == u"le"_s                   ? u"Lehmann"_s
                                            : u"Lorenz"_s;
    QCOMPARE(nameAt(model, 0), surname);
    QCOMPARE(nameAt(model, found - 1), surname);
    // The key of the last row has to lead back to that row, which for "le" is 399, with that row
    // also passed as the second argument.
    QCOMPARE(
        model.rowOfKey(
            model.data(model.index(found - 1, 0), CustomerListModel::IdRole).toInt(), found - 1),
        std::optional(found - 1));
    QVERIFY(model.errorText().isEmpty());
}

void tst_CustomerListModel::readerOfItsOwnEndsAtOnceWhenNotWanted_data()
{
    // stopped tells whether the reader is ended by stop() while the object lives on, or by
    // destroying it. The count is only tested by destroying it.
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("stopped");
    for (const char *hold : { "table lock", "file lock", "login" }) {
        QTest::addRow("keys, %s, dropped", hold) << u"keys"_s << QString::fromLatin1(hold) << true;
        QTest::addRow("keys, %s, destroyed", hold)
            << u"keys"_s << QString::fromLatin1(hold) << false;
        QTest::addRow("count, %s, destroyed", hold)
            << u"count"_s << QString::fromLatin1(hold) << false;
    }
}

// The keys read after a load, or a filter's count, each on a connection of its own, while it
// waits: for another session's table lock on the server, for another program holding the file,
// or for a server that takes the login and never answers. The list that no longer wants it
// (after a reload, or the window closing) does not wait for it, and it does not keep its
// thread until its waiting limit.
void tst_CustomerListModel::readerOfItsOwnEndsAtOnceWhenNotWanted()
{
    QFETCH(QString, reader);
    QFETCH(QString, hold);
    QFETCH(bool, stopped);
    // Declared before the readers, so it is destroyed after them, as are the lock and the file
    // holder below: what a reader waits for is still in place when the reader ends.
    const TestSupport::SilentServer silent;
    std::unique_ptr<Connection> observer;
    std::unique_ptr<TestSupport::WriterHoldingLock> session;
    std::optional<TestSupport::ProgramHoldingFile> file;
    // The silent server is the default and serves the login case. For the two lock cases a real
    // database with 50 customers takes its place.
    ConnectionSetting setting = silent.setting();
    if (hold != u"login"_s) {
        KUNDORA_FRESH_DATABASE(made, hold == u"table lock"_s ? Engine::PostgreSQL : Engine::SQLite);
        KUNDORA_TRY(addCustomers(made, numberedCustomers(50)));
        setting = made;
    }
    if (hold == u"table lock"_s) {
        // The observer connects before the table is locked, so that its own opening cannot get
        // stuck behind the lock.
        observer = std::make_unique<Connection>(setting);
        session = std::make_unique<TestSupport::WriterHoldingLock>(setting, true);
    } else if (hold == u"file lock"_s) {
        // Comes before the other program takes the file, since SQLite grants an exclusive lock
        // only while nobody else holds one. isHolding() then confirms it, as a reader that is not
        // held up would prove nothing.
        Connection::releaseDatabases();
        file.emplace(setting.sqlitePath(), TestSupport::ProgramHoldingFile::Hold::Exclusive);
        QVERIFY(file->isHolding());
    }
    // On the server pg_locks lists requests that are not yet granted, so a row there shows that
    // the reader has arrived at the lock. The other two cases cannot be observed this way and
    // count as waiting at once; the pause below gives them time to get there.
    const auto waiting = [&observer] {
        if (!observer)
            return true;
        QSqlQuery query(observer->database());
        return query.exec(u"SELECT count(*) FROM pg_locks WHERE NOT granted"_s) && query.next()
            && query.value(0).toInt() > 0;
    };

    std::unique_ptr<CustomerListKeys> keys;
    std::unique_ptr<CustomerListCount> count;
    if (reader == u"keys"_s) {
        keys = std::make_unique<CustomerListKeys>(
            setting, CustomerSort::Nachname, Qt::AscendingOrder);
    } else {
        count = std::make_unique<CustomerListCount>(setting);
        count->start(1, u"a"_s, CustomerSort::Nachname, Qt::AscendingOrder, 100, false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(waiting(), 10000);
    // well inside the wait for the file or the login
    QTest::qWait(300);
    // Started only now, so the time measured is that of the ending alone, without connecting or
    // waiting.
    QElapsedTimer ended;
    ended.start();
    if (stopped) {
        keys->stop();
        // The limit is far above the one second allowed, so a slow end is still measured and
        // reported in milliseconds by the check below.
        QTRY_VERIFY_WITH_TIMEOUT(keys->isFinished(), 20000);
    } else {
        // Only one of the two pointers was filled, and resetting an empty one does nothing, so no
        // distinction is needed.
        keys.reset();
        count.reset();
    }
    QVERIFY2(ended.elapsed() < 1000, qPrintable(u"%1 ms"_s.arg(ended.elapsed())));
}

// Provides the application object whose event loop delivers queued signals during the QTRY_
// checks. The moc file has to follow because the class is defined in this source and not in a
// header.
QTEST_MAIN(tst_CustomerListModel)
#include "tst_CustomerListModel.moc"
