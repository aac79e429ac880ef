/*
 * Drives the main window through changes of database: by direct call, through the menu, from the
 * recent list and from the list's failure page. Each test and each data row starts with empty
 * settings and a fresh database in m_start with the customer Anfang, so the names listed tell
 * which database is in use. Dialogs and message boxes run in test mode: the answer is set before
 * an entry is triggered, and what was shown is taken afterwards. A refused switch must leave
 * window, settings and recent list as they were.
 */
#include "CustomerFixture.h"
#include "GuiTestSupport.h"
#include "ShownWindow.h"
#include "TestSupport.h"

#include "addresses/frmAdressenPflegen.h"
#include "app/ClockStatusBar.h"
#include "app/KundoraApplication.h"
#include "app/frmMain.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/RecentDatabases.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// A missing file gives an empty array instead of a failure, which lets openFile() take its picture
// of the state before in the row without a file too.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checks return from this helper only: a failure is recorded for the running test, but the
// caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// In the order of the model's rows. Call listReady() first, or the rows may not be there yet.
QStringList shownNames(const frmMain &window)
{
    QStringList names;
    const CustomerListModel *model = window.customerList()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, CustomerListModel::Name).data().toString());
    return names;
}

// Keeps the event loop running for up to 20 seconds until the list has stopped connecting. True
// says nothing about how that ended, so callers check rows or messages next.
bool listReady(const frmMain &window)
{
    return QTest::qWaitFor([&window] { return !window.customerList()->isConnecting(); }, 20'000);
}

// The entries of "Zuletzt verwendet" as the menu shows them.
struct RecentEntry
{
    QString text;
    bool enabled;
    QString toolTip;
};

// Copies the values out of the actions, so the result can still be compared when the menu has
// changed since.
QList<RecentEntry> recentEntries(const frmMain &window)
{
    QList<RecentEntry> entries;
    for (const QAction *action : window.recentMenu()->actions())
        entries.append({ action->text(), action->isEnabled(), action->toolTip() });
    return entries;
}

QStringList captions(const QList<FileDialog::Record> &dialogs)
{
    QStringList texts;
    for (const FileDialog::Record &dialog : dialogs)
        texts.append(dialog.caption);
    return texts;
}

} // namespace

class tst_DatabaseSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    // The test runs once for each engine, with the rows that TestSupport supplies.
    void switchToAnotherDatabase_data() { TestSupport::addEngineRows(); }
    void switchToAnotherDatabase();
    void openFile_data();
    void openFile();
    void cancelledFileDialogChangesNothing();
    void newDatabase();
    void newDatabaseNeverOverwrites();
    void failedServerSwitchKeepsThePrevious();
    void recentListKeepsFiveNewestFirstAcrossStarts();
    void missingRecentFileIsGreyed();
    void failurePageOffersAnotherDatabase();
    void menuScreenshot();

private:
    QTemporaryDir m_config; // the settings file of every window here
    // Shared by all tests and not emptied between them, so each test has to use file names of its
    // own.
    QTemporaryDir m_files;
    // Given to the windows directly and not through a switch, so it turns up neither in the
    // settings nor in the recent list.
    ConnectionSetting m_start; // the SQLite database each window starts with
    // Goes on counting across the tests, as QTest runs them all on one object: datei-1.sqlite,
    // datei-2.sqlite and so on never meet in m_files.
    int m_counter = 0;

    // A SQLite file with the program's tables and one customer of the name.
    QString goodFile(const QString &surname, const QString &name = QString());
};

// Runs once, before the first window and the first QSettings object. Limits, names and paths set
// later would miss whatever had been opened until then.
void tst_DatabaseSwitch::initTestCase()
{
    ConnectionLimits::setCurrent(TestSupport::shortLimits());
    // Organization and application name decide which file a plain QSettings() opens, here and in
    // the window alike.
    QCoreApplication::setOrganizationName(u"Kundora"_s);
    QCoreApplication::setApplicationName(u"Kundora"_s);
    QVERIFY(m_config.isValid());
    // Both formats are turned to the temporary folder, so that whichever one is used, the settings
    // of the person running the tests stay untouched.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
}

// Runs before each test function and again before each of its data rows.
void tst_DatabaseSwitch::init()
{
    MessageBox::setTestMode(true);
    FileDialog::setTestMode(true);
    // The last choice and the recent list of the test before would otherwise count in this one.
    QSettings().clear();
    const auto setting = TestSupport::freshDatabase(Engine::SQLite);
    QVERIFY(setting);
    // Only after the check above, since the optional holds nothing when no database could be made.
    m_start = *setting;
    KUNDORA_TRY(addCustomers(m_start, { customer(u"Anfang"_s) }));
}

void tst_DatabaseSwitch::cleanup()
{
    QVERIFY(TestSupport::nothingLeftOver());
    // Each test has to take the file dialogs it caused. One left here was opened without the test
    // expecting it.
    QCOMPARE(FileDialog::takeShown().size(), 0);
}

// Without a name the counter supplies one. Errors from the database calls are not caught here,
// which is why several callers wrap it in KUNDORA_TRY.
QString tst_DatabaseSwitch::goodFile(const QString &surname, const QString &name)
{
    ConnectionSetting setting;
    setting.sqliteFile
        = m_files.filePath(name.isEmpty() ? u"datei-%1.sqlite"_s.arg(++m_counter) : name);
    // Makes the file and its tables, so it has to come before the customer is added.
    Connection::prepareDatabase(setting);
    addCustomers(setting, { customer(surname) });
    // Lets go of the file, so that the window under test opens it with no handle of the fixture
    // still around.
    Connection::releaseDatabase(setting.sqliteFile);
    return setting.sqliteFile;
}

// The new database is in use everywhere: list, title, status bar, settings and the recent
// list; the dialogs made for the old one are gone.
void tst_DatabaseSwitch::switchToAnotherDatabase()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(target, engine);
    KUNDORA_TRY(addCustomers(target, { customer(u"Ziel"_s) }));
    // The window's setting is compared with target as a whole, and the window keeps the absolute
    // path of a file.
    if (engine == Engine::SQLite)
        target.sqliteFile = QFileInfo(target.sqliteFile).absoluteFilePath();
    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    QCOMPARE(shownNames(shown.window), QStringList { u"Anfang"_s });
    // Fetched before the switch: the QPointer turns null when the dialog is destroyed, which a
    // plain pointer could not show.
    const QPointer<frmAdressenPflegen> editor = shown.window.addressEditor();

    QVERIFY(shown.window.switchDatabase(target));
    // The switch can return while the list is still connecting, so the rows are read only after
    // this.
    QVERIFY(listReady(shown.window));
    QCOMPARE(shown.window.connectionSetting(), target);
    QCOMPARE(shown.window.customerList()->ConnectionString(), target);
    QCOMPARE(shownNames(shown.window), QStringList { u"Ziel"_s });
    QVERIFY(editor.isNull());
    // Nothing holds the file left behind: the last handle took SQLite's side files with it.
    QVERIFY(!QFileInfo::exists(m_start.sqlitePath() + u"-wal"_s));
    QCOMPARE(shown.window.windowTitle(), u"Kundora – "_s + target.shortName());
    QCOMPARE(shown.window.statusPanels()->textPanel()->text(), target.description());
    if (engine == Engine::SQLite)
        QCOMPARE(
            shown.window.windowTitle(), u"Kundora – "_s + QFileInfo(target.sqliteFile).fileName());
    else
        QVERIFY2(shown.window.windowTitle().endsWith(
                     u'@' + target.host + u':' + QString::number(target.port)),
            qPrintable(shown.window.windowTitle()));

    // Kept for the next start, the server's password never.
    const QSettings settings;
    QCOMPARE(ConnectionSetting::fromSettings(settings), target);
    const QList<ConnectionSetting> recent = RecentDatabases::read(settings);
    // One entry and not two: the window was started on m_start, and only a database that was
    // switched to gets into the list.
    QCOMPARE(recent.size(), 1);
    QVERIFY(recent.first().sameDatabase(target));
    QCOMPARE(recentEntries(shown.window).size(), 1);
    // The ampersand makes the digit the entry's access key in the menu.
    QCOMPARE(recentEntries(shown.window).constFirst().text, u"&1 "_s + target.shortName());
}

// The kind picks how openFile() prepares the file and also names it, apart from the read-only row,
// which brings a file of its own.
void tst_DatabaseSwitch::openFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("told"); // part of the box, or of the status bar once switched
    QTest::newRow("good file") << u"good"_s << true << QString();
    QTest::newRow("other program's tables")
        << u"foreign"_s << false << u"Sie enthält andere Tabellen, aber keine von Kundora"_s;
    QTest::newRow("no SQLite file") << u"text"_s << false << u"ist keine Kundora-Datenbank"_s;
    QTest::newRow("newer Kundora") << u"newer"_s << false << u"von einer neueren Kundora-Version"_s;
    QTest::newRow("misshaped table") << u"misshaped"_s << false << u"Tabelle „Kunden“"_s;
    QTest::newRow("missing file") << u"missing"_s << false << u"gibt es nicht"_s;
    QTest::newRow("read-only file") << u"read-only"_s << true << u" – nur lesen"_s;
}

// A file goes through the step of the start: refused files stay as they were, to the byte,
// and the database in use stays in use.
void tst_DatabaseSwitch::openFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, switched);
    QFETCH(QString, told);
    // Both are declared ahead of the window and so outlive it. Being destroyed in reverse order,
    // otherUser ends before readOnly does.
    std::optional<TestSupport::ReadOnlyDatabase> readOnly;
    std::optional<TestSupport::AsOtherUser> otherUser;
    QString path = m_files.filePath(u"%1.sqlite"_s.arg(kind));
    ConnectionSetting file;
    file.sqliteFile = path;
    if (kind == u"good") {
        KUNDORA_TRY(goodFile(u"Ziel"_s, u"good.sqlite"_s));
    } else if (kind == u"foreign") {
        // A sound SQLite file, but with no table of Kundora's in it.
        KUNDORA_TRY(TestSupport::rawExec(file, { u"CREATE TABLE \"Notizen\" (\"Text\" TEXT)"_s }));
    } else if (kind == u"text") {
        writeFile(path, "Einkaufsliste: Brot, Milch\n");
    } else if (kind == u"newer") {
        KUNDORA_TRY(goodFile(u"Ziel"_s, u"newer.sqlite"_s));
        // user_version is a number SQLite keeps in the file for the application's own use. 999
        // lies above the version this program writes, while the tables themselves are still good.
        KUNDORA_TRY(TestSupport::rawExec(file, { u"PRAGMA user_version = 999"_s }));
    } else if (kind == u"misshaped") {
        KUNDORA_TRY(goodFile(u"Ziel"_s, u"misshaped.sqlite"_s));
        // The order matters: SQLite refuses to drop a column as long as an index or a trigger uses
        // it, so these go first.
        KUNDORA_TRY(TestSupport::rawExec(file,
            { u"DROP TABLE \"Bestellungen\""_s,
                u"DROP TRIGGER \"Kunden_TelefonnummerSortierung_veraltet\""_s,
                u"DROP INDEX \"Kunden_Liste_Nachname\""_s,
                u"ALTER TABLE \"Kunden\" DROP COLUMN \"Telefonnummer\""_s }));
    } else if (kind == u"read-only") {
        readOnly.emplace(TestSupport::ReadOnlyDatabase::Kind::File);
        QVERIFY(readOnly->isValid());
        // From here on path and file mean the fixture's file; the name in m_files stays unused in
        // this row.
        path = readOnly->setting().sqliteFile;
        file.sqliteFile = path;
    }
    // The fixture's writes are in the file itself, not in a side file that a later close
    // would fold in.
    Connection::releaseDatabase(path);
    const QByteArray before = bytesOf(path);
    // Hidden files are listed as well, so that a journal or any other side file left by a refused
    // opening shows up in the comparison at the end.
    const QStringList folderBefore = QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden);

    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    // Only now, when the window is already up on m_start, and for the read-only row alone.
    if (readOnly)
        otherUser.emplace();
    // Has to be set before trigger(), which runs the entry's whole course, dialog included, before
    // it returns.
    FileDialog::setNextAnswer(path);
    shown.entry(u"mnuDatenbankOeffnen"_s)->trigger();
    QCOMPARE(captions(FileDialog::takeShown()), QStringList { u"Datenbank öffnen"_s });
    QVERIFY(listReady(shown.window));
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    if (switched) {
        QCOMPARE(boxes.size(), 0);
        QCOMPARE(shown.window.connectionSetting().sqliteFile, QFileInfo(path).absoluteFilePath());
        // The good file and the read-only one both hold a single customer.
        QCOMPARE(shown.window.customerList()->model()->rowCount(), 1);
        QVERIFY(shown.list()->isVisible());
        // The text must end with path and suffix. For the good file told is empty, so nothing may
        // follow the path there.
        QVERIFY(shown.window.statusPanels()->textPanel()->text().endsWith(
            QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + told));
    } else {
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.at(0).text.contains(told), qPrintable(boxes.at(0).text));
        // The missing file is left out of this comparison; its path must still lead to no file at
        // the end.
        if (kind != u"missing") {
            // The refusal reads as at the start on that file, its number in front.
            QString atStart;
            {
                // A second window started directly on the refused file. The block closes it again
                // before the bytes are compared, so that its traces would be found too.
                ShownWindow started(file);
                QVERIFY(started.ready());
                const QList<MessageBox::Record> first = MessageBox::takeShown();
                QCOMPARE(first.size(), 1);
                atStart = first.at(0).text;
            }
            QVERIFY2(atStart.startsWith(u"Fehler "_s), qPrintable(atStart));
            // The box is the text of the start, a blank line and the sentence naming the database
            // still in use, with nothing else in between.
            QCOMPARE(boxes.at(0).text,
                atStart + u"\n\nKundora arbeitet weiter mit %1."_s.arg(m_start.description()));
        }
        QCOMPARE(shown.window.connectionSetting(), m_start);
        QCOMPARE(shownNames(shown.window), QStringList { u"Anfang"_s });
        // init() cleared the settings, so equality with a default setting means that nothing was
        // written.
        QCOMPARE(ConnectionSetting::fromSettings(QSettings()), ConnectionSetting());
        QVERIFY(RecentDatabases::read(QSettings()).isEmpty());
    }
    if (kind == u"missing") {
        QVERIFY(!QFileInfo::exists(path));
    } else if (!switched || readOnly) {
        // Only the good file is not compared: it was taken into use for writing, so its bytes may
        // change. The read-only file was taken into use as well and still has to stay the same.
        QCOMPARE(bytesOf(path), before);
        QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden), folderBefore);
    }
}

// An empty answer stands for a cancelled dialog. Both entries have to cope with it, without a box
// and without a file named after nothing.
void tst_DatabaseSwitch::cancelledFileDialogChangesNothing()
{
    // Earlier tests leave their files in the folder, so the listing is compared with this one and
    // not with an empty one.
    const QStringList before = QDir(m_files.path()).entryList(QDir::Files);
    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    for (const QString &entry : { u"mnuDatenbankOeffnen"_s, u"mnuNeueDatenbank"_s }) {
        FileDialog::setNextAnswer(QString());
        shown.entry(entry)->trigger();
        QCOMPARE(FileDialog::takeShown().size(), 1);
        QCOMPARE(shown.window.connectionSetting(), m_start);
    }
    QCOMPARE(QDir(m_files.path()).entryList(QDir::Files), before);
}

// The new file gets the tables of this version and no rows; a name without an ending gets
// .sqlite.
void tst_DatabaseSwitch::newDatabase()
{
    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    FileDialog::setNextAnswer(m_files.filePath(u"Filiale"_s));
    shown.entry(u"mnuNeueDatenbank"_s)->trigger();
    QCOMPARE(captions(FileDialog::takeShown()), QStringList { u"Neue Datenbank"_s });
    // Filiale was the answer given, Filiale.sqlite is the file expected on disk.
    const QString path = QFileInfo(m_files.filePath(u"Filiale.sqlite"_s)).absoluteFilePath();
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(shown.window.connectionSetting().sqliteFile, path);
    QVERIFY(listReady(shown.window));
    QCOMPARE(shown.window.customerList()->model()->rowCount(), 0);
    // An empty list shows this label; with the row count of 0 it tells a new database from one
    // that failed to load.
    QVERIFY(shown.window.findChild<QLabel *>(u"lblLeer"_s)->isVisible());
    QCOMPARE(shown.window.windowTitle(), u"Kundora – Filiale.sqlite"_s);
    ConnectionSetting made;
    made.sqliteFile = path;
    // Another program run opens it as one of its own, with nothing to upgrade.
    KUNDORA_TRY(QVERIFY(!Connection::prepareDatabase(made).readOnly));
    // That a customer can be added shows the tables to be really there, where the call before it
    // only shows the file to be accepted.
    KUNDORA_TRY(addCustomers(made, { customer(u"Neu"_s) }));
}

// The answer names a file that exists. It must lead to a box, and neither replace that file nor
// open it.
void tst_DatabaseSwitch::newDatabaseNeverOverwrites()
{
    const QString path = goodFile(u"Vorhanden"_s, u"vorhanden.sqlite"_s);
    const QByteArray before = bytesOf(path);
    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    FileDialog::setNextAnswer(path);
    shown.entry(u"mnuNeueDatenbank"_s)->trigger();
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text,
        u"Die Datei „%1“ gibt es schon. Kundora überschreibt keine Datei; bitte wählen Sie einen "
        "neuen Namen oder öffnen Sie die Datei mit „Datenbank öffnen“."_s.arg(
            QDir::toNativeSeparators(path)));
    // Compared byte for byte, since a file emptied and filled with new tables would still exist
    // under the same name.
    QCOMPARE(bytesOf(path), before);
    QCOMPARE(shown.window.connectionSetting(), m_start);
}

void tst_DatabaseSwitch::failedServerSwitchKeepsThePrevious()
{
    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    // A file is opened first so that the database in use is not the one the window started with. A
    // fallback to m_start instead of the previous database would then be noticed.
    const QString firstFile = goodFile(u"Zweite"_s);
    QVERIFY(shown.window.openDatabaseFile(firstFile));
    QVERIFY(listReady(shown.window));
    const ConnectionSetting inUse = shown.window.connectionSetting();
    // Takes part only by not answering, so the attempt ends by running out of time. The short
    // limits from initTestCase() keep that wait brief.
    const TestSupport::SilentServer silent;
    // Returns only when the attempt has been decided, so box, setting and list can be read
    // straight away.
    QVERIFY(!shown.window.switchDatabase(silent.setting()));
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.contains(u"hat sich beim Verbinden 2 Sekunden lang nicht gemeldet"_s),
        qPrintable(boxes.at(0).text));
    QVERIFY(
        boxes.at(0).text.endsWith(u"Kundora arbeitet weiter mit %1."_s.arg(inUse.description())));
    QVERIFY(!boxes.at(0).detailedText.isEmpty());
    QCOMPARE(shown.window.connectionSetting(), inUse);
    QCOMPARE(shownNames(shown.window), QStringList { u"Zweite"_s });
    QVERIFY(shown.list()->isVisible());
    // The commands work on the database in use.
    QCOMPARE(shown.window.addressEditor()->parentWidget(), &shown.window);
    const QSettings settings;
    QCOMPARE(ConnectionSetting::fromSettings(settings), inUse);
    // Only the file opened above: the server that failed is not added, and m_start never was.
    QCOMPARE(RecentDatabases::read(settings).size(), 1);
}

void tst_DatabaseSwitch::recentListKeepsFiveNewestFirstAcrossStarts()
{
    QStringList files;
    {
        // The block ends this window before the next one is made, so that the second has nothing
        // but the settings to go by.
        ShownWindow shown(m_start);
        QVERIFY(shown.ready());
        QCOMPARE(recentEntries(shown.window).size(), 1);
        QVERIFY(!recentEntries(shown.window).constFirst().enabled); // "(noch keine)"
        // One file more than the list holds. After the loop it reads f6, f5, f4, f3, f2, and f1
        // has dropped out.
        for (int i = 1; i <= 6; ++i) {
            files.append(goodFile(u"Kunde %1"_s.arg(i), u"f%1.sqlite"_s.arg(i)));
            QVERIFY(shown.window.openDatabaseFile(files.last()));
        }
        // One already in the list moves to the front instead of coming twice.
        QVERIFY(shown.window.openDatabaseFile(files.at(3)));
        QVERIFY(listReady(shown.window));
    }
    // The next start: the last choice is the database, the list is as it was left.
    frmMain window(ConnectionSetting::fromSettings(QSettings()));
    QCOMPARE(window.connectionSetting().sqliteFile, QFileInfo(files.at(3)).absoluteFilePath());
    QStringList texts;
    for (const RecentEntry &entry : recentEntries(window)) {
        texts.append(entry.text);
        QVERIFY(entry.enabled);
    }
    // files.at(3) is f4, since the files count from 1. Opened once more it leaves its third place
    // for the front: f4, f6, f5, f3, f2.
    QCOMPARE(texts,
        QStringList({ u"&1 f4.sqlite"_s, u"&2 f6.sqlite"_s, u"&3 f5.sqlite"_s, u"&4 f3.sqlite"_s,
            u"&5 f2.sqlite"_s }));
    // An entry of the list is a switch like any other, and moves to the front.
    window.recentMenu()->actions().at(2)->trigger();
    QCOMPARE(window.connectionSetting().sqliteFile, QFileInfo(files.at(4)).absoluteFilePath());
    QCOMPARE(recentEntries(window).constFirst().text, u"&1 f5.sqlite"_s);
    QCOMPARE(recentEntries(window).size(), RecentDatabases::MaxEntries);
}

// gone is opened before kept, so it ends up as the second entry and is no longer the database in
// use when its file is removed.
void tst_DatabaseSwitch::missingRecentFileIsGreyed()
{
    const QString kept = goodFile(u"Bleibt"_s, u"bleibt.sqlite"_s);
    const QString gone = goodFile(u"Weg"_s, u"weg.sqlite"_s);
    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    QVERIFY(shown.window.openDatabaseFile(gone));
    QVERIFY(shown.window.openDatabaseFile(kept));
    QVERIFY(listReady(shown.window));
    QVERIFY(QFile::remove(gone));
    // Sent by hand to have the entries brought up to date as they are when the menu opens, without
    // putting a menu on the screen.
    Q_EMIT shown.window.recentMenu()->aboutToShow();
    const QList<RecentEntry> entries = recentEntries(shown.window);
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries.at(0).enabled);
    QVERIFY(!entries.at(1).enabled);
    QCOMPARE(entries.at(1).text, u"&2 weg.sqlite"_s);
    // The entry itself has only the file's name; the tooltip tells where the missing file was.
    QCOMPARE(entries.at(1).toolTip, QDir::toNativeSeparators(QFileInfo(gone).absoluteFilePath()));
    QVERIFY(shown.window.recentMenu()->toolTipsVisible());
    // Even when picked some other way, a missing file is told, never made.
    QVERIFY(!shown.window.openDatabaseFile(gone));
    QCOMPARE(MessageBox::takeShown().size(), 1);
    QVERIFY(!QFileInfo::exists(gone));
}

// A refused database at start: the list's failure page leads to another one.
void tst_DatabaseSwitch::failurePageOffersAnotherDatabase()
{
    ConnectionSetting foreign;
    foreign.sqliteFile = m_files.filePath(u"fremd.sqlite"_s);
    KUNDORA_TRY(TestSupport::rawExec(foreign, { u"CREATE TABLE \"Notizen\" (\"Text\" TEXT)"_s }));
    const QString good = goodFile(u"Gerettet"_s);
    // The window comes up although its database is refused; the failure page then stands where the
    // list would be.
    ShownWindow shown(foreign);
    QVERIFY(shown.ready());
    QCOMPARE(MessageBox::takeShown().size(), 1); // told once at start
    auto *other = shown.window.findChild<QPushButton *>(u"cmdAndereDatenbank"_s);
    QVERIFY(other);
    // isVisible() is true only once the window itself is shown, so this has to come first.
    QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
    QVERIFY(other->isVisible());
    QCOMPARE(other->text(), u"&Andere Datenbank wählen..."_s);
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(shown.window.grab().save(shots + u"/liste-andere-datenbank.png"_s));

    QTest::mouseClick(other, Qt::LeftButton);
    // The window hands out the menu without showing it. The click has to do that, and the wait
    // below gives it time.
    QMenu *menu = shown.window.chooseDatabaseMenu();
    QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }));
    QStringList entries;
    // Compared by object name and in order, so the check does not hang on the wording of the
    // captions.
    for (const QAction *action : menu->actions())
        entries.append(action->objectName());
    QCOMPARE(entries,
        QStringList({ u"mnuDatenbankOeffnen"_s, u"mnuNeueDatenbank"_s, u"mnuVerbindungZumServer"_s,
            u"mnuZuletztVerwendet"_s }));
    if (!shots.isEmpty())
        QVERIFY(menu->grab().save(shots + u"/menue-andere-datenbank.png"_s));
    FileDialog::setNextAnswer(good);
    // Triggering the action directly does not close the popup as a click would, hence the close()
    // after it.
    menu->actions().constFirst()->trigger();
    menu->close();
    QCOMPARE(FileDialog::takeShown().size(), 1);
    QVERIFY(listReady(shown.window));
    QCOMPARE(shownNames(shown.window), QStringList { u"Gerettet"_s });
    QVERIFY(shown.list()->isVisible());
}

// Checks little more than that both menus appear. Its use is the pictures, so it is skipped when
// no folder is given for them.
void tst_DatabaseSwitch::menuScreenshot()
{
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (shots.isEmpty())
        QSKIP("KUNDORA_SCREENSHOT_DIR not set");
    ShownWindow shown(m_start);
    QVERIFY(shown.ready());
    QVERIFY(shown.window.openDatabaseFile(goodFile(u"Eins"_s, u"Filiale Nord.sqlite"_s)));
    QVERIFY(listReady(shown.window));
    auto *datei = shown.window.findChild<QMenu *>(u"mnuDatei"_s);
    // popup() returns at once, where exec() would wait for a choice that nobody makes. The menu is
    // placed at the lower left corner of the menu bar.
    datei->popup(shown.window.mapToGlobal(shown.window.menuBar()->geometry().bottomLeft()));
    QVERIFY(QTest::qWaitForWindowExposed(datei));
    QVERIFY(datei->grab().save(shots + u"/menue-datei.png"_s));
    // Opened by its own call at the right edge of the first menu, where a submenu would unfold.
    shown.window.recentMenu()->popup(datei->mapToGlobal(QPoint(datei->width(), 0)));
    QVERIFY(QTest::qWaitForWindowExposed(shown.window.recentMenu()));
    QVERIFY(shown.window.recentMenu()->grab().save(shots + u"/menue-zuletzt.png"_s));
    // The inner menu is closed first, then the one it was opened from.
    shown.window.recentMenu()->close();
    datei->close();
}

// Written out in place of QTEST_MAIN because the tests need a KundoraApplication and not a plain
// QApplication. It is made before the test object and destroyed after it, so it is there for every
// widget the tests make.
int main(int argc, char *argv[])
{
    KundoraApplication application(argc, argv);
    tst_DatabaseSwitch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DatabaseSwitch.moc"
