#include "TestSupport.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

Q_DECLARE_METATYPE(FieldValue)
Q_DECLARE_METATYPE(Table)

using namespace Qt::Literals::StringLiterals;

namespace {

qint32 addCustomer(Connection &cn, const QString &name,
    const FieldValue &plz = FieldValue(QStringLiteral("12345")))
{
    Recordset rs(cn, Table::Kunden);
    rs.addNew();
    rs.setField(QStringLiteral("Nachname"), name);
    rs.setField(QStringLiteral("PLZ"), plz);
    rs.update();
    return rs.field(QStringLiteral("IDKunde")).toInt32();
}

qint32 addArticle(Connection &cn, const FieldValue &price = FieldValue(Currency::fromWhole(20)))
{
    Recordset rs(cn, Table::Artikel);
    rs.addNew();
    rs.setField(QStringLiteral("Artikelname"), QStringLiteral("Fenestra XP"));
    rs.setField(QStringLiteral("NettoPreis"), price);
    rs.setField(QStringLiteral("Mwst"), qint16(19));
    rs.update();
    return rs.field(QStringLiteral("IDArtikel")).toInt32();
}

qint32 addOrderLine(Connection &cn, qint32 customer, qint32 article)
{
    Recordset rs(cn, Table::Bestellungen);
    rs.addNew();
    rs.setField(QStringLiteral("IDKunde"), customer);
    rs.setField(QStringLiteral("IDArtikel"), article);
    rs.setField(QStringLiteral("BestellungsNr"), qint16(1));
    rs.setField(QStringLiteral("bestellDatum"), DateValue::fromYmd(2008, 4, 9));
    rs.setField(QStringLiteral("Stück"), 3.0f);
    rs.update();
    return rs.field(QStringLiteral("IDBestellungen")).toInt32();
}

QList<qint32> keys(Connection &cn, Statement statement, const QString &column)
{
    QList<qint32> result;
    Recordset rs(cn, statement);
    while (!rs.eof()) {
        result << rs.field(column).toInt32();
        rs.moveNext();
    }
    return result;
}

} // namespace

class tst_database : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyTables_data() { TestSupport::addEngineRows(); }
    void emptyTables();
    void keysContinueAfterDeletion_data() { TestSupport::addEngineRows(); }
    void keysContinueAfterDeletion();
    void newRowKnowsItsOwnKey_data() { TestSupport::addEngineRows(); }
    void newRowKnowsItsOwnKey();
    void columnValues_data();
    void columnValues();
    void refusedValues_data();
    void refusedValues();
    void foreignKeys_data() { TestSupport::addEngineRows(); }
    void foreignKeys();
    void editRowByKey_data() { TestSupport::addEngineRows(); }
    void editRowByKey();
    void statements_data() { TestSupport::addEngineRows(); }
    void statements();
    void rollbackKeepsEarlierData_data() { TestSupport::addEngineRows(); }
    void rollbackKeepsEarlierData();
    void unreachableDatabase_data();
    void unreachableDatabase();
    void defaultFolderIsMade();
    void twoConnectionsOnOneFile();
    void moveNextAsFirstCall_data();
    void moveNextAsFirstCall();
    void closedRecordsetFails_data() { TestSupport::addEngineRows(); }
    void closedRecordsetFails();
};

void tst_database::emptyTables()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    for (Table table : Schema::allTables()) {
        Recordset rs(cn, table);
        QVERIFY(rs.eof());
        KUNDORA_EXPECT_ERROR(rs.field(0), KundoraError::DataAccess);
    }
    QVERIFY(cn.value(Statement::HighestOrderLineKey).isNull());
    QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 0);
    QCOMPARE(cn.value(Statement::ArticleCount).toInt32(), 0);
    QVERIFY(keys(cn, Statement::CustomerKeys, QStringLiteral("IDKunde")).isEmpty());
}

void tst_database::keysContinueAfterDeletion()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    qint32 customer = 0, article = 0, line = 0;
    KUNDORA_TRY({
        Connection cn(setting);
        for (int i = 0; i < 3; ++i) {
            customer = addCustomer(cn, QStringLiteral("Hagedorn"));
            article = addArticle(cn);
            line = addOrderLine(cn, customer, article);
        }
        cn.execute(Statement::DeleteOrderLines);
        cn.execute(Statement::DeleteArticles);
        cn.execute(Statement::DeleteCustomers);
        QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 0);
    });
    // a new connection, as the next run would open
    KUNDORA_TRY({
        Connection cn(setting);
        const qint32 newCustomer = addCustomer(cn, QStringLiteral("Wittkamp"));
        const qint32 newArticle = addArticle(cn);
        QVERIFY2(newCustomer > customer, qPrintable(QString::number(newCustomer)));
        QVERIFY(newArticle > article);
        QVERIFY(addOrderLine(cn, newCustomer, newArticle) > line);
    });
}

void tst_database::newRowKnowsItsOwnKey()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY({
        Connection mine(setting);
        Connection other(setting);
        Recordset rs(mine, Table::Kunden);
        rs.addNew();
        rs.setField(QStringLiteral("Nachname"), QStringLiteral("Brandt"));
        rs.update();
        // another desktop stores a customer right after ours
        const qint32 theirs = addCustomer(other, QStringLiteral("Focke"));
        const qint32 ours = rs.field(QStringLiteral("IDKunde")).toInt32();
        QVERIFY(ours != theirs);
        Recordset check = Recordset::byKey(mine, Table::Kunden, ours);
        QCOMPARE(check.field(QStringLiteral("Nachname")).toText(), QStringLiteral("Brandt"));
    });
}

// Each row writes one value into one column and reads it back through a new connection.
void tst_database::columnValues_data()
{
    QTest::addColumn<TestSupport::Engine>("engine");
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<FieldValue>("written");
    QTest::addColumn<FieldValue>("read");

    const FieldValue date1970(DateValue::fromDate(QDate(1970, 12, 24)));
    for (auto e : TestSupport::engines()) {
        TestSupport::newRow(e, "PLZ as text")
            << Table::Kunden << QStringLiteral("PLZ") << FieldValue(QStringLiteral("01234"))
            << FieldValue(QStringLiteral("01234"));
        TestSupport::newRow(e, "PLZ as single")
            << Table::Kunden << QStringLiteral("PLZ") << FieldValue(12345.0f)
            << FieldValue(QStringLiteral("12345"));
        TestSupport::newRow(e, "PLZ as long")
            << Table::Kunden << QStringLiteral("PLZ") << FieldValue(qint32(39999))
            << FieldValue(QStringLiteral("39999"));
        TestSupport::newRow(e, "Geburtsdatum as date")
            << Table::Kunden << QStringLiteral("Geburtsdatum") << date1970 << date1970;
        TestSupport::newRow(e, "Geburtsdatum as German text")
            << Table::Kunden << QStringLiteral("Geburtsdatum")
            << FieldValue(QStringLiteral("24.12.1970")) << date1970;
        TestSupport::newRow(e, "Geburtsdatum empty is null")
            << Table::Kunden << QStringLiteral("Geburtsdatum") << FieldValue(QString())
            << FieldValue();
        TestSupport::newRow(e, "Geburtsdatum time dropped")
            << Table::Kunden << QStringLiteral("Geburtsdatum")
            << FieldValue(DateValue::fromDays(date1970.toDate().days() + 0.75)) << date1970;
        TestSupport::newRow(e, "umlauts and ß") << Table::Kunden << QStringLiteral("Straße")
                                                << FieldValue(QStringLiteral("Bahnhofstraße"))
                                                << FieldValue(QStringLiteral("Bahnhofstraße"));
        TestSupport::newRow(e, "empty text stays text")
            << Table::Kunden << QStringLiteral("Vorname") << FieldValue(QString(QLatin1String("")))
            << FieldValue(QString(QLatin1String("")));
        TestSupport::newRow(e, "quote in text")
            << Table::Kunden << QStringLiteral("Nachname")
            << FieldValue(QStringLiteral("O'Brien\"; DROP TABLE Kunden; --"))
            << FieldValue(QStringLiteral("O'Brien\"; DROP TABLE Kunden; --"));
        TestSupport::newRow(e, "price 7.9 exact")
            << Table::Artikel << QStringLiteral("NettoPreis")
            << FieldValue(Currency::fromDouble(7.9))
            << FieldValue(Currency::fromTenThousandths(79000));
        TestSupport::newRow(e, "price four places")
            << Table::Artikel << QStringLiteral("NettoPreis")
            << FieldValue(Currency::fromTenThousandths(-12345678901234))
            << FieldValue(Currency::fromTenThousandths(-12345678901234));
        TestSupport::newRow(e, "price from German text")
            << Table::Artikel << QStringLiteral("NettoPreis")
            << FieldValue(QStringLiteral("1.234,5"))
            << FieldValue(Currency::fromTenThousandths(12345000));
        TestSupport::newRow(e, "Mwst 16-bit")
            << Table::Artikel << QStringLiteral("Mwst") << FieldValue(qint16(-32768))
            << FieldValue(qint16(-32768));
        TestSupport::newRow(e, "Mwst from text")
            << Table::Artikel << QStringLiteral("Mwst") << FieldValue(QStringLiteral("7"))
            << FieldValue(qint16(7));
    }
}

void tst_database::columnValues()
{
    QFETCH(TestSupport::Engine, engine);
    QFETCH(Table, table);
    QFETCH(QString, column);
    QFETCH(FieldValue, written);
    QFETCH(FieldValue, read);
    KUNDORA_FRESH_DATABASE(setting, engine);
    qint32 key = 0;
    KUNDORA_TRY({
        Connection cn(setting);
        Recordset rs(cn, table);
        rs.addNew();
        rs.setField(column, written);
        QCOMPARE(rs.field(column), read); // visible before the row is stored
        rs.update();
        key = rs.field(0).toInt32();
    });
    KUNDORA_TRY({
        Connection cn(setting);
        Recordset rs = Recordset::byKey(cn, table, key);
        QVERIFY(!rs.eof());
        QCOMPARE(rs.field(column), read);
    });
}

void tst_database::refusedValues_data()
{
    QTest::addColumn<TestSupport::Engine>("engine");
    QTest::addColumn<Table>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<int>("error");

    for (auto e : TestSupport::engines()) {
        TestSupport::newRow(e, "no date")
            << Table::Kunden << QStringLiteral("Geburtsdatum")
            << FieldValue(QStringLiteral("gestern")) << int(KundoraError::TypeMismatch);
        TestSupport::newRow(e, "30 February")
            << Table::Kunden << QStringLiteral("Geburtsdatum")
            << FieldValue(QStringLiteral("30.02.1970")) << int(KundoraError::TypeMismatch);
        TestSupport::newRow(e, "number as date")
            << Table::Kunden << QStringLiteral("Geburtsdatum") << FieldValue(qint32(5))
            << int(KundoraError::TypeMismatch);
        TestSupport::newRow(e, "surname too long")
            << Table::Kunden << QStringLiteral("Nachname") << FieldValue(QString(51, u'x'))
            << int(KundoraError::DataAccess);
        TestSupport::newRow(e, "PLZ with fraction")
            << Table::Kunden << QStringLiteral("PLZ") << FieldValue(12345.5f)
            << int(KundoraError::TypeMismatch);
        TestSupport::newRow(e, "key is not written")
            << Table::Kunden << QStringLiteral("IDKunde") << FieldValue(qint32(7))
            << int(KundoraError::DataAccess);
        TestSupport::newRow(e, "unknown column")
            << Table::Kunden << QStringLiteral("Strasse") << FieldValue(QStringLiteral("x"))
            << int(KundoraError::DataAccess);
        TestSupport::newRow(e, "Mwst overflow")
            << Table::Artikel << QStringLiteral("Mwst") << FieldValue(qint32(32768))
            << int(KundoraError::Overflow);
        TestSupport::newRow(e, "price no number")
            << Table::Artikel << QStringLiteral("NettoPreis") << FieldValue(QStringLiteral("teuer"))
            << int(KundoraError::TypeMismatch);
    }
}

void tst_database::refusedValues()
{
    QFETCH(TestSupport::Engine, engine);
    QFETCH(Table, table);
    QFETCH(QString, column);
    QFETCH(FieldValue, value);
    QFETCH(int, error);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    Recordset rs(cn, table);
    rs.addNew();
    try {
        rs.setField(column, value);
        QFAIL("the value was taken");
    } catch (const KundoraError &e) {
        QCOMPARE(e.number(), error);
        QVERIFY2(
            e.message().contains(column), qPrintable(e.message())); // the message names the column
    }
    rs.cancelUpdate();
    QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 0);
}

void tst_database::foreignKeys()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    qint32 article = 0;
    KUNDORA_TRY(article = addArticle(cn));
    KUNDORA_EXPECT_ERROR(addOrderLine(cn, 4711, article), KundoraError::DataAccess);
    qint32 customer = 0;
    KUNDORA_TRY(customer = addCustomer(cn, QStringLiteral("Kellner")));
    KUNDORA_TRY(addOrderLine(cn, customer, article));
    // customers with order lines cannot go first
    KUNDORA_EXPECT_ERROR(cn.execute(Statement::DeleteCustomers), KundoraError::DataAccess);
    QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 1);
}

void tst_database::editRowByKey()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    qint32 key = 0;
    KUNDORA_TRY(key = addCustomer(cn, QStringLiteral("Overbeck")));
    KUNDORA_TRY(addCustomer(cn, QStringLiteral("Winter")));
    KUNDORA_TRY({
        Recordset rs = Recordset::byKey(cn, Table::Kunden, key);
        QCOMPARE(rs.field(QStringLiteral("Nachname")).toText(), QStringLiteral("Overbeck"));
        rs.setField(QStringLiteral("Nachname"), QStringLiteral("Lindemann"));
        rs.setField(QStringLiteral("Geburtsdatum"), QStringLiteral("01.02.1960"));
        rs.update();
    });
    KUNDORA_TRY({
        Recordset rs = Recordset::byKey(cn, Table::Kunden, key);
        QCOMPARE(rs.field(QStringLiteral("Nachname")).toText(), QStringLiteral("Lindemann"));
        QCOMPARE(rs.field(QStringLiteral("Geburtsdatum")).toText(), QStringLiteral("01.02.1960"));
        QCOMPARE(rs.field(QStringLiteral("PLZ")).toText(), QStringLiteral("12345"));
        rs.moveNext();
        QVERIFY(rs.eof());
        Recordset missing = Recordset::byKey(cn, Table::Kunden, 999999);
        QVERIFY(missing.eof());
    });
    QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 2);
}

void tst_database::statements()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    QList<qint32> customers, articles;
    qint32 highest = 0;
    KUNDORA_TRY({
        for (int i = 0; i < 4; ++i)
            customers << addCustomer(cn, QStringLiteral("Schwarz"));
        for (int i = 0; i < 3; ++i)
            articles << addArticle(cn);
        for (int i = 0; i < 5; ++i)
            highest = addOrderLine(cn, customers.at(i % 4), articles.at(i % 3));
    });
    QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 4);
    QCOMPARE(cn.value(Statement::ArticleCount).toInt32(), 3);
    QCOMPARE(cn.value(Statement::HighestOrderLineKey).toInt32(), highest);
    auto sorted = [](QList<qint32> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    QCOMPARE(sorted(keys(cn, Statement::CustomerKeys, QStringLiteral("IDKunde"))), customers);
    QCOMPARE(sorted(keys(cn, Statement::ArticleKeys, QStringLiteral("IDArtikel"))), articles);
    // key lists are read only
    Recordset rs(cn, Statement::CustomerKeys);
    KUNDORA_EXPECT_ERROR(rs.addNew(), KundoraError::DataAccess);
    KUNDORA_EXPECT_ERROR(rs.setField(QStringLiteral("IDKunde"), 1), KundoraError::DataAccess);
    KUNDORA_EXPECT_ERROR(rs.update(), KundoraError::DataAccess);
    rs.close();

    KUNDORA_TRY({
        cn.execute(Statement::DeleteOrderLines);
        QVERIFY(cn.value(Statement::HighestOrderLineKey).isNull());
        cn.execute(Statement::DeleteArticles);
        cn.execute(Statement::DeleteCustomers);
    });
    QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 0);
    QCOMPARE(cn.value(Statement::ArticleCount).toInt32(), 0);
}

void tst_database::rollbackKeepsEarlierData()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY({
        Connection cn(setting);
        addCustomer(cn, QStringLiteral("Hagedorn"));
        cn.beginTransaction();
        cn.execute(Statement::DeleteCustomers);
        addCustomer(cn, QStringLiteral("Focke"));
        cn.rollback();
        QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 1);
        cn.beginTransaction();
        addCustomer(cn, QStringLiteral("Winter"));
        // closing without commit, as a command abandoned by an error does, undoes too
    });
    Connection cn(setting);
    QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 1);
    Recordset rs(cn, Table::Kunden);
    QCOMPARE(rs.field(QStringLiteral("Nachname")).toText(), QStringLiteral("Hagedorn"));
}

void tst_database::unreachableDatabase_data()
{
    QTest::addColumn<ConnectionSetting>("setting");
    QTest::addColumn<QString>("sentence");
    // a path with a typing error is refused, not made into an empty database
    ConnectionSetting folder;
    folder.sqliteFile = QStringLiteral("/tmp/kundora-kein-Ordner/Daten/KundoraSQL.sqlite");
    QTest::newRow("sqlite file in a folder that does not exist")
        << folder
        << QStringLiteral("Die Datenbank „/tmp/kundora-kein-Ordner/Daten/KundoraSQL.sqlite“ kann "
                          "nicht angelegt werden, den Ordner „/tmp/kundora-kein-Ordner/Daten“ gibt "
                          "es nicht; bitte ");
    ConnectionSetting longPath;
    longPath.sqliteFile = u"/tmp/"_s + QString(70'000, u'o') + u"/KundoraSQL.sqlite"_s;
    QTest::newRow("sqlite file in a folder of 70,000 characters")
        << longPath << u"Die Datenbank „/tmp/"_s + QString(115, u'o') + u"…“ kann nicht angelegt"_s;
    ConnectionSetting server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = 9; // discard: nothing listens
    QTest::newRow("postgres server not listening")
        << server << QStringLiteral("Der Datenbankserver „127.0.0.1:9“ ist nicht erreichbar; ");
    ConnectionSetting longHost;
    longHost.host = QString(70'000, u'h');
    QTest::newRow("postgres host name of 70,000 characters")
        << longHost
        << u"Der Datenbankserver „"_s + QString(120, u'h') + u"…“ ist nicht erreichbar; "_s;
}

void tst_database::unreachableDatabase()
{
    QFETCH(ConnectionSetting, setting);
    try {
        Connection cn(setting);
        QFAIL("opened");
    } catch (const KundoraError &error) {
        QFETCH(QString, sentence);
        QCOMPARE(error.number(), int(KundoraError::DataAccess));
        QVERIFY2(error.message().startsWith(sentence), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("; bitte ")), qPrintable(error.message()));
        QVERIFY2(error.message().size() < 600, qPrintable(error.message().left(600)));
    }
    if (setting.isEmbedded())
        QVERIFY(!QFileInfo(setting.sqlitePath()).absoluteDir().exists());
}

// The default file's folder is made, down from the user's data folder.
void tst_database::defaultFolderIsMade()
{
    const ConnectionSetting setting;
    const QString folder = QFileInfo(setting.sqlitePath()).absolutePath();
    QVERIFY(!folder.isEmpty());
    QDir(folder).removeRecursively();
    KUNDORA_TRY(Connection cn(setting); QCOMPARE(cn.value(Statement::CustomerCount).toInt32(), 0));
    QVERIFY(QFileInfo::exists(setting.sqlitePath()));
    Connection::releaseDatabases();
    QDir(folder).removeRecursively();
}

void tst_database::twoConnectionsOnOneFile()
{
    KUNDORA_FRESH_DATABASE(setting, TestSupport::Engine::SQLite);
    Connection writer(setting);
    Connection reader(setting);
    KUNDORA_TRY({
        writer.beginTransaction();
        addCustomer(writer, QStringLiteral("Brandt"));
        // the other window still reads while a run writes
        QCOMPARE(reader.value(Statement::CustomerCount).toInt32(), 0);
        writer.commit();
        QCOMPARE(reader.value(Statement::CustomerCount).toInt32(), 1);
    });
}

void tst_database::moveNextAsFirstCall_data()
{
    QTest::addColumn<TestSupport::Engine>("engine");
    QTest::addColumn<bool>("askEofFirst");
    for (TestSupport::Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "straight away") << false;
        TestSupport::newRow(engine, "after eof") << true;
    }
}

void tst_database::moveNextAsFirstCall()
{
    QFETCH(TestSupport::Engine, engine);
    QFETCH(bool, askEofFirst);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    KUNDORA_TRY({
        for (const QString &name :
            { QStringLiteral("Erster"), QStringLiteral("Zweiter"), QStringLiteral("Dritter") })
            addCustomer(cn, name);
    });
    QStringList order;
    KUNDORA_TRY({
        Recordset all(cn, Table::Kunden);
        while (!all.eof()) {
            order << all.field(QStringLiteral("Nachname")).toText();
            all.moveNext();
        }
    });
    QCOMPARE(order.size(), 3);
    // a record set stands on its first row from the start: MoveNext goes to the second
    Recordset rs(cn, Table::Kunden);
    if (askEofFirst)
        QVERIFY(!rs.eof());
    KUNDORA_TRY(rs.moveNext());
    QCOMPARE(rs.field(QStringLiteral("Nachname")).toText(), order.at(1));
    KUNDORA_TRY(rs.moveNext());
    KUNDORA_TRY(rs.moveNext());
    QVERIFY(rs.eof());
    KUNDORA_EXPECT_ERROR(rs.moveNext(), KundoraError::DataAccess);
}

void tst_database::closedRecordsetFails()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    Recordset rs(cn, Table::Kunden);
    rs.close();
    KUNDORA_EXPECT_ERROR(rs.eof(), KundoraError::DataAccess);
    KUNDORA_EXPECT_ERROR(rs.addNew(), KundoraError::DataAccess);
    cn.close();
    KUNDORA_EXPECT_ERROR(cn.value(Statement::CustomerCount), KundoraError::DataAccess);
}

QTEST_GUILESS_MAIN(tst_database)
#include "tst_database.moc"
