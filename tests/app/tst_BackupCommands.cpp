/*
 * Triggers the backup and restore entries of a real main window on a fresh database and checks the
 * dialogs, message boxes, list rows and files that result. FileDialog and MessageBox are shared
 * static state: a test queues its answers before it triggers an entry and takes the records of
 * what was shown afterwards. The list's row count tells which data the window is on, so the tests
 * fill their databases with differing numbers of customers.
 */
#include "GuiTestSupport.h"
#include "ShownWindow.h"
#include "TestSupport.h"

#include "app/KundoraApplication.h"
#include "app/frmMain.h"
#include "data/Connection.h"
#include "data/DatabaseBackup.h"
#include "demodata/DemoDataRun.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// The files beside the database, without those SQLite keeps while a connection is open.
QStringList filesBeside(const ConnectionSetting &setting)
{
    // Hidden files count too, and entryList sorts by name by default, so two listings can be
    // compared directly.
    QStringList names
        = QFileInfo(setting.sqlitePath()).absoluteDir().entryList(QDir::Files | QDir::Hidden);
    names.removeIf(
        [](const QString &name) { return name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s); });
    return names;
}

// Replaces what an earlier call wrote: after 7 and then 3 customers the list shows 3. The second
// count, 4, is the "4 Artikel" the message boxes are checked for.
void fill(const ConnectionSetting &setting, qint16 customers)
{
    Connection connection(setting);
    DemoDataRun::run(connection, DemoDataRun::Counts { customers, 4, 3, 2, 2 });
}

} // namespace

class tst_BackupCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void entriesBeforeTheSeparator();
    void backupAndRestore();
    void restoreAnsweredNo();
    void restoreOfABadFile();
    void serverRestoreIsRefused();
};

void tst_BackupCommands::init()
{
    MessageBox::setTestMode(true);
    FileDialog::setTestMode(true);
}

// Runs after failed tests too. A file dialog whose record a test did not take fails here, so each
// test has to call takeShown for the dialogs it causes.
void tst_BackupCommands::cleanup()
{
    QVERIFY(TestSupport::nothingLeftOver());
    QCOMPARE(FileDialog::takeShown().size(), 0);
}

void tst_BackupCommands::entriesBeforeTheSeparator()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    QStringList names;
    for (const QAction *action : shown.window.findChild<QMenu *>(u"mnuDatei"_s)->actions())
        names << action->objectName();
    QCOMPARE(names,
        QStringList({ u"mnuTestdatenGenerieren"_s, u"mnuDatensicherungErstellen"_s,
            u"mnuDatensicherungZurückspielen"_s, u"mnuExportieren"_s, u"mnuImportieren"_s,
            u"mnuDatenbankOeffnen"_s, u"mnuNeueDatenbank"_s, u"mnuVerbindungZumServer"_s,
            u"mnuZuletztVerwendet"_s, u"mnuSep01"_s, u"mnuProgrammBeenden"_s }));
}

void tst_BackupCommands::backupAndRestore()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 7));
    QTemporaryDir folder;
    const QString target = folder.filePath(u"Sicherung.sqlite"_s);
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    QCOMPARE(shown.list()->model()->rowCount(), 7);

    FileDialog::setNextAnswer(target);
    shown.entry(u"mnuDatensicherungErstellen"_s)->trigger();
    QList<FileDialog::Record> asked = FileDialog::takeShown();
    QCOMPARE(asked.size(), 1);
    const QFileInfo proposed(asked.constFirst().proposed);
    QCOMPARE(proposed.absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
    // Only the shape of the name is checked: groups of four, two, two and four digits, joined by
    // hyphens. The backup itself goes to the queued target, not to this proposal.
    QVERIFY2(QRegularExpression(u"^Kundora-Sicherung-\\d{4}-\\d\\d-\\d\\d-\\d{4}\\.sqlite$"_s)
                 .match(proposed.fileName())
                 .hasMatch(),
        qPrintable(proposed.fileName()));
    QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.contains(u"erstellt und geprüft"_s), qPrintable(boxes.at(0).text));
    QVERIFY(boxes.at(0).text.contains(u"7 Kunden, 4 Artikel"_s));
    QVERIFY(QFileInfo::exists(target));

    // Other data now; the restore brings back the seven.
    KUNDORA_TRY(fill(setting, 3));
    // The rows were written over another connection, so the list has to read again before it can
    // show 3.
    shown.window.customerList()->LoadCustomers();
    QCOMPARE(shown.list()->model()->rowCount(), 3);
    FileDialog::setNextAnswer(target);
    // Yes has to be queued, as the box defaults to No and the restore would not go ahead.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    shown.entry(u"mnuDatensicherungZurückspielen"_s)->trigger();
    QCOMPARE(FileDialog::takeShown().size(), 1);
    boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Question);
    QCOMPARE(boxes.at(0).defaultButton, QMessageBox::No);
    // The question describes the chosen backup with its 7 customers, not the open database with
    // its 3.
    QVERIFY2(boxes.at(0).text.contains(u"7 Kunden, 4 Artikel"_s), qPrintable(boxes.at(0).text));
    QVERIFY2(boxes.at(1).text.contains(u"-vor-Wiederherstellung-"_s), qPrintable(boxes.at(1).text));
    // The list may still be connecting to the restored database when trigger returns; counting
    // rows before that ends could see the wrong number.
    QVERIFY(QTest::qWaitFor([&] { return !shown.window.customerList()->isConnecting(); }));
    QCOMPARE(shown.list()->model()->rowCount(), 7);
}

// The backup holds 5 customers and the open database 2, so a restore that ran despite the No would
// show in the row count.
void tst_BackupCommands::restoreAnsweredNo()
{
    KUNDORA_FRESH_DATABASE(other, Engine::SQLite);
    KUNDORA_TRY(fill(other, 5));
    QTemporaryDir folder;
    const QString backup = folder.filePath(u"Sicherung.sqlite"_s);
    KUNDORA_TRY({
        Connection connection(other);
        QVERIFY(DatabaseBackup::save(connection, backup));
    });
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 2));
    // Taken before the window opens and compared after the refusal, so an additional file left
    // beside the database would be noticed.
    const QStringList filesBefore = filesBeside(setting);
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    FileDialog::setNextAnswer(backup);
    // No answer queued: the box's default, No, is taken, as an Enter would.
    shown.entry(u"mnuDatensicherungZurückspielen"_s)->trigger();
    QCOMPARE(FileDialog::takeShown().size(), 1);
    // Just the question; a restore that ran would add a second box with its result.
    QCOMPARE(MessageBox::takeShown().size(), 1);
    QCOMPARE(shown.list()->model()->rowCount(), 2);
    QCOMPARE(filesBeside(setting), filesBefore);
}

// The chosen file has the right ending but holds 15 bytes of plain text, so it can be turned down
// only by its content. The error comes in place of the question, and the 2 customers stay.
void tst_BackupCommands::restoreOfABadFile()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fill(setting, 2));
    QTemporaryDir folder;
    const QString chosen = folder.filePath(u"Notizen.sqlite"_s);
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keine Datenbank");
    // Closing writes out the buffered text, so the restore finds it on disk.
    file.close();
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    FileDialog::setNextAnswer(chosen);
    shown.entry(u"mnuDatensicherungZurückspielen"_s)->trigger();
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Critical);
    QVERIFY2(boxes.at(0).text.contains(u"keine SQLite-Datenbank"_s), qPrintable(boxes.at(0).text));
    QCOMPARE(shown.list()->model()->rowCount(), 2);
}

// On a server the entry stops before a file is asked for, hence no dialog record and no queued
// answer; its one box points to pg_restore instead.
void tst_BackupCommands::serverRestoreIsRefused()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    shown.entry(u"mnuDatensicherungZurückspielen"_s)->trigger();
    QCOMPARE(FileDialog::takeShown().size(), 0);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.contains(u"pg_restore"_s), qPrintable(boxes.at(0).text));
}

// Written out instead of using QTEST_MAIN, so that the tests run under KundoraApplication, which
// has to exist before the first window is built.
int main(int argc, char *argv[])
{
    KundoraApplication application(argc, argv);
    tst_BackupCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_BackupCommands.moc"
