/*
 * Runs the backup and restore commands as a series of dialogs around the data classes. The
 * connection setting decides how a backup is made: the embedded database is copied inside this
 * process through DatabaseBackup, a server's database by a pg_dump child process. Both ways ask
 * for the target before any work starts, and a cancelled file dialog ends the command with nothing
 * done. Restoring works for the embedded database alone; it has to close the list's connection
 * before the file is replaced and loads the list again afterwards.
 */
#include "app/BackupCommands.h"

#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/DatabaseBackup.h"
#include "data/KundoraError.h"
#include "data/PostgresDump.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>

namespace BackupCommands {

namespace {

const QString BackupCaption = QStringLiteral("Datensicherung erstellen");
const QString RestoreCaption = QStringLiteral("Datensicherung zurückspielen");

// Qt returns an empty path when it cannot determine the location; the home folder then stands in
// as the start of the file dialogs.
QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The numbers get the locale's digit grouping, so 1234 customers read "1.234" under a German
// locale.
QString countsText(const DatabaseBackup::Counts &counts)
{
    const QLocale locale;
    return QStringLiteral("%1 Kunden, %2 Artikel und %3 Bestellungen")
        .arg(locale.toString(counts.customers), locale.toString(counts.articles),
            locale.toString(counts.orders));
}

// Qt keeps override cursors on a stack, so each set needs its restore. The destructor does that
// also when an exception leaves the scope, and copying is barred because a copy would restore once
// too often.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The range 0 to 0 makes the bar a plain busy indicator until a caller sets a maximum; backUpFile
// does so, runDump leaves it as it is.
std::unique_ptr<QProgressDialog> progressDialog(QWidget *parent, const QString &label)
{
    auto dialog
        = std::make_unique<QProgressDialog>(label, QStringLiteral("Abbrechen"), 0, 0, parent);
    dialog->setObjectName(QStringLiteral("dlgDatensicherung"));
    dialog->setWindowTitle(QStringLiteral("Kundora"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    // With Qt's defaults the dialog would reset and hide itself once the value reaches the
    // maximum, which can happen before the check has begun.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    return dialog;
}

void backUpFile(QWidget *parent, const ConnectionSetting &setting, const QDateTime &now)
{
    const QString target = FileDialog::saveFileName(parent, BackupCaption,
        QDir(documentsFolder()).filePath(DatabaseBackup::proposedName(now)),
        QStringLiteral("Kundora-Sicherungen (*.sqlite);;Alle Dateien (*)"));
    if (target.isEmpty())
        return;
    Connection connection(setting);
    const auto progress
        = progressDialog(parent, QStringLiteral("Die Datensicherung wird erstellt …"));
    const QString checking = QStringLiteral("Die Datensicherung wird geprüft …");
    // The callback returns false once the user has cancelled, and an empty result is then reported
    // as a cancelled backup. The counts are filled only for a finished one.
    const auto counts = DatabaseBackup::save(
        connection, target, [&progress, &checking](DatabaseBackup::Step step, int done, int total) {
            // The check starts from nothing again and says so.
            if (step == DatabaseBackup::Step::Check && progress->labelText() != checking) {
                // The label doubles as the memory of the current step, so the switch to the check
                // happens once and later calls leave the bar's value alone here.
                progress->setLabelText(checking);
                progress->setValue(0);
            }
            progress->setMaximum(total);
            progress->setValue(done);
            // The copy runs on this thread, so a click on "Abbrechen" is delivered only while
            // events are processed; wasCanceled reads the result right after.
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        });
    connection.close();
    progress->close();
    if (!counts) {
        MessageBox::information(parent,
            QStringLiteral("Die Datensicherung wurde abgebrochen; es wurde keine Datei angelegt."));
        return;
    }
    // Both values go in with a single arg call, so a "%2" that happens to be in the path is not
    // taken for a placeholder.
    MessageBox::information(parent,
        QStringLiteral("Die Datensicherung ist erstellt und geprüft:\n%1\n\nSie enthält %2.")
            .arg(native(target), countsText(*counts)));
}

// Runs pg_dump with the progress dialog up; false when the user stopped it.
bool runDump(QWidget *parent, const QString &program, const ConnectionSetting &setting,
    const QString &target, const QString &password, PostgresDump::Outcome &outcome)
{
    QProcess dump;
    dump.setProcessEnvironment(PostgresDump::environment(password));
    // The child reads end of file at once instead of waiting for input that nobody can type.
    dump.setStandardInputFile(QProcess::nullDevice());
    const auto progress
        = progressDialog(parent, QStringLiteral("Die Datensicherung wird erstellt …"));
    dump.start(program, PostgresDump::arguments(setting, target));
    if (!dump.waitForStarted()) {
        // A program that did not start has no exit code, so -1 and the crash flag take its place.
        // The result is still true, because the user stopped nothing; the caller finds the failure
        // in outcome.
        outcome = PostgresDump::outcome(setting, -1, true, dump.errorString());
        return true;
    }
    while (!dump.waitForFinished(50)) {
        QCoreApplication::processEvents();
        if (progress->wasCanceled()) {
            dump.kill();
            // The child has to be gone before its file is removed, since a running one could still
            // be writing to it.
            dump.waitForFinished();
            QFile::remove(target);
            return false;
        }
    }
    outcome
        = PostgresDump::outcome(setting, dump.exitCode(), dump.exitStatus() == QProcess::CrashExit,
            QString::fromLocal8Bit(dump.readAllStandardError()));
    return true;
}

// The first run goes without a password, and only an outcome that asks for one leads to the prompt
// and a second run to the same target. That second outcome is final: a wrong password ends in the
// error message, not in another prompt.
void backUpServer(QWidget *parent, const ConnectionSetting &setting, const QDateTime &now)
{
    const QString proposed
        = QDir(documentsFolder())
              .filePath(QStringLiteral("Kundora-Sicherung-%1.dump")
                            .arg(now.toString(QStringLiteral("yyyy-MM-dd-HHmm"))));
    // Looked up before the file dialog, so the user is not asked for a target that no program
    // could write. The message for a missing program uses the proposed path instead.
    const QString program = PostgresDump::program();
    if (program.isEmpty()) {
        MessageBox::information(parent, PostgresDump::missingMessage(setting, proposed));
        return;
    }
    const QString target = FileDialog::saveFileName(parent, BackupCaption, proposed,
        QStringLiteral("PostgreSQL-Sicherungen (*.dump);;Alle Dateien (*)"));
    if (target.isEmpty())
        return;
    PostgresDump::Outcome outcome;
    if (!runDump(parent, program, setting, target, QString(), outcome))
        return;
    if (outcome.needsPassword) {
        bool given = false;
        const QString password = QInputDialog::getText(parent, QStringLiteral("Kundora"),
            QStringLiteral("Passwort für %1:").arg(setting.description()), QLineEdit::Password,
            QString(), &given);
        // Only cancelling the prompt ends the command; an empty entry confirmed with OK is tried
        // like any other.
        if (!given)
            return;
        if (!runDump(parent, program, setting, target, password, outcome))
            return;
    }
    if (!outcome.done) {
        MessageBox::error(parent, outcome.message, QString(), outcome.details);
        return;
    }
    MessageBox::information(parent,
        QStringLiteral("Die Datensicherung ist erstellt:\n%1\n\nZurückspielen lässt sie sich mit "
                       "pg_restore --clean --dbname=%2.")
            .arg(native(target), ConnectionSetting::Catalog));
}

} // namespace

void createBackup(QWidget *parent, const ConnectionSetting &setting, const QDateTime &now)
{
    if (setting.isEmbedded())
        backUpFile(parent, setting, now);
    else
        backUpServer(parent, setting, now);
}

void restoreBackup(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list,
    const QDateTime &now)
{
    if (!setting.isEmbedded()) {
        MessageBox::information(parent,
            QStringLiteral("Eine Datensicherung spielt Kundora nur in die eingebettete "
                           "SQLite-Datenbank zurück. Eine Sicherung der Datenbank „%1“ spielt "
                           "pg_restore zurück: pg_restore --clean --dbname=%2 DATEI")
                .arg(setting.description(), ConnectionSetting::Catalog));
        return;
    }
    const QString chosen = FileDialog::openFileName(parent, RestoreCaption, documentsFolder(),
        QStringLiteral("Kundora-Sicherungen (*.sqlite);;Alle Dateien (*)"));
    if (chosen.isEmpty())
        return;
    std::unique_ptr<DatabaseBackup::Restore> restore;
    {
        BusyCursor busy;
        // Opened before the question because the question shows the counts found in the backup.
        // The inner scope takes the wait cursor away before the message box appears, while restore
        // lives on for the replacement.
        restore = std::make_unique<DatabaseBackup::Restore>(setting, chosen);
    }
    if (MessageBox::question(parent,
            QStringLiteral("Die Sicherung %1 enthält %2.\n\nMöchten Sie die geöffnete Datenbank "
                           "durch diese Sicherung ersetzen? Die jetzige Datenbank wird vorher "
                           "neben ihr aufbewahrt.")
                .arg(native(chosen), countsText(restore->counts())),
            QString(), QMessageBox::No)
        != QMessageBox::Yes)
        return;

    QString kept;
    try {
        BusyCursor busy;
        // The list's connection would keep the file open.
        list->model()->close();
        // The order matters: the list lets go of the file, the backup takes its place, and only
        // then is the database now in place prepared for use.
        kept = restore->replace(now);
        Connection::prepareDatabase(setting);
    } catch (...) {
        // The list was closed above, so it is loaded again before the error travels on to the
        // caller; otherwise it would stay without its connection.
        list->LoadCustomers();
        throw;
    }
    list->LoadCustomers();
    MessageBox::information(parent,
        QStringLiteral("Die Sicherung ist zurückgespielt. Die bisherige Datenbank ist aufbewahrt "
                       "als\n%1")
            .arg(native(kept)));
}

} // namespace BackupCommands
