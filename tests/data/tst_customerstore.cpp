#include "TestSupport.h"

#include "data/Connection.h"
#include "data/CustomerStore.h"
#include "data/Recordset.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;
using Removal = CustomerStore::Removal;

Q_DECLARE_METATYPE(CustomerStore::Removal)

namespace {

qint32 addCustomer(Connection &cn, const QString &name)
{
    Recordset rs(cn, Table::Kunden);
    rs.addNew();
    rs.setField(u"Nachname"_s, name);
    rs.setField(u"Vorname"_s, u"Jens"_s);
    rs.setField(u"Ort"_s, u"Bonn"_s);
    rs.setField(u"Geburtsdatum"_s, DateValue::fromYmd(1970, 5, 6));
    rs.update();
    return rs.field(u"IDKunde"_s).toInt32();
}

// One order line per entry, with the order number given.
void addOrderLines(Connection &cn, qint32 customer, const QList<qint16> &orderNumbers)
{
    Recordset articles(cn, Table::Artikel);
    articles.addNew();
    articles.setField(u"Artikelname"_s, u"Tisch"_s);
    articles.update();
    const qint32 article = articles.field(u"IDArtikel"_s).toInt32();
    Recordset lines(cn, Table::Bestellungen);
    for (qint16 number : orderNumbers) {
        lines.addNew();
        lines.setField(u"IDKunde"_s, customer);
        lines.setField(u"IDArtikel"_s, article);
        lines.setField(u"BestellungsNr"_s, number);
        lines.setField(u"Stück"_s, qint32(1));
        lines.update();
    }
}

} // namespace

class tst_customerstore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void find_data() { TestSupport::addEngineRows("find"); }
    void find();
    void remove_data();
    void remove();
    void duplicateKeys_data();
    void duplicateKeys();
};

void tst_customerstore::duplicateKeys_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("nachname");
    QTest::addColumn<QString>("vorname");
    QTest::addColumn<QString>("plz");
    QTest::addColumn<int>("match"); // the stored customer (1 to 3) it matches, 0 for none
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "same") << u"Öztürk"_s << u"Ayşe"_s << u"40210"_s << 1;
        TestSupport::newRow(engine, "case and blanks")
            << u"  ÖZTÜRK "_s << u"ayşe"_s << u" 40210"_s << 1;
        TestSupport::newRow(engine, "other postcode")
            << u"Öztürk"_s << u"Ayşe"_s << u"40211"_s << 0;
        TestSupport::newRow(engine, "ß is no ss") << u"STRAUSS"_s << u""_s << u""_s << 0;
        TestSupport::newRow(engine, "null first name, empty typed")
            << u"Strauß"_s << u""_s << u""_s << 2;
        TestSupport::newRow(engine, "lowest of two keys") << u"Kahn"_s << u"Ida"_s << u"1"_s << 3;
    }
}

// The comparison of many rows at once finds what the address editor's question finds.
void tst_customerstore::duplicateKeys()
{
    QFETCH(Engine, engine);
    QFETCH(QString, nachname);
    QFETCH(QString, vorname);
    QFETCH(QString, plz);
    QFETCH(int, match);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    QList<qint32> keys;
    const auto add = [&](const QString &surname, const FieldValue &first, const QString &code) {
        Recordset rs(cn, Table::Kunden);
        rs.addNew();
        rs.setField(u"Nachname"_s, surname);
        rs.setField(u"Vorname"_s, first);
        rs.setField(u"PLZ"_s, code);
        rs.update();
        keys << rs.field(u"IDKunde"_s).toInt32();
    };
    KUNDORA_TRY(add(u"Öztürk"_s, u"Ayşe"_s, u"40210"_s));
    KUNDORA_TRY(add(u"Strauß"_s, FieldValue(), u""_s));
    KUNDORA_TRY(add(u"Kahn"_s, u"Ida"_s, u"1"_s));
    KUNDORA_TRY(add(u"kahn "_s, u"IDA"_s, u"1"_s));

    CustomerStore store(cn);
    std::optional<CustomerRow> one;
    QHash<QString, qint32> all;
    KUNDORA_TRY(one = store.findDuplicate(nachname, vorname, plz));
    KUNDORA_TRY(all = store.duplicateKeys());
    const qint32 expected = match > 0 ? keys.at(match - 1) : 0;
    QCOMPARE(one ? one->id : 0, expected);
    QCOMPARE(all.value(CustomerStore::duplicateKey(nachname, vorname, plz)), expected);
}

void tst_customerstore::find()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    qint32 key = 0;
    KUNDORA_TRY(key = addCustomer(cn, u"Jansen"_s));
    CustomerStore store(cn);
    std::optional<CustomerRow> row;
    KUNDORA_TRY(row = store.find(key));
    QVERIFY(row);
    QCOMPARE(row->id, key);
    QCOMPARE(row->nachname, u"Jansen"_s);
    QCOMPARE(row->ort, u"Bonn"_s);
    QCOMPARE(row->geburtsdatum, std::optional(DateValue::fromYmd(1970, 5, 6)));
    QCOMPARE(row->telefonnummer, QString());
    KUNDORA_TRY(row = store.find(key + 1));
    QVERIFY(!row);
}

void tst_customerstore::remove_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QList<qint16>>("orderNumbers");
    QTest::addColumn<CustomerStore::Removal>("outcome");
    QTest::addColumn<int>("orders");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "no orders") << QList<qint16>() << Removal::Deleted << 0;
        TestSupport::newRow(engine, "one order of one line")
            << QList<qint16> { 7 } << Removal::HasOrders << 1;
        // Lines of one order count once.
        TestSupport::newRow(engine, "two orders of three lines")
            << QList<qint16> { 3, 3, 9 } << Removal::HasOrders << 2;
    }
}

void tst_customerstore::remove()
{
    QFETCH(Engine, engine);
    QFETCH(QList<qint16>, orderNumbers);
    QFETCH(CustomerStore::Removal, outcome);
    QFETCH(int, orders);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    qint32 key = 0;
    qint32 other = 0;
    KUNDORA_TRY({
        key = addCustomer(cn, u"Jansen"_s);
        other = addCustomer(cn, u"Nachbar"_s);
        addOrderLines(cn, key, orderNumbers);
        addOrderLines(cn, other, { 1, 2, 4 });
    });
    const QStringList lines = TestSupport::snapshot(cn, Table::Bestellungen);
    const QStringList customers = TestSupport::snapshot(cn, Table::Kunden);

    CustomerStore store(cn);
    QCOMPARE(store.orderCount(key), orders);
    CustomerStore::RemoveResult result { Removal::NotFound };
    KUNDORA_TRY(result = store.remove(key));
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.orders, orders);
    // No cascade: the order lines stay, and so does a customer who has some.
    QCOMPARE(TestSupport::snapshot(cn, Table::Bestellungen), lines);
    if (outcome == Removal::Deleted) {
        QStringList remaining = customers;
        remaining.removeFirst();
        QCOMPARE(TestSupport::snapshot(cn, Table::Kunden), remaining);
        KUNDORA_TRY(result = store.remove(key));
        QCOMPARE(result.outcome, Removal::NotFound);
    } else {
        QCOMPARE(TestSupport::snapshot(cn, Table::Kunden), customers);
    }
}

QTEST_GUILESS_MAIN(tst_customerstore)

#include "tst_customerstore.moc"
