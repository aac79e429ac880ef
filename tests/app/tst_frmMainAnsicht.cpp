#include "CustomerFixture.h"
#include "GuiTestSupport.h"
#include "ShownWindow.h"
#include "TestSupport.h"

#include "app/KundoraApplication.h"
#include "app/frmMain.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/ConnectionLimits.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

CustomerRow person(const QString &nachname, std::optional<DateValue> geburtsdatum)
{
    CustomerRow row = customer(nachname);
    row.geburtsdatum = geburtsdatum;
    return row;
}

// Name order, birth-date order, the order of the dates' texts, the list's own column order
// (which folds case) and the key order all differ.
QList<CustomerRow> fixture()
{
    return {
        person(u"Meier"_s, DateValue::fromYmd(1990, 12, 1)),
        person(u"adler"_s, DateValue::fromYmd(1980, 1, 2)),
        person(u"Zorn"_s, std::nullopt),
        person(u"Özdemir"_s, DateValue::fromYmd(1981, 1, 2)),
        person(u"Bauer"_s, DateValue::fromYmd(1975, 6, 15)),
    };
}

} // namespace

class tst_frmMainAnsicht : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void menuEntriesReorderTheVisibleList_data();
    void menuEntriesReorderTheVisibleList();
    void emptyTable();
    void tooManyCustomersLeaveTheList();
    void databaseComingBackAfterAFailedStart();
    void lockedTables_data();
    void lockedTables();

private:
    ConnectionSetting m_setting;
};

void tst_frmMainAnsicht::init()
{
    MessageBox::setTestMode(true);
    const auto setting = TestSupport::freshDatabase(Engine::SQLite);
    QVERIFY(setting);
    m_setting = *setting;
}

void tst_frmMainAnsicht::cleanup()
{
    QVERIFY(TestSupport::nothingLeftOver());
}

void tst_frmMainAnsicht::menuEntriesReorderTheVisibleList_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("by name: ordinal, capitals first, Ö after Z")
        << u"mnuNachNameSortieren"_s
        << QStringList { u"Bauer"_s, u"Meier"_s, u"Zorn"_s, u"adler"_s, u"Özdemir"_s };
    QTest::newRow("by birth date: no date first, then earliest")
        << u"mnuNachDatumSortieren"_s
        << QStringList { u"Zorn"_s, u"Bauer"_s, u"adler"_s, u"Özdemir"_s, u"Meier"_s };
}

void tst_frmMainAnsicht::menuEntriesReorderTheVisibleList()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, names);
    KUNDORA_TRY(addCustomers(m_setting, fixture()));
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    const QStringList byColumn { u"adler"_s, u"Bauer"_s, u"Meier"_s, u"Zorn"_s, u"Özdemir"_s };
    QCOMPARE(shown.visibleNames(), byColumn);
    QCOMPARE(shown.window.customerCollection().count(), qint16(0));

    shown.entry(entry)->trigger();
    QCOMPARE(shown.visibleNames(), names);
    QCOMPARE(shown.window.customerCollection().count(), qint16(5));
    // No column claims to be the sort key of this order.
    QCOMPARE(shown.list()->horizontalHeader()->sortIndicatorSection(), -1);

    // The selected row is the customer shown there.
    shown.list()->setFocus();
    QTest::keyClick(shown.list(), Qt::Key_Home);
    QCOMPARE(shown.window.currentCustomerDisplay(), names.front() + u", Vera"_s);

    // The order lasts until the user sorts by a column: a click on "Name" sorts by it again.
    shown.clickHeader(CustomerListModel::Name);
    QCOMPARE(
        shown.list()->horizontalHeader()->sortIndicatorSection(), int(CustomerListModel::Name));
    QCOMPARE(shown.list()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(shown.visibleNames(), byColumn);

    // … or until the list is loaded anew.
    shown.entry(entry)->trigger();
    QCOMPARE(shown.visibleNames(), names);
    shown.window.customerList()->LoadCustomers();
    QCOMPARE(shown.visibleNames(), byColumn);
    QCOMPARE(
        shown.list()->horizontalHeader()->sortIndicatorSection(), int(CustomerListModel::Name));
}

void tst_frmMainAnsicht::emptyTable()
{
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    shown.entry(u"mnuNachNameSortieren"_s)->trigger();
    shown.entry(u"mnuNachDatumSortieren"_s)->trigger();
    QCOMPARE(shown.list()->model()->rowCount(), 0);
    QCOMPARE(shown.window.customerCollection().count(), qint16(0));
}

void tst_frmMainAnsicht::tooManyCustomersLeaveTheList()
{
    KUNDORA_TRY(addCustomers(m_setting, fixture()));
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    shown.entry(u"mnuNachDatumSortieren"_s)->trigger();
    const QStringList sorted = shown.visibleNames();

    KUNDORA_TRY(addCustomers(m_setting, numberedCustomers(SortableCollection::MaxEntries)));
    shown.entry(u"mnuNachNameSortieren"_s)->trigger();
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.front().text,
        u"Es sind 16.389 Kunden gespeichert, sortieren lassen sich höchstens 16.384. "
        u"Die Kundenliste bleibt, wie sie war."_s);
    QCOMPARE(boxes.front().icon, QMessageBox::Warning);
    QCOMPARE(shown.visibleNames(), sorted);
    QCOMPARE(shown.window.customerCollection().count(), qint16(5));
}

void tst_frmMainAnsicht::databaseComingBackAfterAFailedStart()
{
    // The database file's folder is a plain file at first, so nothing can be opened.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString blocked = folder.filePath(u"daten"_s);
    QFile blocker(blocked);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ConnectionSetting setting;
    setting.sqliteFile = blocked + u"/KundoraSQL.sqlite"_s;

    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    QCOMPARE(MessageBox::takeShown().size(), 1);
    auto *failure = shown.window.findChild<QLabel *>(u"lblFehler"_s);
    QVERIFY(failure->isVisible());

    // A database fault ends the command with its box and changes nothing.
    shown.entry(u"mnuNachNameSortieren"_s)->trigger();
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(failure->isVisible());
    QCOMPARE(shown.window.customerCollection().count(), qint16(0));

    // Once the database can be reached, the command shows the list in its order.
    QVERIFY(QFile::remove(blocked));
    QVERIFY(QDir().mkdir(blocked));
    KUNDORA_TRY(addCustomers(setting, fixture()));
    shown.entry(u"mnuNachNameSortieren"_s)->trigger();
    QVERIFY(!failure->isVisible());
    QVERIFY(shown.list()->isVisible());
    QCOMPARE(shown.visibleNames(),
        (QStringList { u"Bauer"_s, u"Meier"_s, u"Zorn"_s, u"adler"_s, u"Özdemir"_s }));
}

void tst_frmMainAnsicht::lockedTables_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("waited for") << false;
    QTest::newRow("Abbrechen") << true;
}

// The sort's read held up by another program's lock on the tables (the whole server frozen is
// the reliability suite's): the window goes on handling events and the notice comes after a
// second. Waited for, the list shows the order once the lock is gone; after "Abbrechen" the
// command says it was not done, the list stays as it was, and the next one sorts.
void tst_frmMainAnsicht::lockedTables()
{
    QFETCH(bool, cancel);
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    ConnectionLimits patient;
    patient.lockSeconds = 30;
    patient.replySeconds = 30;
    const TestSupport::LimitsInForce limits(patient);
    KUNDORA_TRY(addCustomers(setting, fixture()));
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    const QStringList byColumn = shown.visibleNames();
    auto lock = std::make_unique<TestSupport::WriterHoldingLock>(setting, true);
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, &release, [&lock] { lock.reset(); });
    if (!cancel)
        release.start(1300);

    const TestSupport::NoticeWatch notice(cancel);
    const TestSupport::EventGaps gaps;
    shown.entry(u"mnuNachNameSortieren"_s)->trigger();
    const QString heldUp = TestSupport::heldUpFault(gaps, notice);
    QVERIFY2(heldUp.isEmpty(), qPrintable(heldUp));
    QCOMPARE(notice.pressed(), cancel);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    const QStringList sorted { u"Bauer"_s, u"Meier"_s, u"Zorn"_s, u"adler"_s, u"Özdemir"_s };
    if (!cancel) {
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(shown.visibleNames(), sorted);
        return;
    }
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.contains(u"wurde abgebrochen"_s), qPrintable(boxes.at(0).text));
    QCOMPARE(shown.visibleNames(), byColumn);
    QCOMPARE(shown.window.customerCollection().count(), qint16(0));
    lock.reset();
    shown.entry(u"mnuNachNameSortieren"_s)->trigger();
    QCOMPARE(MessageBox::takeShown().size(), 0);
    QCOMPARE(shown.visibleNames(), sorted);
}

int main(int argc, char *argv[])
{
    KundoraApplication application(argc, argv);
    tst_frmMainAnsicht test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmMainAnsicht.moc"
