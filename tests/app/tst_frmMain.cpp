/*
 * Opens the program's main window against real databases and checks what the user sees and what
 * the database holds afterwards. Before each test row init() makes a fresh SQLite file; many tests
 * add customers, open the window through ShownWindow, act by key, mouse or menu action, and then
 * compare list, status bar, recorded message boxes and database. A modal dialog blocks the command
 * that opened it, so ModalCloser and EditorAnswer have to be built before the command is given and
 * answer from a timer inside the dialog's own event loop. Tests of a held-up database freeze a
 * server process or hold a lock, while NoticeWatch and EventGaps, also created beforehand, record
 * the waiting notice and the pauses in event handling.
 */
#include "CustomerFixture.h"
#include "GuiTestSupport.h"
#include "ShownWindow.h"
#include "TestSupport.h"

#include "addresses/frmAdressenPflegen.h"
#include "app/ClockStatusBar.h"
#include "app/KundoraApplication.h"
#include "app/frmMain.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/ConnectionLimits.h"
#include "data/CustomerStore.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"
#include "data/SchemaStep.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <functional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// Answers the next modal window the command opens: hands it to inspect, then closes it the
// way a user would. The timer lives until the command has returned.
class ModalCloser
{
public:
    // Build it before the command that opens the window: exec() of a dialog returns only when the
    // dialog closes, so the only code that can act meanwhile is what its nested event loop runs,
    // here the timer. With the timer as a member, polling ends when this object goes out of scope.
    explicit ModalCloser(std::function<void(QWidget *)> inspect)
        : m_inspect(std::move(inspect))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // The timer keeps ticking, so a modal window that was already handled must be passed
            // over. A tick without a modal window changes nothing, which lets the closer be
            // started well before the command.
            if (!modal || modal == m_last)
                return;
            // Noted before inspect is called: should inspect run events, a further tick finds the
            // same widget in m_last and neither counts nor inspects it a second time.
            m_last = modal;
            ++m_closed;
            m_inspect(modal);
            // reject() ends exec() with the result of a cancelled dialog. A modal widget that is
            // not a QDialog has no such result and is just closed.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        // Repeats every 20 ms instead of firing once, because the window may not be open at the
        // first tick and a test may open several one after the other.
        m_timer.start(20);
    }

    // Zero after a command means that no modal window was met. Tests use that to prove that a
    // command opened nothing, as well as to count the openings.
    int closed() const { return m_closed; }
    // The same widget may come back at the same address; a second opening counts anew.
    void expectAnother() { m_last = nullptr; }

private:
    std::function<void(QWidget *)> m_inspect;
    QTimer m_timer;
    // Only its address is compared. The widget may be destroyed long before the next tick, so it
    // must not be dereferenced.
    QWidget *m_last = nullptr;
    int m_closed = 0;
};

// Acts on the address editor once its modal loop runs; closes it if the answer left it open.
class EditorAnswer
{
public:
    // Like ModalCloser it must exist before the command that opens the editor. The answer runs
    // once, inside the editor's modal loop, and usually ends with a click on one of the editor's
    // buttons, which lets the command return.
    explicit EditorAnswer(std::function<void(frmAdressenPflegen &)> answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // The cast gives null for another modal window, such as a message box in front of the
            // editor, and when there is none. Such a tick is skipped and the next one looks again.
            auto *editor = qobject_cast<frmAdressenPflegen *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            if (!m_answered) {
                // Set before the answer runs, so that a tick arriving during the answer cannot
                // start it a second time.
                m_answered = true;
                m_answer(*editor);
            } else {
                // Reached when the editor is still open at a later tick, for instance because it
                // did not accept the input. Without this its modal loop would go on and the test
                // would hang instead of failing.
                editor->reject();
            }
        });
        m_timer.start(20);
    }

    // Stays false if the editor was not seen. A test can therefore check both that the editor came
    // up and that it did not.
    bool answered() const { return m_answered; }

private:
    std::function<void(frmAdressenPflegen &)> m_answer;
    QTimer m_timer;
    bool m_answered = false;
};

// One expected entry of a menu. The menu and name fields are the object names by which
// menuEntries() finds the menu and the action; titles and captions keep their ampersands, since
// they are compared with the raw text. An empty shortcut stands for an entry without one.
struct Entry
{
    const char *menu;
    const char *menuTitle;
    const char *name;
    const char *caption; // null for the separator
    const char *shortcut;
};

// The whole menu tree in the order of the menu bar.
const QList<Entry> &menuTree()
{
    // The order carries meaning: menuEntries_data() derives the positions from it and starts a new
    // menu whenever the menu name changes. Entries of one menu must therefore stand together, and
    // a new entry belongs at the place it has on screen. The list is built at the first call and
    // kept.
    static const QList<Entry> entries {
        { "mnuDatei", "&Datei", "mnuTestdatenGenerieren", "&Testdaten generieren...", "Ctrl+T" },
        { "mnuDatei", "&Datei", "mnuDatensicherungErstellen", "Daten&sicherung erstellen...", "" },
        { "mnuDatei", "&Datei", "mnuDatensicherungZurückspielen",
            "Datensicherung &zurückspielen...", "" },
        { "mnuDatei", "&Datei", "mnuExportieren", "&Exportieren", "" },
        { "mnuDatei", "&Datei", "mnuImportieren", "&Importieren", "" },
        { "mnuDatei", "&Datei", "mnuDatenbankOeffnen", "Datenbank ö&ffnen...", "Ctrl+Shift+O" },
        { "mnuDatei", "&Datei", "mnuNeueDatenbank", "&Neue Datenbank...", "" },
        { "mnuDatei", "&Datei", "mnuVerbindungZumServer", "&Verbindung zum Server...", "" },
        { "mnuDatei", "&Datei", "mnuZuletztVerwendet", "&Zuletzt verwendet", "" },
        { "mnuDatei", "&Datei", "mnuSep01", nullptr, "" },
        { "mnuDatei", "&Datei", "mnuProgrammBeenden", "Programm be&enden", "" },
        { "mnuBearbeiten", "&Bearbeiten", "mnuNeueAdresse", "&Neue Adresse", "Ctrl+N" },
        { "mnuBearbeiten", "&Bearbeiten", "mnuAdresseBearbeiten", "&Adresse &bearbeiten",
            "Ctrl+B" },
        { "mnuBearbeiten", "&Bearbeiten", "mnuAdresseLoeschen", "&Adresse &löschen", "Ctrl+L" },
        { "mnuAnsicht", "&Ansicht", "mnuNachNameSortieren", "Kunden nach Namen sortieren", "" },
        { "mnuAnsicht", "&Ansicht", "mnuNachDatumSortieren", "Kunden nach Geburtsdatum sortieren",
            "" },
        { "mnuBestellungen", "Beste&llungen", "mnuNeueBestellung", "&Neue Bestellung", "" },
        { "mnuBestellungen", "Beste&llungen", "mnuBestellungenDesKunden",
            "Bestellungen des &Kunden...", "Ctrl+O" },
        { "mnuBestellungen", "Beste&llungen", "mnuAlleBestellungen", "&Alle Bestellungen...", "" },
        { "mnuStammdaten", "&Stammdaten", "mnuArtikel", "&Artikel...", "Ctrl+Shift+A" },
        { "mnuExtras", "E&xtras", "mnuWährungsRechner", "&Währungsrechner...", "" },
    };
    return entries;
}

void addReadAheadRows()
{
    // The column name and type must match the QFETCH in the tests that share these rows; Qt Test
    // aborts the run if a test fetches a column that does not exist.
    QTest::addColumn<bool>("readAhead");
    QTest::newRow("read at show") << false;
    QTest::newRow("read ahead") << true;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and pairs a slot with its rows
// by name, so foo_data() fills the table for foo(). A new test needs a declaration here, and
// renaming one means renaming its data slot too.
class tst_frmMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first init(). Messages compared further down name these limits in
    // seconds, so changing the limits changes the expected texts. Tests that must wait longer put
    // limits of their own in force.
    void initTestCase() { ConnectionLimits::setCurrent(TestSupport::shortLimits()); }
    void init();
    void cleanup();
    void silentServerWindowAtOnce_data();
    void silentServerWindowAtOnce();
    void listHealsAfterLostConnection();
    void frozenServerDuringReload();
    void frozenServerWhileScrolling_data();
    void frozenServerWhileScrolling();
    void cancelledReload();
    void customerContextMenu();
    void menuEntries_data();
    void menuEntries();
    void menuBarHoldsNothingElse();
    void firstInnerSize();
    void listFillsAreaBetweenMenuAndStatusBar_data();
    void listFillsAreaBetweenMenuAndStatusBar();
    void statusBarShowsDateAndTime();
    void loadShowsCustomersOfTheSetting_data();
    void loadShowsCustomersOfTheSetting();
    void readOnlyDatabaseIsShownAndSaidSo_data();
    void readOnlyDatabaseIsShownAndSaidSo();
    void refusedDatabaseIsToldAtStartAndLeftAlone_data();
    void refusedDatabaseIsToldAtStartAndLeftAlone();
    void readAheadServesOnlyItsSetting();
    void startWhileDatabaseWaits_data();
    void startWhileDatabaseWaits();
    void keylessSurnamesFilledUnderProgressBox_data();
    void keylessSurnamesFilledUnderProgressBox();
    void selectedCustomerBecomesCurrent();
    void commandErrorShowsBoxAndWindowGoesOn_data();
    void commandErrorShowsBoxAndWindowGoesOn();
    void errorEscapingAnEventHandlerIsShown();
    void editAndDeleteWithoutSelectionDoNothing_data();
    void editAndDeleteWithoutSelectionDoNothing();
    void newAddressReportsItsKeyAndIsSelected_data();
    void newAddressReportsItsKeyAndIsSelected();
    void cancelledNewAddressShowsNothing();
    void oneAddressEditorPerRun();
    void editSelectedCustomer_data();
    void editSelectedCustomer();
    void deleteSelectedCustomer_data();
    void deleteSelectedCustomer();
    void deleteCustomerWithOrders_data() { TestSupport::addEngineRows("orders"); }
    void customerDeletedElsewhere_data();
    void customerDeletedElsewhere();
    void deleteCustomerWithOrders();
    void deleteWaitingForDatabase_data() { TestSupport::addEngineRows("waiting"); }
    void deleteWaitingForDatabase();
    void closing_data();
    void closing();
    void currencyCalculatorEachTimeNew();
    void testDataDialogThenListReloads();

private:
    ConnectionSetting m_setting; // the SQLite database each test starts with
};

void tst_frmMain::init()
{
    // In test mode boxes are recorded for takeShown() and answered by setNextAnswer(), so a
    // command with a box returns without anyone clicking. It is set anew for each row, because
    // deleteWaitingForDatabase() turns it off for a while.
    MessageBox::setTestMode(true);
    // Every window here loads the list, from a database of its own.
    const auto setting = TestSupport::freshDatabase(Engine::SQLite);
    // Must come before the optional is dereferenced. A failed check in init() makes Qt Test skip
    // the test function, so a test does not start with the setting of the row before.
    QVERIFY(setting);
    m_setting = *setting;
}

// Runs after each row, also after a failed one, so what a test left behind is reported with the
// row that caused it and does not disturb a later one.
void tst_frmMain::cleanup()
{
    QVERIFY(TestSupport::nothingLeftOver());
}

void tst_frmMain::silentServerWindowAtOnce_data()
{
    addReadAheadRows();
}

void tst_frmMain::silentServerWindowAtOnce()
{
    QFETCH(bool, readAhead);
    const TestSupport::SilentServer silent;
    ShownWindow shown(silent.setting(), readAhead);
    // show() came back while the list still waits for the server: nothing waited for it.
    InteropUserControl *control = shown.window.customerList();
    // Checked right after the window was built and before events are waited for. If showing had
    // waited for the server, the attempt would already be over by now.
    QVERIFY(control->isConnecting());
    auto *connecting = control->findChild<QLabel *>(u"lblVerbinden"_s);
    QVERIFY(connecting);
    QCOMPARE(connecting->text(), u"Verbinde mit 127.0.0.1:%1 …"_s.arg(silent.port()));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    QVERIFY(connecting->isVisible());
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    // Pictures are saved only when the variable names a directory; an unset variable reads as an
    // empty string. The checks do not depend on it.
    if (!shots.isEmpty())
        QVERIFY(shown.window.grab().save(shots + u"/liste-verbinden.png"_s));
    // The window takes commands meanwhile.
    bool commandRan = false;
    // runCommand() calls the function before it returns, so the flag can be checked on the next
    // line without running events.
    shown.window.runCommand([&commandRan] { commandRan = true; });
    QVERIFY(commandRan);

    // ready() waits for the end of the first load, whichever way it ends. Here it ends with a
    // failure, after which the label with the message takes the place of the rows.
    QVERIFY(shown.ready());
    auto *failure = control->findChild<QLabel *>(u"lblFehler"_s);
    QVERIFY(failure->isVisible());
    // The 2 seconds are the connection limit in force since initTestCase(). The text starts in the
    // middle of the sentence because the part before it names the server, whose port differs from
    // run to run.
    QVERIFY2(
        failure->text().contains(u"“ hat sich beim Verbinden 2 Sekunden lang nicht gemeldet; "_s),
        qPrintable(failure->text()));
    auto *details = control->findChild<QLabel *>(u"lblDetails"_s);
    // The technical text stays hidden until the button is clicked. It comes from the database
    // driver, so only one word of it is checked.
    QVERIFY(!details->isVisible());
    QTest::mouseClick(control->findChild<QPushButton *>(u"cmdDetails"_s), Qt::LeftButton);
    QVERIFY(details->isVisible());
    QVERIFY2(details->text().contains(u"timeout"_s), qPrintable(details->text()));
    if (!shots.isEmpty())
        QVERIFY(shown.window.grab().save(shots + u"/liste-fehler.png"_s));
}

void tst_frmMain::listHealsAfterLostConnection()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(3)));
    ShownWindow shown(setting);
    QVERIFY(shown.readyAndConnected());
    InteropUserControl *control = shown.window.customerList();
    QCOMPARE(control->model()->rowCount(), 3);

    // As after a restart of the server: the list's connection is gone under it.
    QCOMPARE(TestSupport::terminateProgramSessions(setting), 1);
    // One more row makes the result tell: 3 rows could still be the old ones, 3 + 1 = 4 can only
    // come from a new read over a new connection.
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(1)));
    control->LoadCustomers();
    // The reload has to finish within the call, reconnecting included. A list that went back to
    // connecting in the background would fail here even if its rows came a moment later.
    QVERIFY(!control->isConnecting());
    QCOMPARE(control->model()->rowCount(), 4);
    QVERIFY(shown.list()->isVisible());
}

void tst_frmMain::frozenServerDuringReload()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(3)));
    ShownWindow shown(setting);
    QVERIFY(shown.readyAndConnected());
    InteropUserControl *control = shown.window.customerList();
    const QList<qint64> sessions = TestSupport::programSessions(setting);
    // The session ids are the process ids of the server's backends, so the test needs a server on
    // the same machine whose processes it may signal. SIGSTOP leaves the connection open but
    // silent; the program sees a missing answer, not a lost connection.
    QCOMPARE(sessions.size(), 1);
    ::kill(pid_t(sessions.first()), SIGSTOP);
    // A failed check returns from the test at once. The guard lets the stopped backend go on in
    // that case too; otherwise it would stay stopped and hold up whatever needs it later.
    auto goOn = qScopeGuard([&sessions] { ::kill(pid_t(sessions.first()), SIGCONT); });
    // The false means that the watch only looks on and does not press "Abbrechen", so here the
    // program itself has to give up. Both watchers must exist before the reload, which is the time
    // they measure.
    const TestSupport::NoticeWatch notice(false, u"hinweis-liste.png"_s);
    const TestSupport::EventGaps gaps;
    control->LoadCustomers();
    const QString heldUp = TestSupport::heldUpFault(gaps, notice);
    QVERIFY2(heldUp.isEmpty(), qPrintable(heldUp));
    QVERIFY(!TestSupport::databaseNotice());
    auto *failure = control->findChild<QLabel *>(u"lblFehler"_s);
    QVERIFY(failure->isVisible());
    // The reply limit of 3 seconds ends the wait here. The message must also say that the
    // connection was cut, since an answer that is still outstanding would otherwise belong to the
    // next query.
    QVERIFY2(failure->text().contains(
                 u"“ hat 3 Sekunden lang nicht geantwortet und die Verbindung wurde getrennt; "_s),
        qPrintable(failure->text()));
    if (const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR"); !shots.isEmpty())
        QVERIFY(shown.window.grab().save(shots + u"/liste-antwortet-nicht.png"_s));
    // From here the backend is continued by hand, because the new try needs a server that answers.
    // The guard is called off so that it does not signal the same process id again at the end,
    // when the process may be gone.
    goOn.dismiss();
    ::kill(pid_t(sessions.first()), SIGCONT);
    QTest::mouseClick(control->findChild<QPushButton *>(u"cmdErneutVersuchen"_s), Qt::LeftButton);
    QVERIFY(shown.ready());
    QCOMPARE(control->model()->rowCount(), 3);
}

void tst_frmMain::frozenServerWhileScrolling_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("waited for") << false;
    QTest::newRow("Abbrechen") << true;
}

// A page that a paint needs while the server is frozen: the paint shows the rows empty at once,
// the notice comes after a second; once the server answers they are painted, and after
// "Abbrechen" the list says it was cancelled and a new try shows the rows.
void tst_frmMain::frozenServerWhileScrolling()
{
    QFETCH(bool, cancel);
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    ConnectionLimits patient;
    // With 30 seconds the program does not give up by itself during the test. Only the thaw or
    // "Abbrechen" can end the wait, which is what the two rows tell apart. The limits are put in
    // force before the window opens its connection.
    patient.replySeconds = 30;
    const TestSupport::LimitsInForce limits(patient);
    // Far more rows than the first load reads, so the last page is still unread when the list is
    // scrolled to it.
    constexpr int Customers = 12 * CustomerListModel::PageSize;
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(Customers)));
    ShownWindow shown(setting);
    QVERIFY(shown.readyAndConnected());
    QTableView *list = shown.list();
    CustomerListModel *model = shown.window.customerList()->model();
    // The count covers the rows of pages not read yet, and it may arrive after the first rows.
    // Scrolling to the bottom before it is complete would lead to a wrong last row.
    QTRY_COMPARE(model->rowCount(), Customers);
    // The starting value for the check further down that the late page is read exactly once.
    const int fetched = model->pagesFetched();
    auto frozen
        = std::make_unique<TestSupport::FrozenProcesses>(TestSupport::programSessions(setting));

    const TestSupport::NoticeWatch notice(cancel);
    const TestSupport::EventGaps gaps;
    list->scrollToBottom();
    // repaint() paints before it returns, unlike update(), which would leave it to a later event.
    // The request for the missing page and any waiting for it thus fall between these lines, and
    // the gap measured next covers them.
    list->viewport()->repaint();
    QVERIFY2(gaps.longestMilliseconds() < 100,
        qPrintable(u"%1 ms painting"_s.arg(gaps.longestMilliseconds())));
    // The paint started the read and left it running. The index of the last row is valid already,
    // as the row is counted, while its data is still empty.
    QVERIFY(model->isReadingPage());
    const QModelIndex last = model->index(Customers - 1, CustomerListModel::Name);
    QVERIFY(!last.data().isValid());
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty() && !cancel)
        QVERIFY(shown.window.grab().save(shots + u"/liste-seite-wartet.png"_s));
    // With cancel set the watch presses the button on its own, so it is enough to wait for the
    // read to end. Otherwise the server is let go only after the notice has come up and stood for
    // another 300 ms, which proves that the answer arrived under a visible notice.
    if (cancel) {
        QTRY_VERIFY(!model->isReadingPage());
    } else {
        QTRY_VERIFY(notice.shownAfter() >= 0);
        QTest::qWait(300);
        frozen.reset();
        QTRY_VERIFY(!model->isReadingPage());
    }
    const QString heldUp = TestSupport::heldUpFault(gaps, notice);
    QVERIFY2(heldUp.isEmpty(), qPrintable(heldUp));
    QCOMPARE(notice.pressed(), cancel);
    QTRY_VERIFY(!TestSupport::databaseNotice());
    auto *failure = shown.window.customerList()->findChild<QLabel *>(u"lblFehler"_s);
    if (cancel) {
        QVERIFY(failure->isVisible());
        QVERIFY2(failure->text().contains(u"wurde abgebrochen"_s), qPrintable(failure->text()));
        // The server must run again before the button is clicked, or the new try would wait like
        // the first one.
        frozen.reset();
        QTest::mouseClick(
            shown.window.customerList()->findChild<QPushButton *>(u"cmdErneutVersuchen"_s),
            Qt::LeftButton);
        QVERIFY(shown.ready());
        QCOMPARE(model->rowCount(), Customers);
        // The new try reads the start of the list again, so the last page has to be asked for once
        // more by scrolling and painting, and its read runs in the background as before.
        list->scrollToBottom();
        list->viewport()->repaint();
        QTRY_VERIFY(!model->isReadingPage());
    } else {
        QVERIFY(!failure->isVisible());
        // the page that came late is the one read, and painting it reads nothing more
        QCOMPARE(model->pagesFetched(), fetched + 1);
        list->viewport()->repaint();
        QCOMPARE(model->pagesFetched(), fetched + 1);
        if (!shots.isEmpty())
            QVERIFY(shown.window.grab().save(shots + u"/liste-seite-angekommen.png"_s));
    }
    // Names are numbered from 0 and padded to four digits, so the last of n customers is n - 1.
    // With 3 customers that would be "Kunde 0002".
    QCOMPARE(last.data().toString(), u"Kunde %1"_s.arg(Customers - 1, 4, 10, QLatin1Char('0')));
}

// "Abbrechen" in the notice ends a reload that a frozen server holds up: the list says it was
// cancelled, and once the server is back a new try shows the rows.
void tst_frmMain::cancelledReload()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(3)));
    ShownWindow shown(setting);
    QVERIFY(shown.readyAndConnected());
    InteropUserControl *control = shown.window.customerList();
    auto frozen
        = std::make_unique<TestSupport::FrozenProcesses>(TestSupport::programSessions(setting));
    // Built without arguments the watch presses "Abbrechen" as soon as the notice appears, which
    // pressed() confirms below. It works from inside LoadCustomers(), which returns only when the
    // reload has ended.
    const TestSupport::NoticeWatch notice;
    QElapsedTimer elapsed;
    elapsed.start();
    control->LoadCustomers();
    QVERIFY(notice.pressed());
    // well before the 3 s after which the program gives up by itself
    QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
    auto *failure = control->findChild<QLabel *>(u"lblFehler"_s);
    QVERIFY(failure->isVisible());
    QVERIFY2(failure->text().contains(u"wurde abgebrochen"_s), qPrintable(failure->text()));
    if (const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR"); !shots.isEmpty())
        QVERIFY(shown.window.grab().save(shots + u"/liste-abgebrochen.png"_s));
    // Lets the frozen server processes go on. It has to happen before the click, since the new try
    // talks to the same server.
    frozen.reset();
    QTest::mouseClick(control->findChild<QPushButton *>(u"cmdErneutVersuchen"_s), Qt::LeftButton);
    QVERIFY(shown.ready());
    QCOMPARE(control->model()->rowCount(), 3);
}

void tst_frmMain::menuEntries_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<int>("menuPosition");
    QTest::addColumn<int>("entryPosition");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("separator");
    QTest::addColumn<QKeySequence>("shortcut");
    QString previousMenu;
    // Starts at -1 because the first entry already counts as a change of menu and raises it to 0.
    // Traced: "mnuTestdatenGenerieren" gets menu 0 and entry 0, "mnuSep01" menu 0 and entry 9,
    // "mnuNeueAdresse" menu 1 and entry 0, "mnuNachDatumSortieren" menu 2 and entry 1.
    int menuPosition = -1;
    int entryPosition = 0;
    for (const Entry &entry : menuTree()) {
        const QString menu = QString::fromUtf8(entry.menu);
        if (menu != previousMenu) {
            previousMenu = menu;
            ++menuPosition;
            entryPosition = 0;
        }
        // The row is named after the action's object name, and menuEntries() looks the action up
        // by that tag, so the names must be unique. A null caption becomes an empty string, which
        // is the text expected of a separator.
        QTest::newRow(entry.name) << menu << QString::fromUtf8(entry.menuTitle) << menuPosition
                                  << entryPosition++ << QString::fromUtf8(entry.caption)
                                  << (entry.caption == nullptr)
                                  << QKeySequence(QString::fromUtf8(entry.shortcut));
    }
}

void tst_frmMain::menuEntries()
{
    QFETCH(QString, menu);
    QFETCH(QString, menuTitle);
    QFETCH(int, menuPosition);
    QFETCH(int, entryPosition);
    QFETCH(QString, caption);
    QFETCH(bool, separator);
    QFETCH(QKeySequence, shortcut);
    // The menus exist as soon as the window is constructed, so it is not shown and no list has to
    // load for each of the rows.
    frmMain window(m_setting);
    auto *qmenu = window.findChild<QMenu *>(menu);
    QVERIFY(qmenu);
    QCOMPARE(qmenu->title(), menuTitle);
    // indexOf() gives -1 for a menu that is not in the bar. The expected positions start at 0, so
    // a missing menu fails here just like a misplaced one; the same holds for the entry below.
    QCOMPARE(window.menuBar()->actions().indexOf(qmenu->menuAction()), menuPosition);
    QVERIFY(qmenu->menuAction()->isEnabled());

    auto *action = window.findChild<QAction *>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(action);
    QCOMPARE(qmenu->actions().indexOf(action), entryPosition);
    QCOMPARE(action->isSeparator(), separator);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), shortcut);
    QVERIFY(action->isEnabled());
    QVERIFY(action->isVisible());
    QVERIFY(!action->isCheckable());
    QVERIFY(!action->isChecked());
}

void tst_frmMain::menuBarHoldsNothingElse()
{
    frmMain window(m_setting);
    QStringList menus;
    for (QAction *menuAction : window.menuBar()->actions())
        menus.append(menuAction->menu()->objectName());
    QCOMPARE(menus,
        QStringList({ u"mnuDatei"_s, u"mnuBearbeiten"_s, u"mnuAnsicht"_s, u"mnuBestellungen"_s,
            u"mnuStammdaten"_s, u"mnuExtras"_s }));
    // menuEntries() proves that each expected entry is there, but it would not notice an
    // additional one. The sum over the menus closes that gap: 11 + 3 + 2 + 3 + 1 + 1 = 21, with
    // the separator counted as an entry.
    qsizetype entries = 0;
    for (QAction *menuAction : window.menuBar()->actions())
        entries += menuAction->menu()->actions().size();
    QCOMPARE(entries, menuTree().size());
    QCOMPARE(window.windowTitle(), u"Kundora – "_s + QFileInfo(m_setting.sqlitePath()).fileName());
}

void tst_frmMain::firstInnerSize()
{
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    // The size is given in twips, 1440 to the inch. At 15 twips to a pixel, as on a 96 dpi screen,
    // it comes to 669 by 438 pixels and the status bar to a height of 25. The contents rectangle
    // must be equally large, so the window has no margins of its own.
    QCOMPARE(shown.window.size(), Twips::size(10035, 6570));
    QCOMPARE(shown.window.contentsRect().size(), Twips::size(10035, 6570));
    QCOMPARE(shown.window.statusBar()->height(), Twips::toPixels(375));
}

void tst_frmMain::listFillsAreaBetweenMenuAndStatusBar_data()
{
    QTest::addColumn<QSize>("size");
    // A default QSize is invalid, which the test takes as the sign to leave the window at the size
    // it opens with.
    QTest::newRow("first size") << QSize();
    QTest::newRow("larger") << QSize(1000, 720);
    QTest::newRow("narrow and low") << QSize(420, 260);
}

// A right click on a row makes it the current customer and opens the menu of its commands.
void tst_frmMain::customerContextMenu()
{
    KUNDORA_TRY(addCustomers(m_setting, numberedCustomers(3)));
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    QTableView *list = shown.list();
    const QModelIndex second = list->model()->index(1, 1);
    const QPoint place = list->visualRect(second).center();
    // The event is made by hand because a right click simulated by QTest does not bring a context
    // menu event along; on a real desktop the platform supplies it. It goes to the viewport, in
    // whose coordinates visualRect() answers.
    QContextMenuEvent click(QContextMenuEvent::Mouse, place, list->viewport()->mapToGlobal(place));
    QCoreApplication::sendEvent(list->viewport(), &click);
    QMenu *menu = shown.window.customerMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList captions;
    for (const QAction *entry : menu->actions())
        captions << entry->text();
    QCOMPARE(captions,
        QStringList({ u"&Neue Bestellung"_s, u"Bestellungen des &Kunden..."_s,
            u"Adresse &bearbeiten"_s, u"Adresse &löschen"_s }));
    // The click alone must have moved the current row, since the commands in the menu act on the
    // current customer. The window and the list have to agree on who that is.
    QCOMPARE(list->currentIndex().row(), 1);
    QCOMPARE(shown.window.currentCustomerId(), shown.window.customerList()->selectedCustomer()->id);
    // Closes the popup so that it is not still open when cleanup() looks for leftovers.
    menu->hide();
}

void tst_frmMain::listFillsAreaBetweenMenuAndStatusBar()
{
    QFETCH(QSize, size);
    KUNDORA_TRY(addCustomers(m_setting, numberedCustomers(50)));
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    if (size.isValid()) {
        shown.window.resize(size);
        QTRY_COMPARE(shown.window.size(), size);
    }
    frmMain &window = shown.window;
    QWidget *control = window.customerList();
    QCOMPARE(control, window.findChild<QWidget *>(u"InteropUserControl1"_s));
    QCOMPARE(window.statusBar()->objectName(), u"StatusBar1"_s);
    QTRY_COMPARE(control->width(), window.width());
    const QRect menuBar = window.menuBar()->geometry();
    const QRect statusBar = window.statusBar()->geometry();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 and - 1. With a menu bar
    // on rows 0 to 21 and a status bar from row 413 the list starts at 22 and is 413 - 21 - 1 =
    // 391 high, so it ends at row 412, directly above the status bar.
    QCOMPARE(control->geometry(),
        QRect(0, menuBar.bottom() + 1, window.width(), statusBar.top() - menuBar.bottom() - 1));
    QCOMPARE(statusBar,
        QRect(0, window.height() - Twips::toPixels(375), window.width(), Twips::toPixels(375)));

    // The last row the list can show lies above the status bar.
    QTableView *list = shown.list();
    list->scrollToBottom();
    const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
    // visualRect() answers in the coordinates of the viewport, the status bar's geometry in those
    // of the window. The offset of the viewport within the window makes the two comparable.
    const QRect lastRow
        = list->visualRect(last).translated(list->viewport()->mapTo(&window, QPoint()));
    // A row outside the viewport can yield an empty rectangle, and that could pass the comparison
    // below without the row being visible.
    QVERIFY(!lastRow.isEmpty());
    QVERIFY2(lastRow.bottom() < statusBar.top(),
        qPrintable(u"row ends at %1, status bar starts at %2"_s.arg(lastRow.bottom())
                       .arg(statusBar.top())));
}

void tst_frmMain::statusBarShowsDateAndTime()
{
    // Taken before and after, because the minute or the day may change while the window opens.
    // Either value is accepted for the panels below.
    const QDateTime before = QDateTime::currentDateTime();
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    const QDateTime after = QDateTime::currentDateTime();
    ClockStatusBar *bar = shown.window.statusPanels();
    QCOMPARE(shown.window.statusBar(), bar);
    QLabel *date = bar->findChild<QLabel *>(u"pnlDatum"_s);
    QLabel *time = bar->findChild<QLabel *>(u"pnlZeit"_s);
    QLabel *text = bar->findChild<QLabel *>(u"pnlText"_s);
    QVERIFY(date && time && text);

    // The pattern comes first so that a wrong format is reported with the text itself; the
    // comparison below then checks the value.
    QVERIFY2(QRegularExpression(u"^\\d\\d\\.\\d\\d\\.\\d{4}$"_s).match(date->text()).hasMatch(),
        qPrintable(date->text()));
    QVERIFY(date->text() == before.date().toString(u"dd.MM.yyyy"_s)
        || date->text() == after.date().toString(u"dd.MM.yyyy"_s));
    QVERIFY2(QRegularExpression(u"^\\d\\d:\\d\\d$"_s).match(time->text()).hasMatch(),
        qPrintable(time->text()));
    QVERIFY(
        time->text() == before.toString(u"HH:mm"_s) || time->text() == after.toString(u"HH:mm"_s));
    // The third panel names the database in use.
    QCOMPARE(text->text(), QDir::toNativeSeparators(m_setting.sqlitePath()));

    // Left to right: date, time, text; widths in twips as the status bar was laid out.
    QCOMPARE(date->width(), Twips::toPixels(1440));
    QCOMPARE(time->width(), Twips::toPixels(1440));
    QVERIFY(date->x() < time->x());
    QVERIFY(time->x() < text->x());
    // A tolerance of 4 pixels either way, unlike the two panels before, whose widths must match
    // exactly. At 15 twips to a pixel the panels are 96, 96 and 455 pixels wide.
    QVERIFY2(qAbs(text->width() - Twips::toPixels(6825)) <= 4,
        qPrintable(QString::number(text->width())));
    // The text panel takes up what a wider window adds.
    shown.window.resize(shown.window.width() + 100, shown.window.height());
    // The whole 100 pixels must go to the text panel, while the date panel checked next keeps its
    // width. The layout follows the resize through events, hence the waiting form.
    QTRY_VERIFY(qAbs(text->width() - Twips::toPixels(6825) - 100) <= 4);
    QCOMPARE(date->width(), Twips::toPixels(1440));

    // The panels wake up by themselves once the minute is over.
    auto *tick = bar->findChild<QTimer *>(u"tmrUhr"_s);
    QVERIFY(tick && tick->isActive());
    QVERIFY(tick->remainingTime() > 0);
    // The next change of the minute is at most 60 seconds away; the limit leaves 20 ms beyond
    // that. A longer remaining time would mean that the clock skips a minute.
    QVERIFY(tick->remainingTime() <= 60'020);
}

void tst_frmMain::loadShowsCustomersOfTheSetting_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("readAhead");
    for (const bool readAhead : { false, true }) {
        // newRow() supplies the engine column itself, so only the second column is streamed in.
        // Both engines get a row with and without reading ahead.
        TestSupport::newRow(Engine::SQLite, readAhead ? "read ahead" : "read at show") << readAhead;
        TestSupport::newRow(Engine::PostgreSQL, readAhead ? "read ahead" : "read at show")
            << readAhead;
    }
}

void tst_frmMain::loadShowsCustomersOfTheSetting()
{
    QFETCH(Engine, engine);
    QFETCH(bool, readAhead);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(3)));
    ShownWindow shown(setting, readAhead);
    InteropUserControl *control = shown.window.customerList();
    // The control must hold the very setting the window was given, whichever of the two ways the
    // rows came in.
    QCOMPARE(control->ConnectionString(), setting);
    // A file is read before the window appears, so the user never sees an empty list first;
    // a server is reached in the background, and the window is there at once (a server read
    // ahead may have answered already).
    if (engine == Engine::SQLite) {
        QCOMPARE(control->model()->rowCount(), 3);
        QVERIFY(!control->isConnecting());
    } else if (!readAhead) {
        // Only this combination is certain to be still connecting. A server read ahead may or may
        // not have answered by now, so for that row nothing is checked until the list is ready.
        QCOMPARE(control->model()->rowCount(), 0);
        QVERIFY(control->isConnecting());
    }
    QVERIFY(shown.ready());
    QCOMPARE(control->model()->rowCount(), 3);
    // The list sorts by name and the numbering starts at 0, so the third row is "Kunde 0002".
    QCOMPARE(shown.list()->model()->index(2, 0).data().toString(), u"Kunde 0002"_s);
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty() && engine == Engine::SQLite && readAhead) {
        shown.list()->setFocus();
        shown.list()->setCurrentIndex(shown.list()->model()->index(1, 0));
        QVERIFY(shown.window.grab().save(shots + u"/liste.png"_s));
    }
}

void tst_frmMain::readOnlyDatabaseIsShownAndSaidSo_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("readAhead");
    for (const bool readAhead : { false, true }) {
        const char *when = readAhead ? ", read ahead" : ", read at show";
        QTest::addRow("writable file%s", when) << false << readAhead;
        QTest::addRow("read-only file%s", when) << true << readAhead;
    }
}

void tst_frmMain::readOnlyDatabaseIsShownAndSaidSo()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, readAhead);
    const TestSupport::ReadOnlyDatabase database(TestSupport::ReadOnlyDatabase::Kind::File);
    // Filled only for the read-only row and then in effect to the end of the test. Being declared
    // after the database it is destroyed before it, so the file is put away under the original
    // user again.
    std::optional<TestSupport::AsOtherUser> otherUser;
    ConnectionSetting setting = m_setting;
    if (readOnly) {
        QVERIFY(database.isValid());
        setting = database.setting();
        otherUser.emplace();
    } else {
        KUNDORA_TRY(addCustomers(setting, { customer(u"Lindqvist"_s) }));
    }
    ShownWindow shown(setting, readAhead);
    // Both rows expect one customer: the read-only database brings its own, the writable one got
    // it above. There is no ready() before this check, since a file is read before the window
    // appears.
    QCOMPARE(shown.window.customerList()->model()->rowCount(), 1);
    const QString where = QDir::toNativeSeparators(setting.sqlitePath());
    QCOMPARE(shown.window.statusPanels()->textPanel()->text(),
        readOnly ? where + u" – nur lesen"_s : where);
}

void tst_frmMain::refusedDatabaseIsToldAtStartAndLeftAlone_data()
{
    addReadAheadRows();
}

void tst_frmMain::refusedDatabaseIsToldAtStartAndLeftAlone()
{
    QFETCH(bool, readAhead);
    const QString path = m_setting.sqlitePath();
    // Turns the fresh database into a file that looks like another program's: none of the tables
    // the schema step would know, a version of 0 and one foreign table.
    KUNDORA_TRY(TestSupport::rawExec(m_setting,
        { u"DROP TABLE \"Bestellungen\""_s, u"DROP TABLE \"Artikel\""_s, u"DROP TABLE \"Kunden\""_s,
            u"PRAGMA user_version = 0"_s, u"CREATE TABLE \"Notizen\" (\"Text\" TEXT)"_s }));
    // the file alone, with SQLite's log written into it, as the last program left it
    Connection::releaseDatabases();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Taken as raw bytes, so that a change to the file's header is noticed as well as one to its
    // tables.
    const QByteArray before = file.readAll();
    file.close();
    {
        // The window lives in a block of its own, so it is destroyed before the file is read again
        // below.
        ShownWindow shown(m_setting, readAhead);
        QVERIFY(shown.ready());
        QCOMPARE(shown.window.customerList()->model()->rowCount(), 0);
        QVERIFY(shown.window.findChild<QLabel *>(u"lblFehler"_s)->isVisible());
        const QList<MessageBox::Record> boxes = MessageBox::takeShown();
        // Exactly one box: the refusal is told once at the start, whether it was found while
        // reading ahead or at show, and the list states it in addition.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.at(0).text.contains(u"ist keine Kundora-Datenbank"_s),
            qPrintable(boxes.at(0).text));
        QVERIFY(shown.window.isVisible());
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Byte for byte the same, so opening the file neither created tables nor set a version in it.
    QCOMPARE(file.readAll(), before);
}

// What was read ahead for another setting than the window's is not shown; the window's own
// database is read.
void tst_frmMain::startWhileDatabaseWaits_data()
{
    // The test compares these words literally to choose the database and the way it is held, and
    // builds file names from them. A new kind of hold needs a branch in startWhileDatabaseWaits().
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("readAhead");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("write lock, released") << u"write lock"_s << true << false;
    QTest::newRow("write lock, Abbrechen") << u"write lock"_s << true << true;
    QTest::newRow("write lock, read at show, Abbrechen") << u"write lock"_s << false << true;
    QTest::newRow("exclusive lock, released") << u"exclusive lock"_s << false << false;
    QTest::newRow("exclusive lock, Abbrechen") << u"exclusive lock"_s << true << true;
    QTest::newRow("table lock, released") << u"table lock"_s << true << false;
    QTest::newRow("table lock, Abbrechen") << u"table lock"_s << true << true;
    // Left alone, a silent server is waited for until the connection's bound
    // (silentServerWindowAtOnce).
    QTest::newRow("silent server, Abbrechen") << u"silent server"_s << true << true;
}

// The start waits for the database: another program holds the file's write lock while the
// schema step must write, or holds it exclusively so that not even the first page can be read;
// a server's table is locked by another session, or the server takes the connection and never
// answers. The window is on screen and handles its events throughout; after a second the
// notice says what the start waits for. Once the lock is gone the list shows the customers;
// "Abbrechen" instead leaves the database as it was, and the list says what it waited for and
// offers to try again, which then shows the customers. A cancel is the user's doing: no box.
void tst_frmMain::startWhileDatabaseWaits()
{
    QFETCH(QString, hold);
    QFETCH(bool, readAhead);
    QFETCH(bool, cancel);
    ConnectionLimits patient;
    // Far longer than the test takes. With the short limits the program might give up on its own,
    // and the rows could no longer tell whether the release or "Abbrechen" ended the wait.
    patient.busyMilliseconds = 30'000;
    patient.lockSeconds = 30;
    patient.statementSeconds = 30;
    // a silent server's connection, left to end by itself, does not hold up the test for long
    patient.connectSeconds = 3;
    const TestSupport::LimitsInForce limits(patient);
    // True for the two locks on a SQLite file. "table lock" has the same ending but is held on a
    // server, so it is taken out again; the expected messages follow this distinction.
    const bool lock = hold.endsWith(u" lock"_s) && hold != u"table lock"_s;

    const std::optional<ConnectionSetting> made = hold == u"table lock"_s
        ? TestSupport::freshDatabase(Engine::PostgreSQL)
        : std::optional<ConnectionSetting>(m_setting);
    // Empty only when no PostgreSQL database could be made. That is a failure where the server is
    // required and otherwise a skipped row; either way the test ends before the optional is
    // dereferenced.
    if (!made) {
        if (TestSupport::postgresRequired())
            QFAIL("PostgreSQL test server not reachable (KUNDORA_TEST_PG_HOST)");
        QSKIP("no PostgreSQL test server (set KUNDORA_TEST_PG_HOST and KUNDORA_TEST_PG_PORT)");
    }
    const TestSupport::SilentServer silent;
    const ConnectionSetting setting = hold == u"silent server"_s ? silent.setting() : *made;
    if (hold != u"silent server"_s)
        KUNDORA_TRY(addCustomers(setting, numberedCustomers(3)));
    // Lets go of the file after the customers were added. A connection of the test's own would
    // stand in the way of the lock that is taken next.
    Connection::releaseDatabases();

    // The other program, as plain SQLite, or another session on the server.
    std::unique_ptr<TestSupport::ProgramHoldingFile> file;
    std::unique_ptr<TestSupport::WriterHoldingLock> session;
    if (lock) {
        // The write lock comes with a database of an older version, because only then does the
        // start have something to write and run into the lock. The exclusive hold blocks reading
        // already, whatever the version.
        file = std::make_unique<TestSupport::ProgramHoldingFile>(setting.sqlitePath(),
            hold == u"write lock"_s ? TestSupport::ProgramHoldingFile::Hold::WriteLockOnOlderVersion
                                    : TestSupport::ProgramHoldingFile::Hold::Exclusive);
        QVERIFY(file->isHolding());
    } else if (hold == u"table lock"_s) {
        session = std::make_unique<TestSupport::WriterHoldingLock>(setting, true);
    }
    // Called by the timer in the rows that are released and by hand after a cancel. Whichever
    // holder the row does not use is null, and resetting a null pointer does nothing.
    const auto release = [&] {
        if (file)
            file->release();
        session.reset();
    };
    QTimer released;
    released.setSingleShot(true);
    QObject::connect(&released, &QTimer::timeout, &released, release);
    // Late enough for the notice, which is expected between 900 and 1500 ms, and early enough to
    // keep the test short. A cancelled row keeps its lock until after the message was checked.
    if (!cancel)
        released.start(1500);

    QString shot = cancel && readAhead ? u"hinweis-start-%1.png"_s.arg(hold) : QString();
    // Both watchers start before the window is built, because the wait for the database may begin
    // in its construction.
    const TestSupport::NoticeWatch notice(cancel, shot.replace(u' ', u'-'));
    const TestSupport::EventGaps gaps;
    ShownWindow shown(setting, readAhead);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    QVERIFY(shown.ready());
    // The longest pause between events tells whether the window stayed alive. A wait on the
    // window's own thread would show up as a gap of a second or more.
    QVERIFY2(gaps.longestMilliseconds() < 100,
        qPrintable(u"%1 ms without events"_s.arg(gaps.longestMilliseconds())));
    // Not earlier, so that a short wait does not make a box flash up, and not so late that the
    // user is left guessing.
    QVERIFY2(notice.shownAfter() >= 900 && notice.shownAfter() < 1500,
        qPrintable(QString::number(notice.shownAfter())));
    QCOMPARE(notice.pressed(), cancel);
    QVERIFY2(
        notice.text().contains(lock ? u"Ein anderes Programm schreibt gerade in die Datenbank"_s
                                    : u"Kundora wartet auf die Antwort der Datenbank"_s),
        qPrintable(notice.text()));
    QTRY_VERIFY(!TestSupport::databaseNotice());
    QCOMPARE(MessageBox::takeShown().size(), 0);
    InteropUserControl *control = shown.window.customerList();
    if (!cancel) {
        QCOMPARE(control->model()->rowCount(), 3);
        return;
    }

    auto *failure = control->findChild<QLabel *>(u"lblFehler"_s);
    QVERIFY(failure->isVisible());
    // A locked file is blamed on another program and named by its description; a server is named
    // by its own. The remainder of the sentence is checked separately, since what stands between
    // the two parts depends on the kind of wait.
    const QString cause = lock
        ? u"Ein anderes Programm schreibt gerade in die Datenbank „%1“; Kundora hat das Öffnen nach "_s
              .arg(setting.description())
        : u"Der Datenbankserver „%1“ hat "_s.arg(setting.serverDescription());
    QVERIFY2(failure->text().contains(cause), qPrintable(failure->text()));
    QVERIFY2(failure->text().contains(u"abgebrochen und nichts an ihr geändert"_s),
        qPrintable(failure->text()));
    QVERIFY(control->findChild<QPushButton *>(u"cmdAndereDatenbank"_s)->isVisible());
    if (const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
        !shots.isEmpty() && readAhead)
        QVERIFY(shown.window.grab().save(
            shots + u"/liste-start-abgebrochen-%1.png"_s.arg(QString(hold).replace(u' ', u'-'))));
    QVERIFY2(gaps.longestMilliseconds() < 100,
        qPrintable(u"%1 ms without events"_s.arg(gaps.longestMilliseconds())));
    // This server does not answer later either, so there is nothing to release and a new try could
    // not succeed.
    if (hold == u"silent server"_s)
        return;

    // The step given up writes nothing, also once the lock is gone.
    release();
    // The step given up runs on another thread. Twice its give-up time lets it end, so that a late
    // write would be in the file before the version is read.
    QTest::qWait(2 * CustomerListFirstLoad::GiveUpMilliseconds);
    if (lock) {
        // The version is read with plain SQL and compared with the one the holder knows. Had the
        // cancelled step still written, the file would carry a newer version.
        QCOMPARE(TestSupport::rawExec(setting, { u"PRAGMA user_version"_s }),
            QList<QStringList>({ { QString::number(file->version()) } }));
    }
    QTest::mouseClick(control->findChild<QPushButton *>(u"cmdErneutVersuchen"_s), Qt::LeftButton);
    QVERIFY(shown.ready());
    QCOMPARE(control->model()->rowCount(), 3);
}

// What was read ahead for another setting than the window's is not shown; the window's own
// database is read.
void tst_frmMain::readAheadServesOnlyItsSetting()
{
    const ConnectionSetting before = m_setting;
    KUNDORA_TRY(addCustomers(before, numberedCustomers(2)));
    auto firstLoad = std::make_unique<CustomerListFirstLoad>(before, CustomerListModel::PageSize);
    // The load must be finished before it is handed over. Otherwise the test could pass just
    // because the wrong rows were not there yet.
    QVERIFY(firstLoad->wait(20'000));
    KUNDORA_FRESH_DATABASE(after, Engine::SQLite);
    QVERIFY(after != before);
    frmMain window(after, std::move(firstLoad));
    // Added after the window was built and before it is shown. Finding 3 rows, not the 2 of the
    // other database and not 0, proves that the window read its own database at show.
    KUNDORA_TRY(addCustomers(after, numberedCustomers(3)));
    window.show();
    QCOMPARE(window.customerList()->ConnectionString(), after);
    QCOMPARE(window.customerList()->model()->rowCount(), 3);
}

void tst_frmMain::keylessSurnamesFilledUnderProgressBox_data()
{
    QTest::addColumn<QString>("opened");
    QTest::newRow("read at show") << u"at show"_s;
    QTest::newRow("read ahead") << u"ahead"_s;
    QTest::newRow("switched to") << u"switched to"_s;
}

// Surnames another program wrote without their sort keys get them at the start, part by part,
// under a box that says so; the window lives meanwhile, and the list then sorts by the keys.
// The box that closes when the keys are there cancels nothing of the step, which is still at
// work then: read at the start, or when the database is switched to.
void tst_frmMain::keylessSurnamesFilledUnderProgressBox()
{
    QFETCH(QString, opened);
    // Two full parts and a remainder, so the step needs three. If a part were 1000 rows, there
    // would be 2007 surnames, handled as 1000, 1000 and 7.
    const qint32 keyless = 2 * SchemaStep::SortKeyPart + 7;
    // The recursive query counts from 1 to the number wanted and inserts a surname for each. The
    // sort key is not mentioned and thus stays NULL, just as when a program that does not know the
    // column writes the rows.
    KUNDORA_TRY(TestSupport::rawExec(m_setting,
        { u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
          "INSERT INTO \"Kunden\" (\"Nachname\") SELECT 'Kunde ' || i FROM n"_s.arg(keyless) }));
    // Looks the box up anew each time and returns null while it is not on screen. A pointer kept
    // between calls could outlive the box.
    const auto box = []() -> QProgressDialog * {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == u"SortKeyNotice"_s && widget->isVisible())
                return qobject_cast<QProgressDialog *>(widget);
        }
        return nullptr;
    };
    QString text;
    int maximum = 0;
    // Before the second part the step, on its own thread, waits until this one has seen the
    // box after the first.
    QSemaphore seen;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &look, [&] {
        // Waits for the moment the first part is reported done and keeps what the box says then,
        // because by the time the test can compare, the box is gone. The timer stops itself so
        // that the semaphore is released only once.
        QProgressDialog *shown = box();
        if (!shown || shown->value() != SchemaStep::SortKeyPart)
            return;
        text = shown->labelText();
        maximum = shown->maximum();
        look.stop();
        seen.release();
    });
    look.start();
    int parts = 0;
    // The hook runs on the step's thread before each statement. At the second UPDATE it waits
    // until the box was seen; without that the step could finish before the 5 ms timer ever caught
    // the box. The limit of 20 seconds turns a missing box into a failure instead of a hang.
    SchemaStep::setWriteHook([&](const QString &statement) {
        if (statement.startsWith(u"UPDATE"_s) && ++parts == 2)
            seen.tryAcquire(1, 20'000);
    });
    // The hook refers to local variables of this test, so it must be gone before they are.
    // Declared after them, the guard runs first, also when a check fails.
    const auto unhook = qScopeGuard([] { SchemaStep::setWriteHook({}); });
    {
        std::optional<ConnectionSetting> other;
        // Only this row opens the window on another database first and changes to the prepared one
        // later. In the other rows the optional stays empty and value_or() gives the prepared
        // database right away.
        if (opened == u"switched to")
            other = TestSupport::freshDatabase(Engine::SQLite);
        ShownWindow shown(other.value_or(m_setting), opened == u"ahead");
        QVERIFY(shown.ready());
        if (other) {
            // The other database's step wrote keys of its own.
            parts = 0;
            QVERIFY(shown.window.openDatabaseFile(m_setting.sqlitePath()));
        }
        QTRY_VERIFY(!box());
        QCOMPARE(text, u"Sortierschlüssel werden aufgebaut …"_s);
        // The box counts all surnames without a key, not just the current part.
        QCOMPARE(maximum, keyless);
        QTRY_COMPARE(shown.window.customerList()->model()->rowCount(), keyless);
        // The order is that of text, not of numbers: "Kunde 10" and "Kunde 100" come before "Kunde
        // 2". Rows without keys would not reliably stand like this.
        QCOMPARE(shown.visibleNames().mid(0, 3),
            QStringList({ u"Kunde 1"_s, u"Kunde 10"_s, u"Kunde 100"_s }));
        QCOMPARE(MessageBox::takeShown().size(), 0);
    }
    // Asked past the program once the window is gone, so the answer is what was really committed:
    // no surname is left without a key.
    QCOMPARE(TestSupport::rawExec(m_setting,
                 { u"SELECT COUNT(*) FROM \"Kunden\" WHERE \"NachnameSortierung\" IS NULL"_s }),
        QList<QStringList>({ { u"0"_s } }));
}

void tst_frmMain::selectedCustomerBecomesCurrent()
{
    KUNDORA_TRY(addCustomers(
        m_setting, { customer(u"Özdemir"_s, u"Ümit"_s), customer(u"Abel"_s, QString()) }));
    frmMain unshown(m_setting);
    // A window that was not shown has no current customer, which is expressed as key 0 and an
    // empty display name.
    QCOMPARE(unshown.currentCustomerId(), 0);
    QCOMPARE(unshown.currentCustomerDisplay(), QString());

    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    QTableView *list = shown.list();
    // The list has the focus at start, so its first customer is the current one.
    QVERIFY(list->hasFocus());
    // "Abel" was added second but sorts before "Özdemir", so row 0 is not the customer with the
    // first key. That is why the key is taken from the row and not assumed.
    QCOMPARE(shown.window.currentCustomerId(),
        list->model()->index(0, 0).data(CustomerListModel::IdRole).toInt());
    QCOMPARE(shown.window.currentCustomerDisplay(), u"Abel"_s);
    QVERIFY(list->selectionModel()->isRowSelected(0, QModelIndex()));

    const QModelIndex oezdemir = list->model()->index(1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(oezdemir).center());
    QCOMPARE(shown.window.currentCustomerId(), oezdemir.data(CustomerListModel::IdRole).toInt());
    // Surname and first name are joined by a comma; without a first name, as for "Abel", the
    // surname stands alone.
    QCOMPARE(shown.window.currentCustomerDisplay(), u"Özdemir, Ümit"_s);

    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(shown.window.currentCustomerId(),
        list->model()->index(0, 0).data(CustomerListModel::IdRole).toInt());
    QCOMPARE(shown.window.currentCustomerDisplay(), u"Abel"_s);
    QVERIFY(list->selectionModel()->isRowSelected(0, QModelIndex()));
}

void tst_frmMain::commandErrorShowsBoxAndWindowGoesOn_data()
{
    // Each fault is a function that throws, and the rows go from the most specific type to the
    // least. The program's own errors are shown with their number, a standard exception with its
    // what(), and a thrown value of another type, such as an int, with a fixed sentence.
    QTest::addColumn<std::function<void()>>("fault");
    QTest::addColumn<QString>("text");
    QTest::newRow("data access") << std::function<void()>([] {
        throw KundoraError::dataAccess(u"Server antwortet nicht"_s);
    }) << u"Fehler 3000: Server antwortet nicht"_s;
    QTest::newRow("overflow") << std::function<void()>([] {
        throw KundoraError(KundoraError::Overflow, u"Überlauf"_s);
    }) << u"Fehler 6: Überlauf"_s;
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::runtime_error("kaputt"); })
        << u"Unerwarteter Fehler: kaputt"_s;
    QTest::newRow("anything else")
        << std::function<void()>([] { throw 42; }) << u"Unbekannter Fehler."_s;
}

void tst_frmMain::commandErrorShowsBoxAndWindowGoesOn()
{
    QFETCH(std::function<void()>, fault);
    QFETCH(QString, text);
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    bool after = false;
    shown.window.runCommand(fault);
    // Runs right after the failing one. It shows that the error was caught inside runCommand() and
    // did not stop the commands that follow.
    shown.window.runCommand([&after] { after = true; });

    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, u"Kundora"_s);
    QCOMPARE(boxes.at(0).text, text);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(after);
    QVERIFY(shown.window.isVisible());
}

void tst_frmMain::errorEscapingAnEventHandlerIsShown()
{
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    // Thrown from an event handler and not through runCommand(), so nothing in the command path
    // can catch it. It has to be turned into a box where the events are handed out.
    QTimer::singleShot(
        0, &shown.window, [] { throw KundoraError(KundoraError::TypeMismatch, u"kein Datum"_s); });
    QList<MessageBox::Record> boxes;
    // takeShown() empties the record, and the macro evaluates its expression repeatedly. The boxes
    // are therefore collected with +=; the outer parentheses keep the comma from splitting the
    // macro's argument.
    QTRY_VERIFY((boxes += MessageBox::takeShown(), !boxes.isEmpty()));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, u"Kundora"_s);
    QCOMPARE(boxes.at(0).text, u"Fehler 13: kein Datum"_s);

    // The event loop goes on and the window still takes commands.
    bool after = false;
    QTimer::singleShot(0, &shown.window, [&after] { after = true; });
    QTRY_VERIFY(after);
    QVERIFY(shown.window.isVisible());
}

void tst_frmMain::editAndDeleteWithoutSelectionDoNothing_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("inMenu"); // the key as access letter in the open menu, not Ctrl+key
    QTest::addColumn<int>("customers");
    QTest::newRow("Adresse bearbeiten, empty list")
        << u"mnuAdresseBearbeiten"_s << int(Qt::Key_B) << false << 0;
    QTest::newRow("Adresse löschen, empty list")
        << u"mnuAdresseLoeschen"_s << int(Qt::Key_L) << false << 0;
    QTest::newRow("Adresse bearbeiten, nothing selected")
        << u"mnuAdresseBearbeiten"_s << int(Qt::Key_B) << false << 2;
    QTest::newRow("Adresse löschen, nothing selected")
        << u"mnuAdresseLoeschen"_s << int(Qt::Key_L) << false << 2;
    QTest::newRow("b in the open menu") << u"mnuAdresseBearbeiten"_s << int(Qt::Key_B) << true << 2;
    QTest::newRow("l in the open menu") << u"mnuAdresseLoeschen"_s << int(Qt::Key_L) << true << 2;
}

void tst_frmMain::editAndDeleteWithoutSelectionDoNothing()
{
    QFETCH(QString, entry);
    QFETCH(int, key);
    QFETCH(bool, inMenu);
    QFETCH(int, customers);
    KUNDORA_TRY(addCustomers(m_setting, numberedCustomers(customers)));
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    shown.list()->setFocus();
    shown.list()->selectionModel()->clearSelection();
    // Counted before the command, so that a dialog created but not shown is noticed too when the
    // number is compared at the end.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    QSignalSpy triggered(shown.entry(entry), &QAction::triggered);
    // Nothing should open. If something modal does, it is closed and counted, so the test fails
    // instead of standing still in the dialog.
    ModalCloser closer([](QWidget *) {});

    if (inMenu) {
        auto *menu = shown.window.findChild<QMenu *>(u"mnuBearbeiten"_s);
        // popup() returns at once, unlike exec(), so the key can be sent from here. The menu has
        // to be on screen first.
        menu->popup(shown.window.mapToGlobal(QPoint(20, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, Qt::Key(key));
        QTRY_VERIFY(!menu->isVisible());
    } else {
        QTest::keyClick(shown.list(), Qt::Key(key), Qt::ControlModifier);
    }
    // Enter is the other way to edit the selected customer. Without a selection it must not
    // trigger the entry either, so the count of 1 below comes from the shortcut or the menu key
    // alone.
    QTest::keyClick(shown.list(), Qt::Key_Return);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(closer.closed(), 0);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QCOMPARE(shown.list()->model()->rowCount(), customers);
    QVERIFY(shown.window.isVisible());
}

void tst_frmMain::newAddressReportsItsKeyAndIsSelected_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("filter");
    // The sign holds the direction and the value the column: -4 sorts column 4 downwards, 0 leaves
    // the list as it opens. Column 0 can thus not be asked for in descending order.
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QString>("filterAfter");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "by name") << QString() << 0 << QString();
        // A filter that leaves the new customer out gives way, one that shows it stays.
        TestSupport::newRow(engine, "filter without it") << u"Kunde 001"_s << 0 << QString();
        // "eum" is found both in "Neumeier", which the test puts among the old customers, and in
        // the new "Neumann", so this filter has rows before and after the insertion.
        TestSupport::newRow(engine, "filter with it") << u"eum"_s << 0 << u"eum"_s;
        TestSupport::newRow(engine, "by town, descending") << QString() << -4 << QString();
    }
}

void tst_frmMain::newAddressReportsItsKeyAndIsSelected()
{
    QFETCH(Engine, engine);
    QFETCH(QString, filter);
    QFETCH(int, sortColumn);
    QFETCH(QString, filterAfter);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // 41 customers before it: the new one gets the key 42.
    QList<CustomerRow> rows = numberedCustomers(41);
    // The towns run from "Ort 0" to "Ort 6" and repeat. "Ort 3" belongs to customers 3, 10, 17,
    // 24, 31 and 38, so the new one lands among several equal towns and has to be found by its
    // key, not by its town.
    for (int i = 0; i < rows.size(); ++i)
        rows[i].ort = QStringLiteral("Ort %1").arg(i % 7);
    rows[3].nachname = u"Neumeier"_s;
    KUNDORA_TRY(addCustomers(setting, rows));
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    auto *filterBox = shown.window.findChild<QLineEdit *>(u"txtFilter"_s);
    if (!filter.isEmpty()) {
        filterBox->setText(filter);
        // The filter acts on the list through events, not within setText(). The test goes on only
        // when it has really reduced the rows.
        QTRY_VERIFY(shown.list()->model()->rowCount() < 41);
    }
    if (sortColumn != 0)
        shown.list()->sortByColumn(
            qAbs(sortColumn), sortColumn < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);

    EditorAnswer answer([](frmAdressenPflegen &editor) {
        editor.findChild<QLineEdit *>(u"txtName"_s)->setText(u"Neumann"_s);
        editor.findChild<QLineEdit *>(u"txtOrt"_s)->setText(u"Ort 3"_s);
        editor.findChild<QPushButton *>(u"btnOK"_s)->click();
    });
    // The key press returns only after the editor has been closed, because its modal loop runs
    // inside the command. The answer can therefore be checked right away.
    QTest::keyClick(shown.list(), Qt::Key_N, Qt::ControlModifier);
    QVERIFY(answer.answered());

    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, u"Der Kunde wurde mit der ID 42 neu angelegt!"_s);
    QCOMPARE(boxes.at(0).title, u"Kundora"_s);
    QCOMPARE(boxes.at(0).icon, QMessageBox::NoIcon);
    QCOMPARE(boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    QTableView *list = shown.list();
    QCOMPARE(filterBox->text(), filterAfter);
    const QModelIndex current = list->currentIndex();
    QVERIFY(current.isValid());
    QCOMPARE(current.data(CustomerListModel::IdRole).toInt(), 42);
    QCOMPARE(current.siblingAtColumn(0).data().toString(), u"Neumann"_s);
    QVERIFY(list->selectionModel()->isRowSelected(current.row(), QModelIndex()));
    // Being selected is not enough: the list must have scrolled so that at least part of the new
    // row is in view.
    QVERIFY(list->viewport()->rect().intersects(list->visualRect(current)));
    QCOMPARE(shown.window.currentCustomerId(), 42);
    // Finding the new customer must not cost the user the chosen sorting.
    QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), qAbs(sortColumn));
}

void tst_frmMain::cancelledNewAddressShowsNothing()
{
    KUNDORA_TRY(addCustomers(m_setting, numberedCustomers(3)));
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    // A name is entered first, so that the cancel has something to throw away. No box and still 3
    // rows show that it was not stored.
    EditorAnswer answer([](frmAdressenPflegen &editor) {
        editor.findChild<QLineEdit *>(u"txtName"_s)->setText(u"Neumann"_s);
        editor.findChild<QPushButton *>(u"btnAbbrechen"_s)->click();
    });
    shown.entry(u"mnuNeueAdresse"_s)->trigger();
    QVERIFY(answer.answered());
    QCOMPARE(MessageBox::takeShown().size(), 0);
    QCOMPARE(shown.list()->model()->rowCount(), 3);
}

void tst_frmMain::oneAddressEditorPerRun()
{
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    // A QPointer becomes null when its widget is destroyed. An editor made anew for each use would
    // leave null in the first one, so the comparisons below fail for it even if the new editor got
    // the same address.
    QList<QPointer<frmAdressenPflegen>> editors;
    for (int use = 0; use < 2; ++use) {
        EditorAnswer answer([&](frmAdressenPflegen &editor) {
            editors.append(&editor);
            editor.findChild<QPushButton *>(u"btnAbbrechen"_s)->click();
        });
        shown.entry(u"mnuNeueAdresse"_s)->trigger();
        QVERIFY(answer.answered());
    }
    QCOMPARE(editors.size(), 2);
    QCOMPARE(editors.at(0), editors.at(1));
    QCOMPARE(editors.at(0)->parentWidget(), &shown.window);
    QCOMPARE(shown.window.addressEditor(), editors.at(0).data());
}

void tst_frmMain::editSelectedCustomer_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("how");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "menu") << u"menu"_s;
        TestSupport::newRow(engine, "Ctrl+B") << u"Ctrl+B"_s;
        TestSupport::newRow(engine, "double-click") << u"double-click"_s;
        TestSupport::newRow(engine, "Enter") << u"Enter"_s;
    }
}

void tst_frmMain::editSelectedCustomer()
{
    QFETCH(Engine, engine);
    QFETCH(QString, how);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting,
        { customer(u"Adler"_s, u"Anna"_s, u"Aachen"_s),
            customer(u"Becker"_s, u"Bernd"_s, u"Bonn"_s),
            customer(u"Cramer"_s, u"Clara"_s, u"Celle"_s) }));
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    QTableView *list = shown.list();
    // Sorted by town, so the changed town moves the row.
    list->sortByColumn(CustomerListModel::Ort, Qt::AscendingOrder);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    // The key identifies the customer once the edit has moved the row, when row 1 belongs to
    // someone else.
    const int becker = list->model()->index(1, 0).data(CustomerListModel::IdRole).toInt();
    list->setCurrentIndex(list->model()->index(1, 0));

    QString shownName;
    EditorAnswer answer([&](frmAdressenPflegen &editor) {
        // Read before anything is changed, to prove that the editor opened with the selected
        // customer and not with an empty form.
        shownName = editor.findChild<QLineEdit *>(u"txtName"_s)->text();
        editor.findChild<QLineEdit *>(u"txtOrt"_s)->setText(u"Dresden"_s);
        editor.findChild<QPushButton *>(u"btnOK"_s)->click();
    });
    if (how == u"menu"_s)
        shown.entry(u"mnuAdresseBearbeiten"_s)->trigger();
    else if (how == u"Ctrl+B"_s)
        QTest::keyClick(list, Qt::Key_B, Qt::ControlModifier);
    else if (how == u"Enter"_s)
        QTest::keyClick(list, Qt::Key_Return);
    else {
        // The press of a double-click comes first, as from a real mouse.
        const QPoint where = list->visualRect(list->model()->index(1, 1)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, where);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
    }
    QVERIFY(answer.answered());
    QCOMPARE(shownName, u"Becker"_s);
    QCOMPARE(MessageBox::takeShown().size(), 0);

    // Aachen, Celle, Dresden: the changed row is now the last one, and still selected.
    const QModelIndex current = list->currentIndex();
    QCOMPARE(current.row(), 2);
    QCOMPARE(current.data(CustomerListModel::IdRole).toInt(), becker);
    QCOMPARE(current.siblingAtColumn(CustomerListModel::Ort).data().toString(), u"Dresden"_s);
    QVERIFY(list->selectionModel()->isRowSelected(2, QModelIndex()));
    QCOMPARE(shown.window.currentCustomerId(), becker);
}

void tst_frmMain::deleteSelectedCustomer_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("row");
    // The answer goes with the names and the selection it must lead to. After a delete the
    // selection stays on the same row, or moves up by one if the last row is gone: deleting row 2
    // of 3 selects "Becker" in row 1.
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QStringList>("namesAfter");
    QTest::addColumn<QString>("selectedAfter");
    const QStringList all { u"Adler"_s, u"Becker"_s, u"Cramer"_s };
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "No") << 1 << QMessageBox::No << all << u"Becker"_s;
        TestSupport::newRow(engine, "Yes, the next one takes its place")
            << 1 << QMessageBox::Yes << QStringList({ u"Adler"_s, u"Cramer"_s }) << u"Cramer"_s;
        TestSupport::newRow(engine, "Yes, the last one")
            << 2 << QMessageBox::Yes << QStringList({ u"Adler"_s, u"Becker"_s }) << u"Becker"_s;
    }
}

void tst_frmMain::deleteSelectedCustomer()
{
    QFETCH(Engine, engine);
    QFETCH(int, row);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QStringList, namesAfter);
    QFETCH(QString, selectedAfter);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting,
        { customer(u"Adler"_s, u"Anna"_s, u"Aachen"_s),
            customer(u"Becker"_s, u"Bernd"_s, u"Bonn"_s),
            customer(u"Cramer"_s, u"Clara"_s, u"Celle"_s) }));
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    QTableView *list = shown.list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    const QString name = list->model()->index(row, 0).data().toString();

    // Must be set before the key press, since the question is asked and answered within it.
    MessageBox::setNextAnswer(answer);
    QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    const QString expected = row == 1
        ? u"Soll der Kunde „Becker, Bernd“ aus Bonn wirklich gelöscht werden?"_s
        : u"Soll der Kunde „Cramer, Clara“ aus Celle wirklich gelöscht werden?"_s;
    QCOMPARE(boxes.at(0).text, expected);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Question);
    QCOMPARE(boxes.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    // "No" is preselected, so a hasty Enter does not delete anyone.
    QCOMPARE(boxes.at(0).defaultButton, QMessageBox::No);

    QStringList names;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        names << list->model()->index(i, 0).data().toString();
    QCOMPARE(names, namesAfter);
    QCOMPARE(list->currentIndex().siblingAtColumn(0).data().toString(), selectedAfter);
    QVERIFY(list->selectionModel()->isRowSelected(list->currentIndex().row(), QModelIndex()));
    Connection connection(setting);
    // Asked over a connection of the test's own. The list alone could have dropped the row without
    // the database having done so.
    QCOMPARE(connection.value(Statement::CustomerCount).toInt32(), namesAfter.size());
    // The customer the window works for is the one selected now, never the deleted one.
    QCOMPARE(shown.window.currentCustomerId(),
        list->currentIndex().data(CustomerListModel::IdRole).toInt());
    // The customer selected now has the old name exactly when the question was answered with "No".
    QCOMPARE(list->currentIndex().siblingAtColumn(0).data().toString() == name,
        answer == QMessageBox::No);
}

void tst_frmMain::deleteCustomerWithOrders()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, { customer(u"Adler"_s, u"Anna"_s, u"Aachen"_s) }));
    // Taken from the database inside the block below, as the order lines need it. The block writes
    // one article and three lines with the order numbers 5, 5 and 6, which makes two orders; the
    // message must say 2, not 3.
    qint32 key = 0;
    KUNDORA_TRY({
        Connection connection(setting);
        key = connection.value(Statement::CustomerKeys).toInt32();
        Recordset articles(connection, Table::Artikel);
        articles.addNew();
        articles.setField(u"Artikelname"_s, u"Stuhl"_s);
        articles.update();
        Recordset lines(connection, Table::Bestellungen);
        for (const qint16 number : { qint16(5), qint16(5), qint16(6) }) {
            lines.addNew();
            lines.setField(u"IDKunde"_s, key);
            // update() has stored the article by now, so its record carries the key given by the
            // database.
            lines.setField(u"IDArtikel"_s, articles.field(u"IDArtikel"_s));
            lines.setField(u"BestellungsNr"_s, number);
            lines.update();
        }
    });
    QStringList before;
    {
        Connection connection(setting);
        // Both tables are kept as text before the attempt. The same expression at the end must
        // give the same lines, so neither the customer nor an order was touched.
        before = TestSupport::snapshot(connection, Table::Kunden)
            + TestSupport::snapshot(connection, Table::Bestellungen);
    }
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    shown.list()->setFocus();
    shown.list()->setCurrentIndex(shown.list()->model()->index(0, 0));
    // If the question were asked after all, it would be answered with "Yes" and the customer would
    // be at risk. The single box with only an OK button shows that the refusal comes before the
    // question.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    shown.entry(u"mnuAdresseLoeschen"_s)->trigger();

    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text,
        u"Der Kunde „Adler, Anna“ aus Aachen hat 2 Bestellungen und kann deshalb nicht gelöscht werden."_s);
    QCOMPARE(boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    Connection connection(setting);
    QCOMPARE(TestSupport::snapshot(connection, Table::Kunden)
            + TestSupport::snapshot(connection, Table::Bestellungen),
        before);
    QCOMPARE(shown.list()->model()->rowCount(), 1);
}

// The delete held up after the question, by a frozen server (PostgreSQL) or another program's
// write lock (SQLite): the window goes on handling events, the notice comes after a second, its
// "Abbrechen" reports the delete as not done with the customer kept, and once the database is
// back the next delete goes through.
void tst_frmMain::deleteWaitingForDatabase()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const TestSupport::LimitsInForce limits(TestSupport::patientLimits());
    KUNDORA_TRY(addCustomers(setting,
        { customer(u"Adler"_s, u"Anna"_s, u"Aachen"_s),
            customer(u"Becker"_s, u"Bernd"_s, u"Bonn"_s) }));
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    QTableView *list = shown.list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    // The list's own sessions, noted while no delete is running. What is found in addition later
    // must belong to the delete.
    const QList<qint64> listSessions
        = engine == Engine::PostgreSQL ? TestSupport::programSessions(setting) : QList<qint64>();

    // Real boxes: the question is answered once the delete's connection is open, and only
    // then is the database held up.
    MessageBox::setTestMode(false);
    // A failed check leaves the test early, and the rows after it rely on recorded boxes. The
    // guard turns the test mode back on in that case.
    auto testMode = qScopeGuard([] { MessageBox::setTestMode(true); });
    std::unique_ptr<TestSupport::FrozenProcesses> frozen;
    std::unique_ptr<TestSupport::WriterHoldingLock> lock;
    QStringList boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes << box->text();
        // The first box is the question, the second the report that the delete was given up. The
        // second only has to be closed so that the command can return.
        if (boxes.size() > 1) {
            box->accept();
            return;
        }
        if (engine == Engine::PostgreSQL) {
            // Freezing the list's session too would test something else. Its process ids are
            // removed, and what is left must be the single connection of the delete.
            QList<qint64> removal = TestSupport::programSessions(setting);
            for (const qint64 pid : listSessions)
                removal.removeAll(pid);
            QCOMPARE(removal.size(), 1);
            frozen = std::make_unique<TestSupport::FrozenProcesses>(removal);
        } else {
            lock = std::make_unique<TestSupport::WriterHoldingLock>(setting);
        }
        // Clicked only after the server process is frozen or the file is locked, so the delete
        // meets the obstacle for certain.
        box->button(QMessageBox::Yes)->click();
    });
    answer.start(20);
    const TestSupport::NoticeWatch notice;
    const TestSupport::EventGaps gaps;
    list->setFocus();
    QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier);
    QTRY_COMPARE(boxes.size(), 2);
    answer.stop();
    const QString heldUp = TestSupport::heldUpFault(gaps, notice);
    QVERIFY2(heldUp.isEmpty(), qPrintable(heldUp));
    QVERIFY(notice.pressed());
    QCOMPARE(boxes.at(0), u"Soll der Kunde „Becker, Bernd“ aus Bonn wirklich gelöscht werden?"_s);
    QVERIFY2(boxes.at(1).contains(u"wurde abgebrochen"_s), qPrintable(boxes.at(1)));
    // Only one of the two is set, depending on the engine. Both are let go before the count, which
    // would otherwise wait for the database itself.
    frozen.reset();
    lock.reset();
    {
        Connection connection(setting);
        QCOMPARE(connection.value(Statement::CustomerCount).toInt32(), 2);
    }

    // The second delete uses recorded boxes again, so the mode is set here and the guard has
    // nothing left to do.
    testMode.dismiss();
    MessageBox::setTestMode(true);
    shown.window.activateWindow();
    // The real boxes took the activation with them, and a shortcut such as Ctrl+L only works in
    // the active window.
    QVERIFY(QTest::qWaitForWindowActive(&shown.window));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(MessageBox::takeShown().size(), 1);
    Connection connection(setting);
    QCOMPARE(connection.value(Statement::CustomerCount).toInt32(), 1);
    QCOMPARE(list->model()->rowCount(), 1);
}

void tst_frmMain::customerDeletedElsewhere_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("Adresse bearbeiten") << u"mnuAdresseBearbeiten"_s;
    QTest::newRow("Adresse löschen") << u"mnuAdresseLoeschen"_s;
}

void tst_frmMain::customerDeletedElsewhere()
{
    QFETCH(QString, entry);
    const ConnectionSetting &setting = m_setting;
    KUNDORA_TRY(addCustomers(setting, numberedCustomers(3)));
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    QTableView *list = shown.list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(1, 0));
    // Kept before the removal: the message names this key, and after the reload the current row is
    // someone else.
    const int key = list->currentIndex().data(CustomerListModel::IdRole).toInt();
    KUNDORA_TRY({
        Connection other(setting);
        CustomerStore customers(other);
        QCOMPARE(customers.remove(key).outcome, CustomerStore::Removal::Deleted);
    });

    // The editor must not open for a customer who is gone. If it does, it is closed at once, and
    // answered() reports it where the test would otherwise hang.
    EditorAnswer never([](frmAdressenPflegen &editor) { editor.reject(); });
    MessageBox::setNextAnswer(QMessageBox::Yes);
    shown.entry(entry)->trigger();
    QVERIFY(!never.answered());
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    // One box for both entries. For the delete it means that the missing customer is noticed
    // before the question is asked.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text,
        u"Den Kunden mit der ID %1 gibt es nicht; vielleicht wurde er inzwischen gelöscht."_s.arg(
            key));
    // The list no longer shows what is gone.
    QCOMPARE(list->model()->rowCount(), 2);
}

void tst_frmMain::closing_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Programm beenden") << true;
    QTest::newRow("title bar") << false;
}

void tst_frmMain::closing()
{
    QFETCH(bool, fromMenu);
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    if (fromMenu)
        shown.entry(u"mnuProgrammBeenden"_s)->trigger();
    else
        QVERIFY(shown.window.close()); // what the title bar's close button does
    QVERIFY(!shown.window.isVisible());
    // With no window left on screen the event loop ends, and the program with it.
    QVERIFY(QApplication::quitOnLastWindowClosed());
    // Hidden helper windows may still exist, but none may be visible, or Qt would not count the
    // last window as closed and the program would keep running.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        QVERIFY(!window->isVisible());
}

void tst_frmMain::currencyCalculatorEachTimeNew()
{
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    // These pointers turn null when the dialog is destroyed, which is how the test sees its end.
    // The parents are noted separately while the dialog is alive, since a destroyed dialog can no
    // longer be asked.
    QList<QPointer<QWidget>> opened;
    QList<QWidget *> parents;
    ModalCloser closer([&](QWidget *modal) {
        opened.append(modal);
        parents.append(modal->parentWidget());
    });
    QAction *entry = shown.entry(u"mnuWährungsRechner"_s);
    entry->trigger();
    QCOMPARE(closer.closed(), 1);
    // The first dialog is destroyed by now, and the second may be given its memory. Without this
    // call the closer could take it for the one already handled and leave it open.
    closer.expectAnother();
    entry->trigger();
    QCOMPARE(closer.closed(), 2);

    QCOMPARE(opened.size(), 2);
    // Released when the command ends: nothing survives into the next use.
    QVERIFY(opened.at(0).isNull());
    QVERIFY(opened.at(1).isNull());
    QCOMPARE(parents.at(0), &shown.window);
    QVERIFY(shown.window.isVisible());
}

void tst_frmMain::testDataDialogThenListReloads()
{
    KUNDORA_TRY(addCustomers(m_setting, numberedCustomers(2)));
    ShownWindow shown(m_setting);
    QVERIFY(shown.ready());
    QCOMPARE(shown.list()->model()->rowCount(), 2);
    // Someone else adds customers while the window is open; the list learns of them once the
    // test data dialog has been closed.
    KUNDORA_TRY(addCustomers(m_setting, { customer(u"Neu"_s) }));

    QList<QPointer<QWidget>> opened;
    ModalCloser closer([&](QWidget *modal) { opened.append(modal); });
    // Opens the dialog and returns after the closer has rejected it. The list must have reloaded
    // by then, although the dialog was cancelled: 2 rows before and the one added from outside
    // make 3.
    QTest::keyClick(shown.list(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(closer.closed(), 1);
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.at(0).isNull());
    QCOMPARE(shown.list()->model()->rowCount(), 3);

    // A new dialog on the next use.
    closer.expectAnother();
    shown.entry(u"mnuTestdatenGenerieren"_s)->trigger();
    QCOMPARE(closer.closed(), 2);
}

int main(int argc, char *argv[])
{
    // Has to exist before any widget is made, and it is the program's own application class. This
    // is why main() is written out: QTEST_MAIN would create a plain QApplication.
    KundoraApplication application(argc, argv);
    tst_frmMain test;
    // Tells Qt Test where this source lies, as QTEST_MAIN would do, so that test data can be found
    // relative to it. The result of qExec() is the exit code, 0 if no test failed.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmMain.moc"
