#include "CustomerFixture.h"
#include "TestSupport.h"

#include "customerlist/CustomerListModel.h"
#include "data/CustomerStore.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <map>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// Many customers share a surname, some differ in case or umlaut alone, some have none, and
// the keys do not follow any column: a page, a position or a tie-break read wrongly shows.
QList<CustomerRow> largeFixture(int count)
{
    const QStringList surnames { u"Müller"_s, u"müller"_s, u"MÜLLER"_s, u"Mueller"_s, u"Meier"_s,
        u"Maier"_s, u"Öztürk"_s, u"Ozturk"_s, u"Strauß"_s, u"Strauss"_s, u"Lehmann"_s, u"lehmann"_s,
        u"Schulz"_s, u"Adler"_s, u"Zander"_s, u"Becker"_s, u"Ähnlich"_s };
    const QStringList firstNames { u"Anna"_s, u"Jörg"_s, u"Lena"_s, u"Paul"_s, QString() };
    const QStringList towns { u"Köln"_s, u"Bonn"_s, u"Essen"_s, u"Ulm"_s, u"Gießen"_s, QString() };
    QList<CustomerRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int mixed = int((qint64(i) * 7919) % count);
        CustomerRow row
            = customer(mixed % 101 == 0 ? QString() : surnames.at(mixed % surnames.size()),
                firstNames.at(mixed % firstNames.size()), towns.at((mixed / 7) % towns.size()));
        row.strasse = u"Weg %1"_s.arg(mixed % 50);
        row.plz = QString::number(10000 + mixed % 300);
        row.geburtsdatum = mixed % 13 == 0
            ? std::nullopt
            : std::optional(DateValue::fromYmd(1950 + mixed % 40, 1 + mixed % 12, 1));
        row.telefonnummer = u"0228 %1"_s.arg(mixed % 90);
        rows.append(row);
    }
    return rows;
}

// The list's order as a plain query states it, over every customer: the column, its
// tie-breakers (name, first name and town for the name; name and first name for the others),
// the key (alone for its own column); descending the same read backwards.
QList<qint32> referenceOrder(
    const ConnectionSetting &setting, Engine engine, int column, Qt::SortOrder order)
{
    const QString name = CustomerListModel::columnTitle(column);
    QStringList parts { name == u"Telefon"_s ? u"Telefonnummer"_s
            : name == u"Name"_s              ? u"Nachname"_s
                                             : name,
        u"Nachname"_s, u"Vorname"_s };
    if (column == CustomerListModel::Kundennummer)
        parts.clear();
    else if (column == CustomerListModel::Name)
        parts = QStringList { u"Nachname"_s, u"Vorname"_s, u"Ort"_s };
    else if (column == CustomerListModel::Vorname)
        parts = QStringList { u"Vorname"_s, u"Nachname"_s };
    const bool ascending = order == Qt::AscendingOrder;
    QStringList terms;
    for (const QString &part : std::as_const(parts)) {
        // SQLite: by the program's fold of each text, as the list always sorted
        const QString value = engine == Engine::SQLite && part != u"Geburtsdatum"_s
            ? u"kundora_sortkey(\"%1\")"_s.arg(part)
            : u"\"%1\""_s.arg(part);
        terms << value + (ascending ? u" ASC NULLS FIRST"_s : u" DESC NULLS LAST"_s);
    }
    terms << (ascending ? u"\"IDKunde\" ASC"_s : u"\"IDKunde\" DESC"_s);
    Connection connection(setting);
    QSqlQuery query = connection.prepare(
        u"SELECT \"IDKunde\" FROM \"Kunden\" ORDER BY "_s + terms.join(u", "_s));
    connection.exec(query);
    QList<qint32> keys;
    while (query.next())
        keys.append(query.value(0).toInt());
    return keys;
}

// The list's order, of the customers the filter finds.
QList<qint32> expectedOrder(const ConnectionSetting &setting, Engine engine, int column,
    Qt::SortOrder order, const QString &filter)
{
    Connection connection(setting);
    const QList<qint32> found = CustomerDirectory(connection).keys(filter);
    const QSet<qint32> matching(found.cbegin(), found.cend());
    QList<qint32> expected;
    for (const qint32 key : referenceOrder(setting, engine, column, order)) {
        if (matching.contains(key))
            expected.append(key);
    }
    return expected;
}

// Through the program's own connection, which keeps the stored sort keys, as the editor does.
void setText(
    const ConnectionSetting &setting, qint32 key, const QString &column, const QString &text)
{
    Connection connection(setting);
    Recordset row = Recordset::byKey(connection, Table::Kunden, key);
    row.setField(column, FieldValue(text));
    row.update();
    row.close();
}

QList<qint32> keysOfRows(const CustomerListModel &model, const QList<int> &rows)
{
    QList<qint32> keys;
    for (int row : rows)
        keys.append(model.data(model.index(row, 0), CustomerListModel::IdRole).toInt());
    return keys;
}

} // namespace

// The list of many customers, compared with a plain query of its order: every page read in any
// order, the end read first, and the row of a customer; and each column's tie-breakers.
class tst_CustomerListPositions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameRowsAsPlainQuery_data();
    void sameRowsAsPlainQuery();
    void tieBreakers_data();
    void tieBreakers();
    void reselection_data();
    void reselection();

private:
    static constexpr int Count = 5000;
    // The reselection's own, which its cases change.
    std::map<Engine, ConnectionSetting> m_changed;
    // One fixture per engine for every row of the table: building it is most of the time.
    std::map<Engine, ConnectionSetting> m_databases;
};

void tst_CustomerListPositions::sameRowsAsPlainQuery_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("filter");
    // typed first, as when the filter's text grows key by key
    QTest::addColumn<QString>("before");
    const QList<std::pair<QString, QString>> filters { { QString(), QString() },
        { u"l"_s, QString() }, { u"MÜ"_s, QString() }, { u"le"_s, u"l"_s }, { u"MÜL"_s, u"MÜ"_s } };
    for (Engine engine : TestSupport::engines()) {
        for (int column = 0; column < CustomerListModel::ColumnCount; ++column) {
            const QByteArray header = CustomerListModel::columnTitle(column).toUtf8();
            for (Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
                for (const auto &[filter, before] : filters) {
                    const QByteArray name = header
                        + (order == Qt::AscendingOrder ? " ascending" : " descending")
                        + (filter.isEmpty() ? QByteArray() : " filter " + filter.toUtf8());
                    TestSupport::newRow(engine, name.constData())
                        << column << order << filter << before;
                }
            }
        }
    }
}

void tst_CustomerListPositions::sameRowsAsPlainQuery()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, filter);
    QFETCH(QString, before);
    if (!m_databases.contains(engine)) {
        KUNDORA_FRESH_DATABASE(made, engine);
        KUNDORA_TRY(addCustomers(made, largeFixture(Count)));
        m_databases.emplace(engine, made);
    }
    const ConnectionSetting setting = m_databases.at(engine);
    // the order from the reference, the rows from the filter
    QList<qint32> expected;
    // A filter is first looked for among this many customers of the order, the table's size
    // unless told; the list is then complete at once. Told less, the list shows what it finds
    // there, and the rest follows.
    constexpr int Within = 1000;
    int nearStart = 0;
    KUNDORA_TRY({
        Connection connection(setting);
        const QList<qint32> found = CustomerDirectory(connection).keys(filter);
        const QSet<qint32> matching(found.cbegin(), found.cend());
        const QList<qint32> all = referenceOrder(setting, engine, column, order);
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (matching.contains(all.at(i))) {
                expected.append(all.at(i));
                if (i < Within)
                    ++nearStart;
            }
        }
        QCOMPARE(expected.size(), found.size());
    });
    QVERIFY(expected.size() > CustomerListModel::PageSize * 3);

    // held: a count that comes is kept back until the caller lets it in.
    const auto filtered = [&](CustomerListModel &model, int within, bool held) {
        model.holdLateCounts(held);
        model.setFirstPageWithin(within);
        model.load(setting);
        model.sort(column, order);
        if (!before.isEmpty())
            model.setFilter(before);
        model.setFilter(filter);
        QCOMPARE(model.errorText(), QString());
        QCOMPARE(model.isCountingFound(), !filter.isEmpty() && within < Count);
    };
    const auto freshModel = [&](CustomerListModel &model, int within) {
        filtered(model, within, false);
        QTRY_VERIFY(!model.isCountingFound());
        QCOMPARE(model.rowCount(), int(expected.size()));
    };
    const int last = int(expected.size()) - 1;
    const int far = last / 3 * 2;
    if (!filter.isEmpty()) {
        // While the rest is missing: what the first customers of the order hold. With a page
        // of them, the row of a customer brings the rows up to it into the list, also when it
        // was last seen in the back half; with less, the row needs all found, which it reads.
        // Then what the count brings.
        CustomerListModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filtered(model, Within, true);
        const int first = std::min(nearStart, int(CustomerListModel::PageSize));
        QCOMPARE(model.rowCount(), first);
        QList<int> firstRows;
        for (int row = 0; row < first; ++row)
            firstRows.append(row);
        QCOMPARE(keysOfRows(model, firstRows), expected.mid(0, first));
        QCOMPARE(model.rowOfKey(Count + 10), std::optional<int>());
        QVERIFY(model.isCountingFound());
        QSignalSpy counted(&model, &CustomerListModel::totalChanged);
        if (first == CustomerListModel::PageSize) {
            QCOMPARE(model.rowOfKey(expected.at(7), last - 7), std::optional(7));
            QCOMPARE(model.rowOfKey(expected.at(far), far), std::optional(far));
            QCOMPARE(model.rowCount(), far + 1);
            QCOMPARE(model.rowOfKey(expected.at(far / 2)), std::optional(far / 2));
            QCOMPARE(model.rowCount(), far + 1);
            QCOMPARE(keysOfRows(model, { far, far - 1, far / 2, CustomerListModel::PageSize }),
                QList<qint32>({ expected.at(far), expected.at(far - 1), expected.at(far / 2),
                    expected.at(CustomerListModel::PageSize) }));
            QVERIFY(model.isCountingFound());
        } else {
            QCOMPARE(model.rowOfKey(expected.at(far), far), std::optional(far));
            QVERIFY(!model.isCountingFound());
            QCOMPARE(counted.size(), 1);
        }
        model.holdLateCounts(false);
        QTRY_VERIFY(!model.isCountingFound());
        QCOMPARE(counted.size(), 1);
        QCOMPARE(model.rowCount(), int(expected.size()));
        QCOMPARE(keysOfRows(model, { last, far, last - CustomerListModel::PageSize, 0 }),
            QList<qint32>({ expected.at(last), expected.at(far),
                expected.at(last - CustomerListModel::PageSize), expected.at(0) }));
        QCOMPARE(model.rowOfKey(expected.at(last), last), std::optional(last));
        QCOMPARE(model.errorText(), QString());
    }
    {
        // End first, then the middle, then the start, as a user jumps.
        CustomerListModel model;
        freshModel(model, Within);
        const QList<int> jumps { last, last / 2, 0, last - CustomerListModel::PageSize };
        QList<qint32> atJumps;
        for (int row : jumps)
            atJumps.append(expected.at(row));
        QCOMPARE(keysOfRows(model, jumps), atJumps);
        QList<int> everyRow;
        for (int row = 0; row <= last; ++row)
            everyRow.append(row);
        QCOMPARE(keysOfRows(model, everyRow), expected);
    }
    {
        CustomerListModel model;
        freshModel(model, Count);
        for (int row = 0; row <= last; row += 97) {
            QCOMPARE(model.rowOfKey(expected.at(row)), std::optional(row));
            // counted from the end where it was seen in the back half, right or not
            QCOMPARE(model.rowOfKey(expected.at(row), row), std::optional(row));
            QCOMPARE(model.rowOfKey(expected.at(row), last - row), std::optional(row));
        }
        QCOMPARE(model.rowOfKey(expected.at(last)), std::optional(last));
        QCOMPARE(model.rowOfKey(Count + 10), std::optional<int>());
        const QSet<qint32> shown(expected.cbegin(), expected.cend());
        for (qint32 key = 1, left = 0; key <= Count && left < 5; ++key) {
            if (!shown.contains(key)) {
                QCOMPARE(model.rowOfKey(key), std::optional<int>());
                ++left;
            }
        }
        QCOMPARE(model.errorText(), QString());
    }
}

void tst_CustomerListPositions::tieBreakers_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<qint32>>("ascending");
    // Customers 2 and 5 are alike but for the key; 3 and 4 differ in the town alone, which
    // only the name's order looks at; each other column sets one customer apart.
    const QList<std::pair<int, QList<qint32>>> orders {
        { CustomerListModel::Name, { 2, 5, 4, 3, 1 } },
        { CustomerListModel::Vorname, { 3, 4, 2, 5, 1 } },
        { CustomerListModel::Ort, { 4, 1, 2, 5, 3 } },
        { CustomerListModel::Strasse, { 3, 2, 5, 4, 1 } },
        { CustomerListModel::Plz, { 1, 2, 5, 3, 4 } },
        { CustomerListModel::Geburtsdatum, { 4, 2, 5, 3, 1 } },
        { CustomerListModel::Telefon, { 2, 3, 4, 1, 5 } },
        { CustomerListModel::Kundennummer, { 1, 2, 3, 4, 5 } },
    };
    for (Engine engine : TestSupport::engines()) {
        for (const auto &[column, ascending] : orders)
            TestSupport::newRow(engine, CustomerListModel::columnTitle(column).toUtf8().constData())
                << column << ascending;
    }
}

void tst_CustomerListPositions::tieBreakers()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(QList<qint32>, ascending);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<CustomerRow> rows { customer(u"Weber"_s, u"Paul"_s, u"Bonn"_s),
        customer(u"Adler"_s, u"Paul"_s, u"Ulm"_s), customer(u"Weber"_s, u"Anna"_s, u"Ulm"_s),
        customer(u"Weber"_s, u"Anna"_s, u"Bonn"_s), customer(u"Adler"_s, u"Paul"_s, u"Ulm"_s) };
    rows[2].strasse = u"Am Weg 2"_s;
    rows[0].plz = u"10115"_s;
    rows[3].geburtsdatum.reset();
    rows[4].telefonnummer = u"0999 1"_s;
    KUNDORA_TRY(addCustomers(setting, rows));
    QList<qint32> descending = ascending;
    std::reverse(descending.begin(), descending.end());
    for (const Qt::SortOrder order : { Qt::AscendingOrder, Qt::DescendingOrder }) {
        CustomerListModel model;
        model.load(setting);
        model.sort(column, order);
        const QList<qint32> expected = order == Qt::AscendingOrder ? ascending : descending;
        QCOMPARE(keysOfRows(model, { 0, 1, 2, 3, 4 }), expected);
        for (int row = 0; row < 5; ++row)
            QCOMPARE(model.rowOfKey(expected.at(row)), std::optional(row));
        QCOMPARE(referenceOrder(setting, engine, column, order), expected);
    }
}

namespace {

enum class Change {
    Kept, // the editor stored the customer, its sort key as it was
    Moved, // the editor gave it another surname, which moves it far
    Added, // a new customer
    Removed, // the customer deleted, its neighbour selected
};

enum class Elsewhere {
    Nothing,
    Moved, // a customer from before it to the end
    Added, // a customer before it
};

} // namespace

void tst_CustomerListPositions::reselection_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("change");
    // where the customer is: 0 the first row, 1 the middle, 2 the last
    QTest::addColumn<int>("where");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("filter");
    // whether the keys of the whole list were read before the change
    QTest::addColumn<bool>("keysOfList");
    // what another program did meanwhile
    QTest::addColumn<int>("elsewhere");
    const int name = CustomerListModel::Name;
    const int town = CustomerListModel::Ort;
    const struct
    {
        const char *name;
        Change change;
        int where;
        int column;
        QString filter;
        Elsewhere elsewhere;
    } cases[] = {
        { "editor, key kept", Change::Kept, 1, name, QString(), Elsewhere::Nothing },
        { "editor, key kept, first row", Change::Kept, 0, name, QString(), Elsewhere::Nothing },
        { "editor, key kept, by town", Change::Kept, 1, town, QString(), Elsewhere::Nothing },
        { "editor, row moved", Change::Moved, 1, name, QString(), Elsewhere::Nothing },
        { "editor, last row moved", Change::Moved, 2, name, QString(), Elsewhere::Nothing },
        { "new customer", Change::Added, 1, name, QString(), Elsewhere::Nothing },
        { "delete first row", Change::Removed, 0, name, QString(), Elsewhere::Nothing },
        { "delete middle row", Change::Removed, 1, name, QString(), Elsewhere::Nothing },
        { "delete last row", Change::Removed, 2, name, QString(), Elsewhere::Nothing },
        { "filter, editor, key kept", Change::Kept, 1, name, u"l"_s, Elsewhere::Nothing },
        { "filter, row moved", Change::Moved, 1, name, u"l"_s, Elsewhere::Nothing },
        { "filter, delete middle row", Change::Removed, 1, name, u"l"_s, Elsewhere::Nothing },
        { "filter, new customer", Change::Added, 1, name, u"l"_s, Elsewhere::Nothing },
        { "editor, key kept, one moved elsewhere", Change::Kept, 1, name, QString(),
            Elsewhere::Moved },
        { "delete middle row, one moved elsewhere", Change::Removed, 1, name, QString(),
            Elsewhere::Moved },
        { "editor, key kept, one added elsewhere", Change::Kept, 1, name, QString(),
            Elsewhere::Added },
        { "new customer, one added elsewhere", Change::Added, 1, name, QString(),
            Elsewhere::Added },
    };
    for (Engine engine : TestSupport::engines()) {
        for (const auto &row : cases) {
            for (const bool keysOfList : { false, true }) {
                // the list reads its keys only unfiltered
                if (keysOfList && !row.filter.isEmpty())
                    continue;
                const QByteArray caseName
                    = QByteArray(row.name) + (keysOfList ? ", keys of the list" : ", rows read");
                TestSupport::newRow(engine, caseName.constData())
                    << int(row.change) << row.where << row.column << row.filter << keysOfList
                    << int(row.elsewhere);
            }
        }
    }
}

// The row found after the change is the customer's row in the list as a plain query orders
// it, at once where nothing else changed, and once the keys of the whole list are read where
// another program moved a customer past it; the rows around it are the list's too.
void tst_CustomerListPositions::reselection()
{
    QFETCH(Engine, engine);
    QFETCH(int, change);
    QFETCH(int, where);
    QFETCH(int, column);
    QFETCH(QString, filter);
    QFETCH(bool, keysOfList);
    QFETCH(int, elsewhere);
    if (!m_changed.contains(engine)) {
        KUNDORA_FRESH_DATABASE(made, engine);
        KUNDORA_TRY(addCustomers(made, largeFixture(Count)));
        m_changed.emplace(engine, made);
    }
    const ConnectionSetting setting = m_changed.at(engine);
    QList<qint32> before;
    KUNDORA_TRY(before = expectedOrder(setting, engine, column, Qt::AscendingOrder, filter));
    QVERIFY(before.size() > CustomerListModel::PageSize * 8);
    const int row = where == 0 ? 0 : where == 1 ? int(before.size() / 2) : int(before.size() - 1);

    CustomerListModel model;
    const QAbstractItemModelTester tester(
        &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy keysRead(&model, &CustomerListModel::keysOfListRead);
    model.load(setting);
    model.sort(column, Qt::AscendingOrder);
    model.setFilter(filter);
    QTRY_VERIFY(!model.isCountingFound());
    QCOMPARE(model.rowCount(), int(before.size()));
    // the selected row, as the view shows it
    QCOMPARE(model.data(model.index(row, 0), CustomerListModel::IdRole).toInt(), before.at(row));
    // The keys may have come while the count was waited for: wait() would miss them.
    if (keysOfList)
        QVERIFY(!keysRead.isEmpty() || keysRead.wait(10000));

    qint32 key = before.at(row);
    qint32 removed = 0;
    KUNDORA_TRY({
        switch (Change(change)) {
        case Change::Kept:
            setText(setting, key, u"Telefonnummer"_s, u"0228 99"_s);
            break;
        case Change::Moved: {
            Connection connection(setting);
            const bool early = CustomerStore(connection).find(key)->nachname.startsWith(u'A');
            connection.close();
            // both found by the filter
            setText(setting, key, u"Nachname"_s, early ? u"Zöller"_s : u"Adler"_s);
            break;
        }
        case Change::Added: {
            addCustomers(setting, { customer(u"Müller"_s, u"Lena"_s, u"Köln"_s) });
            Connection connection(setting);
            const QList<qint32> all = CustomerDirectory(connection).keys(QString());
            key = *std::max_element(all.cbegin(), all.cend());
            break;
        }
        case Change::Removed: {
            removed = key;
            key = row + 1 < before.size() ? before.at(row + 1) : before.at(row - 1);
            Connection connection(setting);
            QVERIFY(CustomerStore(connection).remove(removed).outcome
                == CustomerStore::Removal::Deleted);
            break;
        }
        }
        // one well before it goes to the end of the list
        if (Elsewhere(elsewhere) == Elsewhere::Moved)
            setText(setting, before.at(row - 40), u"Nachname"_s, u"Zz"_s);
        else if (Elsewhere(elsewhere) == Elsewhere::Added)
            addCustomers(setting, { customer(u"Aal"_s, u"Lena"_s, u"Ulm"_s) });
    });
    QList<qint32> after;
    KUNDORA_TRY(after = expectedOrder(setting, engine, column, Qt::AscendingOrder, filter));
    const int expected = int(after.indexOf(key));
    QVERIFY(expected >= 0);

    keysRead.clear();
    const std::optional<int> found = model.reloadAndFind(setting, key, removed, row);
    QCOMPARE(model.errorText(), QString());
    QVERIFY(found);
    const bool nothingElse = Elsewhere(elsewhere) == Elsewhere::Nothing;
    if (nothingElse) {
        QCOMPARE(model.rowCount(), int(after.size()));
        QCOMPARE(*found, expected);
    }
    const QPersistentModelIndex selected(model.index(*found, 0));
    if (!nothingElse)
        QVERIFY(!keysRead.isEmpty() || keysRead.wait(10000));
    QCOMPARE(model.rowCount(), int(after.size()));
    QCOMPARE(selected.row(), expected);
    QCOMPARE(model.data(selected, CustomerListModel::IdRole).toInt(), key);
    // the rows around it, and the page it is in, as the list has them
    QList<int> around;
    const int first = expected / CustomerListModel::PageSize * CustomerListModel::PageSize;
    for (int near = std::max(first - 2, 0);
         near < std::min(first + CustomerListModel::PageSize + 2, int(after.size())); ++near)
        around.append(near);
    QList<qint32> aroundKeys;
    for (const int near : std::as_const(around))
        aroundKeys.append(after.at(near));
    QCOMPARE(keysOfRows(model, around), aroundKeys);
}

QTEST_GUILESS_MAIN(tst_CustomerListPositions)
#include "tst_CustomerListPositions.moc"
