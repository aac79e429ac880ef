#include "CustomerFixture.h"
#include "TestSupport.h"

#include "customerlist/CustomerListDelegate.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "ui/Twips.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numeric>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

void engineColumn()
{
    QTest::addColumn<Engine>("engine");
}

// The control as the main window shows it: on screen, active, filled from the database.
class ShownControl
{
public:
    // readAhead: from what a start-up thread reads, as the main window does at start.
    explicit ShownControl(const ConnectionSetting &setting, bool readAhead = false)
    {
        control.resize(700, 450);
        control.setConnectionString(setting);
        if (readAhead)
            control.LoadCustomersFrom(
                std::make_unique<CustomerListFirstLoad>(setting, CustomerListModel::PageSize));
        else
            control.LoadCustomers();
        control.show();
        control.activateWindow();
    }

    // On screen, and the list has reached its database (a server is reached in the background).
    bool ready()
    {
        return QTest::qWaitForWindowActive(&control)
            && QTest::qWaitFor([this] { return !control.isConnecting(); }, 20'000);
    }
    QTableView *list() const { return control.findChild<QTableView *>(u"lvwKunden"_s); }
    QLineEdit *filter() const { return control.findChild<QLineEdit *>(u"txtFilter"_s); }
    QLabel *count() const { return control.findChild<QLabel *>(u"lblAnzahl"_s); }
    QLabel *failure() const { return control.findChild<QLabel *>(u"lblFehler"_s); }
    QString nameAt(int row) const { return control.model()->index(row, 0).data().toString(); }

    InteropUserControl control;
};

Customer selected(const QSignalSpy &spy)
{
    return spy.isEmpty() ? Customer() : spy.constLast().at(0).value<Customer>();
}

// QTest::keyClicks takes ASCII only; a customer's name may hold umlauts.
void typeText(QWidget *widget, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(
            QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

QString numbered(int number)
{
    return u"Kunde %1"_s.arg(number, 4, 10, QLatin1Char('0'));
}

// "Kunde 0000" to "Kunde 0599" and 100 "Abel", who come first in the list: "u" finds the
// first 300 of its 600 among the first 400 customers of the list, and the rest after them.
QList<CustomerRow> kundenAndAbels()
{
    QList<CustomerRow> rows = numberedCustomers(600);
    for (int i = 0; i < 100; ++i)
        rows << customer(u"Abel"_s);
    return rows;
}

} // namespace

class tst_InteropUserControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void controlsAndCaptions();
    void showsCustomersWithCount_data();
    void showsCustomersWithCount();
    void filterNarrowsWhileTyping_data();
    void filterNarrowsWhileTyping();
    void filterCountedAfterItsPage_data();
    void filterCountedAfterItsPage();
    void failingFilterCountIsTold();
    void headerClickSorts_data();
    void headerClickSorts();
    void keyboardMovesAndSelects_data();
    void keyboardMovesAndSelects();
    void currentRowReportsCustomer_data();
    void currentRowReportsCustomer();
    void unreachableDatabaseShowsMessage();
    void newSettingOpensOtherDatabase();
    void columnsShareTheWidth_data();
    void columnsShareTheWidth();
    void userColumnWidthSurvivesRestart();

private:
    QTemporaryDir m_config; // the settings file of every control here
};

void tst_InteropUserControl::initTestCase()
{
    QVERIFY(m_config.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    QSettings().clear();
}

void tst_InteropUserControl::cleanup()
{
    QSettings().clear();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_InteropUserControl::controlsAndCaptions()
{
    InteropUserControl control;
    QAbstractItemModelTester tester(
        control.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *list = control.findChild<QTableView *>(u"lvwKunden"_s);
    QVERIFY(list);
    QCOMPARE(list->model(), control.model());
    QVERIFY(list->isSortingEnabled());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QStringList captions;
    for (int column = 0; column < list->model()->columnCount(); ++column)
        captions.append(list->model()->headerData(column, Qt::Horizontal).toString());
    QCOMPARE(captions,
        QStringList({ u"Name"_s, u"Vorname"_s, u"Straße"_s, u"PLZ"_s, u"Ort"_s, u"Geburtsdatum"_s,
            u"Telefon"_s, u"Kd.-Nr."_s }));
    QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), int(CustomerListModel::Name));
    QCOMPARE(list->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    auto *filter = control.findChild<QLineEdit *>(u"txtFilter"_s);
    QVERIFY(filter);
    QCOMPARE(filter->placeholderText(), u"Suchen nach Name, Vorname, Ort oder Kd.-Nr. …"_s);
    QCOMPARE(control.ConnectionString(), ConnectionSetting());
    ConnectionSetting setting;
    setting.host = u"db.example"_s;
    setting.port = 5433;
    control.setConnectionString(setting);
    QCOMPARE(control.ConnectionString(), setting);
}

void tst_InteropUserControl::showsCustomersWithCount_data()
{
    engineColumn();
    QTest::addColumn<int>("customers");
    QTest::addColumn<bool>("readAhead");
    QTest::addColumn<QString>("countText");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "none") << 0 << false << QString();
        TestSupport::newRow(engine, "one") << 1 << false << u"1 Kunde"_s;
        TestSupport::newRow(engine, "thousands") << 1234 << false << u"1.234 Kunden"_s;
        // the first page is shown before the count, which follows
        TestSupport::newRow(engine, "read ahead, one page") << 3 << true << u"3 Kunden"_s;
        TestSupport::newRow(engine, "read ahead, thousands") << 1234 << true << u"1.234 Kunden"_s;
    }
}

void tst_InteropUserControl::showsCustomersWithCount()
{
    QFETCH(Engine, engine);
    QFETCH(int, customers);
    QFETCH(bool, readAhead);
    QFETCH(QString, countText);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(customers)));
    ShownControl shown(setting, readAhead);
    QVERIFY(shown.ready());
    QTRY_COMPARE(shown.control.model()->rowCount(), customers);
    QCOMPARE(shown.count()->text(), countText);
    // the scroll bar reaches the last customer, also when the count came after the page
    QTRY_COMPARE(shown.list()->verticalScrollBar()->maximum() > 0, customers > 100);
    QVERIFY(shown.list()->isVisible());
    QVERIFY(!shown.failure()->isVisible());
    // An empty database: the list says what to do, in words that fit its width.
    auto *hint = shown.control.findChild<QLabel *>(u"lblLeer"_s);
    QVERIFY(hint);
    QCOMPARE(hint->isVisible(), customers == 0);
    QCOMPARE(hint->text(),
        u"Noch keine Kunden. Strg+N legt einen an; Datei › Testdaten generieren füllt die "
        "Datenbank mit Demodaten."_s);
    if (customers == 0)
        QVERIFY(shown.list()->viewport()->rect().contains(hint->geometry()));
    if (customers > 0) {
        QCOMPARE(shown.list()->rowAt(0), 0);
        QCOMPARE(shown.nameAt(0), numbered(0));
    }
}

void tst_InteropUserControl::filterNarrowsWhileTyping_data()
{
    engineColumn();
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("countText");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "surname")
            << u"Mül"_s << QStringList({ u"Müller"_s }) << u"1 von 4 Kunden"_s;
        TestSupport::newRow(engine, "town")
            << u"Ulm"_s << QStringList({ u"Schulz"_s, u"Weiß"_s }) << u"2 von 4 Kunden"_s;
        TestSupport::newRow(engine, "blanks around")
            << u"  Ulm "_s << QStringList({ u"Schulz"_s, u"Weiß"_s }) << u"2 von 4 Kunden"_s;
        TestSupport::newRow(engine, "nothing found")
            << u"Zz"_s << QStringList() << u"0 von 4 Kunden"_s;
    }
}

void tst_InteropUserControl::filterNarrowsWhileTyping()
{
    QFETCH(Engine, engine);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QFETCH(QString, countText);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting,
        { customer(u"Müller"_s, u"Jörg"_s), customer(u"Schulz"_s, u"Ida"_s, u"Ulm"_s),
            customer(u"Weiß"_s, u"Tom"_s, u"Ulm"_s), customer(u"Abel"_s) }));
    ShownControl shown(setting);
    QVERIFY(shown.ready());
    QCOMPARE(shown.control.model()->rowCount(), 4);

    shown.filter()->setFocus();
    typeText(shown.filter(), typed);
    // Typing is not held up by the database: the list narrows once typing pauses.
    QCOMPARE(shown.control.model()->rowCount(), 4);
    QTRY_COMPARE(shown.control.model()->rowCount(), expected.size());
    QStringList names;
    for (int row = 0; row < expected.size(); ++row)
        names.append(shown.nameAt(row));
    QCOMPARE(names, expected);
    QCOMPARE(shown.count()->text(), countText);

    // Escape empties the field and brings every customer back.
    QTest::keyClick(shown.filter(), Qt::Key_Escape);
    QCOMPARE(shown.filter()->text(), QString());
    QTRY_COMPARE(shown.control.model()->rowCount(), 4);
    QCOMPARE(shown.count()->text(), u"4 Kunden"_s);
}

void tst_InteropUserControl::filterCountedAfterItsPage_data()
{
    engineColumn();
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "End") << Qt::KeyboardModifiers(Qt::NoModifier);
        TestSupport::newRow(engine, "Ctrl+End") << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
}

// A filter's first page is shown before its rows are counted. Meanwhile the number is not
// shown, the customer selected before stays selected in its row further down, and End goes
// to the end once the count has come.
void tst_InteropUserControl::filterCountedAfterItsPage()
{
    QFETCH(Engine, engine);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, kundenAndAbels()));
    ShownControl shown(setting);
    QVERIFY(shown.ready());
    CustomerListModel *model = shown.control.model();
    QCOMPARE(model->rowCount(), 700);
    // the filter finds a page among the first 400 of the list, and the rest after
    model->setFirstPageWithin(400);
    model->holdLateCounts(true);
    shown.list()->setCurrentIndex(model->index(400, 0));
    QCOMPARE(shown.control.selectedCustomer().value_or(CustomerRow()).nachname, numbered(300));

    shown.filter()->setFocus();
    typeText(shown.filter(), u"u"_s);
    QTRY_VERIFY(model->isCountingFound());
    QCOMPARE(shown.count()->text(), u"… von 700 Kunden"_s);
    QCOMPARE(shown.list()->currentIndex().row(), 300);
    QCOMPARE(shown.control.selectedCustomer().value_or(CustomerRow()).nachname, numbered(300));
    shown.list()->setFocus();
    QTest::keyClick(shown.list(), Qt::Key_End, modifiers);
    QCOMPARE(shown.list()->currentIndex().row(), 300);

    model->holdLateCounts(false);
    QTRY_COMPARE(shown.list()->currentIndex().row(), 599);
    QCOMPARE(shown.count()->text(), u"600 von 700 Kunden"_s);
    QCOMPARE(shown.nameAt(599), numbered(599));
    const QRect current = shown.list()->visualRect(shown.list()->currentIndex());
    QVERIFY(shown.list()->viewport()->rect().contains(current.center()));
}

// The count of a filter fails while the list shows the filter's first page: here the server
// stops answering the count's connection. The list says why in German instead of showing a
// page with no number, nothing crashes, and "Erneut versuchen" counts on a new connection.
void tst_InteropUserControl::failingFilterCountIsTold()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    const TestSupport::LimitsInForce limits(TestSupport::shortLimits());
    KUNDORA_TRY(addCustomers(setting, kundenAndAbels()));
    ShownControl shown(setting);
    QVERIFY(shown.ready());
    CustomerListModel *model = shown.control.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->setFirstPageWithin(400);
    // The key list read after the load has its session by then; the first count makes its own.
    QTest::qWait(500);
    const QList<qint64> before = TestSupport::programSessions(setting);
    shown.filter()->setFocus();
    typeText(shown.filter(), u"u"_s);
    QTRY_COMPARE(shown.count()->text(), u"600 von 700 Kunden"_s);
    QList<qint64> counting = TestSupport::programSessions(setting);
    counting.removeIf([&before](qint64 pid) { return before.contains(pid); });
    QCOMPARE(counting.size(), 1);

    std::optional<TestSupport::FrozenProcesses> frozen(std::in_place, counting);
    typeText(shown.filter(), u"n"_s);
    QTRY_VERIFY(model->isCountingFound());
    QCOMPARE(shown.count()->text(), u"… von 700 Kunden"_s);
    QVERIFY(model->rowCount() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(shown.failure()->isVisible(), 15'000);
    QVERIFY2(shown.failure()->text().startsWith(u"Die Kundenliste kann nicht geladen werden: "_s)
            && shown.failure()->text().contains(u"nicht geantwortet"_s),
        qPrintable(shown.failure()->text()));
    QVERIFY(!model->isCountingFound());
    QCOMPARE(shown.count()->text(), QString());
    QVERIFY(!shown.list()->isVisible());
    if (const QString folder = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR"); !folder.isEmpty())
        QVERIFY(shown.control.grab().save(folder + u"/liste-zaehlung-fehlt.png"_s));

    frozen.reset();
    auto *retry = shown.control.findChild<QPushButton *>(u"cmdErneutVersuchen"_s);
    QVERIFY(retry);
    retry->click();
    QTRY_VERIFY(shown.list()->isVisible());
    QTRY_COMPARE(shown.count()->text(), u"600 von 700 Kunden"_s);
    QVERIFY(!shown.failure()->isVisible());
    QCOMPARE(shown.filter()->text(), u"un"_s);
    QCOMPARE(model->rowCount(), 600);
}

void tst_InteropUserControl::headerClickSorts_data()
{
    engineColumn();
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("firstAscending");
    QTest::addColumn<QString>("firstDescending");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "Name")
            << int(CustomerListModel::Name) << u"Abel"_s << u"Weiß"_s;
        TestSupport::newRow(engine, "Ort")
            << int(CustomerListModel::Ort) << u"Müller"_s << u"Schulz"_s;
    }
}

void tst_InteropUserControl::headerClickSorts()
{
    QFETCH(Engine, engine);
    QFETCH(int, column);
    QFETCH(QString, firstAscending);
    QFETCH(QString, firstDescending);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting,
        { customer(u"Müller"_s, u"Jörg"_s, u"Aachen"_s), customer(u"Schulz"_s, u"Ida"_s, u"Ulm"_s),
            customer(u"Weiß"_s, u"Tom"_s, u"Bonn"_s), customer(u"Abel"_s, u"Eva"_s, u"Kiel"_s) }));
    ShownControl shown(setting);
    QVERIFY(shown.ready());
    QHeaderView *header = shown.list()->horizontalHeader();
    const auto clickHeader = [header, column] {
        const QPoint centre(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    };

    // A click on a column other than the current one sorts ascending by it, the next click
    // turns the order round.
    if (column == CustomerListModel::Name) {
        clickHeader();
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(shown.nameAt(0), firstDescending);
        clickHeader();
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(shown.nameAt(0), firstAscending);
    } else {
        clickHeader();
        QCOMPARE(header->sortIndicatorSection(), column);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(shown.nameAt(0), firstAscending);
        clickHeader();
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(shown.nameAt(0), firstDescending);
    }
    QCOMPARE(shown.control.model()->sortColumn(), column);
}

void tst_InteropUserControl::keyboardMovesAndSelects_data()
{
    engineColumn();
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("expectedRow");
    QTest::addColumn<int>("reports");
    const int Count = 600;
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "Down from the filter")
            << QList<int> { Qt::Key_Down } << 0 << 1;
        TestSupport::newRow(engine, "Down twice")
            << QList<int> { Qt::Key_Down, Qt::Key_Down } << 1 << 2;
        TestSupport::newRow(engine, "End")
            << QList<int> { Qt::Key_Down, Qt::Key_End } << Count - 1 << 2;
        TestSupport::newRow(engine, "End, Up")
            << QList<int> { Qt::Key_Down, Qt::Key_End, Qt::Key_Up } << Count - 2 << 3;
        TestSupport::newRow(engine, "Up at the top")
            << QList<int> { Qt::Key_Down, Qt::Key_Up } << 0 << 1;
        TestSupport::newRow(engine, "End, Home")
            << QList<int> { Qt::Key_Down, Qt::Key_End, Qt::Key_Home } << 0 << 3;
    }
}

void tst_InteropUserControl::keyboardMovesAndSelects()
{
    QFETCH(Engine, engine);
    QFETCH(QList<int>, keys);
    QFETCH(int, expectedRow);
    QFETCH(int, reports);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(600)));
    ShownControl shown(setting);
    QVERIFY(shown.ready());
    QSignalSpy spy(&shown.control, &InteropUserControl::CustomerSelected);
    shown.filter()->setFocus();
    QTRY_VERIFY(shown.filter()->hasFocus());

    for (int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(shown.list()->hasFocus());
    QCOMPARE(shown.list()->currentIndex().row(), expectedRow);
    QCOMPARE(spy.size(), reports);
    QCOMPARE(selected(spy).Nachname, numbered(expectedRow));
    QCOMPARE(selected(spy).Vorname, u"Nr. %1"_s.arg(expectedRow));
    QCOMPARE(selected(spy).IDKunde,
        shown.control.model()->index(expectedRow, 0).data(CustomerListModel::IdRole).toInt());
    // The current row is scrolled into view, also at the far end of a lazily read list.
    const QRect current = shown.list()->visualRect(shown.list()->currentIndex());
    QVERIFY(shown.list()->viewport()->rect().contains(current.center()));

    // A letter typed in the list goes on in the filter field.
    QTest::keyClick(shown.list(), Qt::Key_K);
    QVERIFY(shown.filter()->hasFocus());
    QCOMPARE(shown.filter()->text(), u"k"_s);
}

void tst_InteropUserControl::currentRowReportsCustomer_data()
{
    engineColumn();
    for (Engine engine : TestSupport::engines())
        TestSupport::newRow(engine, "current row");
}

void tst_InteropUserControl::currentRowReportsCustomer()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(
        setting, { customer(u"Özdemir"_s, u"Ümit"_s), customer(u"Abel"_s, QString()) }));
    ShownControl shown(setting);
    QVERIFY(shown.ready());
    QSignalSpy spy(&shown.control, &InteropUserControl::CustomerSelected);
    QTableView *list = shown.list();

    list->setCurrentIndex(list->model()->index(1, 3));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(selected(spy).Nachname, u"Özdemir"_s);
    QCOMPARE(selected(spy).Vorname, u"Ümit"_s);
    const qint32 oezdemir = selected(spy).IDKunde;
    QVERIFY(oezdemir > 0);
    // Another column of the same row is no new customer.
    list->setCurrentIndex(list->model()->index(1, 5));
    QCOMPARE(spy.size(), 1);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
        list->visualRect(list->model()->index(0, 1)).center());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(selected(spy).Nachname, u"Abel"_s);
    QCOMPARE(selected(spy).Vorname, QString());
    QVERIFY(selected(spy).IDKunde != oezdemir);
}

void tst_InteropUserControl::unreachableDatabaseShowsMessage()
{
    ConnectionSetting broken;
    broken.host = u"/nonexistent/kundora-socket"_s;
    broken.port = 5999;
    ShownControl shown(broken);
    QVERIFY(shown.ready());
    QVERIFY(shown.failure()->isVisible());
    QVERIFY(!shown.list()->isVisible());
    const QString text = shown.failure()->text();
    QVERIFY2(text.startsWith(u"Die Kundenliste kann nicht geladen werden: "_s), qPrintable(text));
    QVERIFY2(text.size() > 50, qPrintable(text)); // the database's own reason follows
    QCOMPARE(shown.count()->text(), QString());

    // There is nothing to search in.
    QVERIFY(!shown.filter()->isEnabled());

    KUNDORA_FRESH_DATABASE(good, Engine::SQLite);
    KUNDORA_TRY(addCustomers(good, { customer(u"Abcde"_s), customer(u"Xyz"_s) }));
    shown.control.setConnectionString(good);
    auto *retry = shown.control.findChild<QPushButton *>(u"cmdErneutVersuchen"_s);
    QVERIFY(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(shown.list()->isVisible());
    QVERIFY(!shown.failure()->isVisible());
    QVERIFY(shown.filter()->isEnabled());
    QCOMPARE(shown.control.model()->rowCount(), 2);
    QCOMPARE(shown.count()->text(), u"2 Kunden"_s);
}

void tst_InteropUserControl::newSettingOpensOtherDatabase()
{
    KUNDORA_FRESH_DATABASE(first, Engine::SQLite);
    KUNDORA_TRY(addCustomers(first, numberedCustomers(3)));
    KUNDORA_FRESH_DATABASE(second, Engine::SQLite);
    KUNDORA_TRY(addCustomers(second, { customer(u"Zweite"_s) }));

    ShownControl shown(first);
    QVERIFY(shown.ready());
    QCOMPARE(shown.control.model()->rowCount(), 3);
    // Rows added meanwhile by someone else show up on the next load.
    KUNDORA_TRY(addCustomers(first, { customer(u"Neu"_s) }));
    shown.control.LoadCustomers();
    QCOMPARE(shown.control.model()->rowCount(), 4);

    shown.control.setConnectionString(second);
    QCOMPARE(shown.control.model()->rowCount(), 0);
    shown.control.LoadCustomers();
    QCOMPARE(shown.control.model()->rowCount(), 1);
    QCOMPARE(shown.nameAt(0), u"Zweite"_s);
}

namespace {

QList<int> columnWidths(const QTableView *list)
{
    QList<int> widths;
    for (int column = 0; column < list->model()->columnCount(); ++column)
        widths.append(list->horizontalHeader()->sectionSize(column));
    return widths;
}

int sum(const QList<int> &widths)
{
    return std::accumulate(widths.cbegin(), widths.cend(), 0);
}

// A control the width the main window gives it, on screen, without a database.
class SizedControl
{
public:
    explicit SizedControl(int width)
    {
        control.resize(width, 400);
        control.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&control); }
    QTableView *list() const { return control.findChild<QTableView *>(u"lvwKunden"_s); }
    QList<int> widths() const { return columnWidths(list()); }
    QList<int> minimums() const
    {
        QList<int> widths;
        for (int column = 0; column < CustomerListModel::ColumnCount; ++column)
            widths.append(control.columnMinimumWidth(column));
        return widths;
    }

    // Drags the right border of the column's header by dx, as a user does.
    void dragBorder(int column, int dx) const
    {
        QHeaderView *header = list()->horizontalHeader();
        const QPoint border(
            header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
            header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(header->viewport(), border + QPoint(dx / 2, 0));
        QTest::mouseMove(header->viewport(), border + QPoint(dx, 0));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, border + QPoint(dx, 0));
    }

    InteropUserControl control;
};

} // namespace

void tst_InteropUserControl::columnsShareTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("sortColumn");
    // The main window's first inner width, sorted by the columns whose titles need most room
    // for the sort arrow; a wider window and a maximised one.
    const int first = Twips::toPixels(10035);
    QTest::newRow("first size") << first << int(CustomerListModel::Name);
    QTest::newRow("first size, by birth date") << first << int(CustomerListModel::Geburtsdatum);
    QTest::newRow("first size, by first name") << first << int(CustomerListModel::Vorname);
    QTest::newRow("wider") << 1000 << int(CustomerListModel::Name);
    QTest::newRow("maximised") << 1920 << int(CustomerListModel::Ort);
    QTest::newRow("narrower than the columns need") << 360 << int(CustomerListModel::Name);
}

void tst_InteropUserControl::columnsShareTheWidth()
{
    QFETCH(int, width);
    QFETCH(int, sortColumn);
    SizedControl sized(width);
    // As with more rows than the window shows.
    sized.list()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sized.list()->horizontalHeader()->setSortIndicator(sortColumn, Qt::AscendingOrder);
    QVERIFY(sized.exposed());
    const QList<int> minimums = sized.minimums();
    const int room = sized.list()->viewport()->width();
    QTRY_COMPARE(sum(sized.widths()), std::max(room, sum(minimums)));
    const QList<int> widths = sized.widths();
    const double extra = std::max(room - sum(minimums), 0);
    for (int column = 0; column < CustomerListModel::ColumnCount; ++column) {
        QVERIFY2(minimums.at(column) > 0, qPrintable(QString::number(column)));
        // Each its minimum and its share of the rest, in proportion to the minimums; the last
        // column takes what rounding leaves.
        const double share = extra * minimums.at(column) / sum(minimums);
        const double slack = column == CustomerListModel::ColumnCount - 1 ? column + 1.0 : 1.0;
        QVERIFY2(std::abs(widths.at(column) - minimums.at(column) - share) < slack,
            qPrintable(u"column %1: %2, minimum %3, share %4"_s.arg(column)
                           .arg(widths.at(column))
                           .arg(minimums.at(column))
                           .arg(share)));
    }
    // No room left over, and a sideways scroll bar only where the columns need more: never at
    // the window's first size.
    QCOMPARE(sized.list()->horizontalScrollBar()->maximum() > 0, sum(minimums) > room);
    QCOMPARE(sum(minimums) > room, width < 400);
    // The sorted column's title has room for its arrow.
    QVERIFY(widths.at(sortColumn) >= sized.list()->horizontalHeader()->sectionSizeHint(sortColumn));
    // Maximised, a long street is no longer cut off next to empty room.
    if (width >= 1920) {
        const int street = sized.list()->fontMetrics().horizontalAdvance(u"Am Wiesengrund 123"_s);
        QVERIFY(widths.at(CustomerListModel::Strasse) > street + 12);
    }
}

void tst_InteropUserControl::userColumnWidthSurvivesRestart()
{
    int dragged = 0;
    {
        SizedControl sized(1000);
        QVERIFY(sized.exposed());
        QTRY_COMPARE(sum(sized.widths()), sized.list()->viewport()->width());
        const QList<int> before = sized.widths();
        sized.dragBorder(CustomerListModel::Vorname, 60);
        dragged = sized.widths().at(CustomerListModel::Vorname);
        QCOMPARE(dragged, before.at(CustomerListModel::Vorname) + 60);
        // The other columns make room for it: the list still fills its width.
        QCOMPARE(sum(sized.widths()), sized.list()->viewport()->width());
        QVERIFY(
            sized.widths().at(CustomerListModel::Strasse) < before.at(CustomerListModel::Strasse));
    }
    {
        // The next start, in a window of another width: the user's width stays as it was.
        SizedControl sized(1200);
        QVERIFY(sized.exposed());
        QTRY_COMPARE(sum(sized.widths()), sized.list()->viewport()->width());
        QCOMPARE(sized.widths().at(CustomerListModel::Vorname), dragged);
        // Sorting by a click on the header is no resize of the user's.
        QHeaderView *header = sized.list()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(CustomerListModel::Ort) + 10,
                header->height() / 2));
        QCOMPARE(QSettings()
                     .value(u"Kundenliste/Spaltenbreiten"_s)
                     .toStringList()
                     .at(CustomerListModel::Ort),
            u"0"_s);

        // The header's menu gives the columns back their shares.
        auto *reset = header->findChild<QAction *>(u"mnuSpaltenbreitenZuruecksetzen"_s);
        QVERIFY(reset);
        QVERIFY(header->actions().contains(reset));
        reset->trigger();
        QVERIFY(!QSettings().contains(u"Kundenliste/Spaltenbreiten"_s));
        const QList<int> minimums = sized.minimums();
        QVERIFY(sized.widths().at(CustomerListModel::Vorname) < dragged);
        QVERIFY(sized.widths().at(CustomerListModel::Vorname)
            > minimums.at(CustomerListModel::Vorname));
        QCOMPARE(sum(sized.widths()), sized.list()->viewport()->width());
    }
    SizedControl again(1000);
    QVERIFY(again.exposed());
    QTRY_COMPARE(sum(again.widths()), again.list()->viewport()->width());
    QVERIFY(again.widths().at(CustomerListModel::Vorname) < dragged);
}

QTEST_MAIN(tst_InteropUserControl)
#include "tst_InteropUserControl.moc"
