#include "CustomerFixture.h"
#include "TestSupport.h"

#include "customerlist/CustomerListModel.h"

#include <QSet>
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

QList<qint32> keysOfRows(const CustomerListModel &model, const QList<int> &rows)
{
    QList<qint32> keys;
    for (int row : rows)
        keys.append(model.data(model.index(row, 0), CustomerListModel::IdRole).toInt());
    return keys;
}

} // namespace

// The list of many customers, compared with the plain query of its keys: every page read in
// any order, the end read first, and the row of a customer.
class tst_CustomerListPositions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameRowsAsPlainQuery_data();
    void sameRowsAsPlainQuery();

private:
    static constexpr int Count = 5000;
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
    QList<qint32> expected;
    {
        Connection connection(setting);
        KUNDORA_TRY(expected = CustomerDirectory(connection)
                                   .keys(filter, CustomerListModel::sortKey(column), order));
    }
    QVERIFY(expected.size() > CustomerListModel::PageSize * 3);

    const auto freshModel = [&](CustomerListModel &model) {
        model.load(setting);
        model.sort(column, order);
        if (!before.isEmpty())
            model.setFilter(before);
        model.setFilter(filter);
        QCOMPARE(model.errorText(), QString());
        QCOMPARE(model.rowCount(), int(expected.size()));
    };
    const int last = int(expected.size()) - 1;
    {
        // End first, then the middle, then the start, as a user jumps.
        CustomerListModel model;
        freshModel(model);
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
        freshModel(model);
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

QTEST_GUILESS_MAIN(tst_CustomerListPositions)
#include "tst_CustomerListPositions.moc"
