/*
 * Checks the removal of a customer, in which a question to the user stands between looking the
 * customer up and deleting. remove() gets that question as a callback, and the test uses the
 * callback to let a second client act at the one moment where the first look can go stale. Each
 * row then compares the result, the questions asked and the customers left in the database. The
 * naming of a customer is tested separately, on rows built in memory.
 */
#include "OrderFixture.h"
#include "TestSupport.h"

#include "addresses/CustomerRemoval.h"
#include "data/Connection.h"
#include "data/CustomerStore.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;
using Outcome = CustomerRemoval::Outcome;

Q_DECLARE_METATYPE(CustomerRemoval::Outcome)

namespace {

// What another client does while the question is open.
enum class Meanwhile { Nothing, OrderArrives, DeletedElsewhere };

// Looks with a connection of its own, so it sees what was committed and not what CustomerRemoval
// believes.
bool exists(const ConnectionSetting &setting, qint32 key)
{
    Connection connection(setting);
    return CustomerStore(connection).find(key).has_value();
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class tst_customerremoval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void remove_data();
    void remove();
    void missingCustomerIsNotAsked_data() { TestSupport::addEngineRows("missing"); }
    void missingCustomerIsNotAsked();
    void names_data();
    void names();
};

// The orders column is the count the result reports, not the number before the call: an order that
// arrives during the question turns 0 into 1. Where asked is false the answer is true, so a
// removal that ignored the orders would delete and be noticed.
void tst_customerremoval::remove_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("ordersBefore"); // orders of two lines each
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("orders");
    QTest::addColumn<bool>("remains");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "yes deletes")
            << 0 << Meanwhile::Nothing << true << true << Outcome::Deleted << 0 << false;
        TestSupport::newRow(engine, "no keeps")
            << 0 << Meanwhile::Nothing << false << true << Outcome::Kept << 0 << true;
        TestSupport::newRow(engine, "one order: refused unasked")
            << 1 << Meanwhile::Nothing << true << false << Outcome::HasOrders << 1 << true;
        TestSupport::newRow(engine, "orders counted, not lines")
            << 3 << Meanwhile::Nothing << true << false << Outcome::HasOrders << 3 << true;
        TestSupport::newRow(engine, "order arrives during the question")
            << 0 << Meanwhile::OrderArrives << true << true << Outcome::HasOrders << 1 << true;
        TestSupport::newRow(engine, "deleted elsewhere during the question")
            << 0 << Meanwhile::DeletedElsewhere << true << true << Outcome::NotFound << 0 << false;
    }
}

void tst_customerremoval::remove()
{
    QFETCH(Engine, engine);
    QFETCH(int, ordersBefore);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(Outcome, outcome);
    QFETCH(int, orders);
    QFETCH(bool, remains);
    KUNDORA_FRESH_DATABASE(setting, engine);

    qint32 key = 0;
    qint32 other = 0;
    qint32 article = 0;
    KUNDORA_TRY({
        Connection connection(setting);
        const QList<qint32> keys
            = OrderFixture::addCustomers(connection, { u"Lindqvist"_s, u"Abel"_s });
        key = keys.at(0);
        other = keys.at(1);
        article = OrderFixture::addArticles(connection, OrderFixture::threeArticles()).at(0);
        QList<NewOrderLine> lines;
        for (int order = 1; order <= ordersBefore; ++order) {
            // Two lines share each order number, so three orders make six lines. A count of lines
            // would report 6 where the row expects 3.
            for (int line = 0; line < 2; ++line)
                lines.append({ key, article, qint16(order) });
        }
        OrderFixture::addOrderLines(connection, lines);
    });

    QStringList questions;
    // Runs after the first look at the orders and before the deletion. The other client commits
    // its change before the answer is returned, so remove() has to notice it when deleting and
    // cannot rely on what it saw earlier.
    const auto confirm = [&](const QString &name) {
        questions << name;
        Connection elsewhere(setting);
        switch (meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::OrderArrives:
            OrderFixture::addOrderLines(elsewhere, { { key, article, qint16(9) } });
            break;
        case Meanwhile::DeletedElsewhere:
            CustomerStore(elsewhere).remove(key);
            break;
        }
        return answer;
    };
    CustomerRemoval::Result result;
    KUNDORA_TRY(result = CustomerRemoval(setting).remove(key, confirm));

    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.orders, orders);
    // The name is filled in for every outcome, even when the customer is gone by the end, because
    // it was read before the question.
    QCOMPARE(result.name, u"„Lindqvist, Vera“"_s);
    // Comparing the whole list checks three things at once: whether the question came, that it
    // came once, and that it used the same name as the result.
    QCOMPARE(questions, asked ? QStringList { result.name } : QStringList());
    QCOMPARE(result.leftTheList(), outcome == Outcome::Deleted || outcome == Outcome::NotFound);
    QCOMPARE(exists(setting, key), remains);
    // The second customer must survive each case, which catches a deletion without a proper key.
    QVERIFY(exists(setting, other));
}

void tst_customerremoval::missingCustomerIsNotAsked()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    bool asked = false;
    CustomerRemoval::Result result;
    KUNDORA_TRY(result = CustomerRemoval(setting).remove(4711, [&asked](const QString &) {
        asked = true;
        return true;
    }));
    QCOMPARE(result.outcome, Outcome::NotFound);
    // Without a row there is no name to report, and the result still says that the entry left the
    // list.
    QCOMPARE(result.name, QString());
    QVERIFY(result.leftTheList());
    QVERIFY(!asked);
}

void tst_customerremoval::names_data()
{
    QTest::addColumn<QString>("nachname");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("ort");
    QTest::addColumn<QString>("name");
    QTest::newRow("all three") << u"Lindqvist"_s << u"Vera"_s << u"Bonn"_s
                               << u"„Lindqvist, Vera“ aus Bonn"_s;
    QTest::newRow("blanks around")
        << u" Lindqvist "_s << u"  Vera"_s << u"Bonn  "_s << u"„Lindqvist, Vera“ aus Bonn"_s;
    QTest::newRow("no first name")
        << u"Lindqvist"_s << QString() << u"Bonn"_s << u"„Lindqvist“ aus Bonn"_s;
    // Blank parts count as missing. The comma needs both names and "aus" needs a town, so only
    // "Vera" and "Bonn" give „Vera“ aus Bonn.
    QTest::newRow("no surname") << u"  "_s << u"Vera"_s << u"Bonn"_s << u"„Vera“ aus Bonn"_s;
    QTest::newRow("no town") << u"Lindqvist"_s << u"Vera"_s << u" "_s << u"„Lindqvist, Vera“"_s;
    QTest::newRow("nothing") << QString() << QString() << QString() << u"„“"_s;
}

void tst_customerremoval::names()
{
    QFETCH(QString, nachname);
    QFETCH(QString, vorname);
    QFETCH(QString, ort);
    QFETCH(QString, name);
    CustomerRow row;
    row.nachname = nachname;
    row.vorname = vorname;
    row.ort = ort;
    QCOMPARE(CustomerRemoval::nameOf(row), name);
}

QTEST_GUILESS_MAIN(tst_customerremoval)
#include "tst_customerremoval.moc"
