/*
 * Carries out the CSV export and import of customers and articles for the user interface, from the
 * choice of a file to the closing message. An export asks for a target and lets CsvExport write it
 * behind a progress dialog. An import reads the whole file, shows it in a preview beside what is
 * already stored, and writes through store() only once the preview is accepted. The progress
 * callback links dialog and writer: it shows the count and returns false after a cancel. Only
 * store() catches KundoraError; elsewhere such an error passes on to the caller.
 */
#include "exchange/CsvCommands.h"

#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/CustomerStore.h"
#include "data/ImportStore.h"
#include "data/KundoraError.h"
#include "exchange/CsvExport.h"
#include "exchange/frmImportVorschau.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProgressDialog>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <optional>

namespace CsvCommands {

namespace {

QString csvFilter()
{
    return QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");
}

QString proposedPath(const QString &name)
{
    // Qt returns an empty path when the system names no such folder; the home folder then takes
    // its place.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(name);
}

// The range 0 to 0 makes the bar a plain busy indicator until the first progress call sets a real
// maximum.
std::unique_ptr<QProgressDialog> progressDialog(QWidget *parent, const QString &label)
{
    auto dialog
        = std::make_unique<QProgressDialog>(label, QStringLiteral("Abbrechen"), 0, 0, parent);
    dialog->setObjectName(QStringLiteral("dlgCsvFortschritt"));
    dialog->setWindowTitle(QStringLiteral("Kundora"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself on reaching the maximum. This way it stays
    // until the caller closes it.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    return dialog;
}

CsvExport::Progress progressOf(QProgressDialog &dialog)
{
    // The callback holds the dialog by reference and must not outlive it.
    return [&dialog](qint64 done, qint64 total) {
        dialog.setMaximum(int(total));
        dialog.setValue(int(done));
        // The work runs in this thread and holds up the event loop, so events are processed
        // between its steps to repaint the dialog and notice a click on Abbrechen.
        QCoreApplication::processEvents();
        return !dialog.wasCanceled();
    };
}

void reportWritten(QWidget *parent, const QString &caption, const QString &what, qsizetype count,
    const QString &fileName)
{
    // One arg() call fills in all three texts, so a file name that contains %1 is not taken for a
    // placeholder.
    MessageBox::information(parent,
        QStringLiteral("%1 %2 wurden in die Datei %3 geschrieben.")
            .arg(QLocale().toString(count), what, QDir::toNativeSeparators(fileName)),
        caption);
}

// Reading and checking a large file takes seconds before the preview shows.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, and each one set needs exactly one restore. A copy
    // would restore a second time.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The whole file, or empty with a message when it cannot be read or holds no text at all.
std::optional<QByteArray> readFile(QWidget *parent, const QString &caption, const QString &fileName)
{
    // An empty result means that the user has already seen the reason, so callers simply return.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBox::error(parent,
            QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                .arg(KundoraError::echo(
                         QDir::toNativeSeparators(fileName), KundoraError::NameLength),
                    file.errorString()),
            caption);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // Nothing the preview could show.
    if (const QString reason = CsvFile::notText(bytes); !reason.isEmpty()) {
        MessageBox::error(parent,
            QStringLiteral("Die Datei „%1“ kann nicht importiert werden. %2")
                .arg(KundoraError::echo(
                         QDir::toNativeSeparators(fileName), KundoraError::NameLength),
                    reason),
            caption);
        return std::nullopt;
    }
    return bytes;
}

// Stores what the preview accepted, with a progress dialog; says what happened. True when
// anything was stored.
bool store(QWidget *parent, const QString &caption, Connection &connection,
    const std::function<bool(ImportStore &, const ImportStore::Progress &)> &write,
    const QString &done)
{
    // The writing itself comes in as a function, so customers and articles share the dialog, the
    // error handling and the messages.
    const auto dialog = progressDialog(parent, QStringLiteral("Die Zeilen werden importiert …"));
    ImportStore importer(connection);
    bool stored = false;
    try {
        stored = write(importer, progressOf(*dialog));
    } catch (const KundoraError &error) {
        // Closed before the message box opens, so that the two do not stand on top of each other.
        dialog->close();
        MessageBox::error(parent,
            QStringLiteral("Der Import ist fehlgeschlagen; es wurde nichts gespeichert."), caption,
            error.numberedMessage());
        return false;
    }
    dialog->close();
    // Here write() returned false without an error, which is taken as a cancel. Both this message
    // and the one above say that nothing was stored, so write() must be all or nothing.
    if (!stored) {
        MessageBox::information(parent,
            QStringLiteral("Der Import wurde abgebrochen; es wurde nichts gespeichert."), caption);
        return false;
    }
    MessageBox::information(parent, done, caption);
    return true;
}

QString importFolder()
{
    // The same fallback as in proposedPath(), but without a file name, since an import has none to
    // propose.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

void exportCustomers(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list)
{
    // Takes filter, column and direction from the list, so the export follows its current view.
    // The list is used without a test and must not be null.
    const CustomerListModel *model = list->model();
    exportCustomers(parent, setting, model->filter(),
        CustomerListModel::sortKey(model->sortColumn()), model->sortOrder());
}

void exportCustomers(QWidget *parent, const ConnectionSetting &setting, const QString &filter,
    CustomerSort sort, Qt::SortOrder order)
{
    const QString caption = QStringLiteral("Kunden exportieren");
    const QString target = FileDialog::saveFileName(
        parent, caption, proposedPath(QStringLiteral("Kunden.csv")), csvFilter());
    // An empty path means that the file dialog was cancelled.
    if (target.isEmpty())
        return;
    Connection connection(setting);
    const auto dialog = progressDialog(parent, QStringLiteral("Die Kunden werden exportiert …"));
    qint64 count = 0;
    // The number for the closing message comes from the progress calls: after (500, 1200) and
    // (1200, 1200) count is 1200. Without any call it would stay 0.
    const bool written = CsvExport::exportCustomers(connection, filter, sort, order, target,
        [&count, progress = progressOf(*dialog)](qint64 done, qint64 total) {
            count = total;
            return progress(done, total);
        });
    dialog->close();
    // When the export reports false, as after a cancel, it ends without a message.
    if (written)
        reportWritten(parent, caption, QStringLiteral("Kunden"), qsizetype(count), target);
}

void exportArticles(QWidget *parent, const ConnectionSetting &setting)
{
    const QString caption = QStringLiteral("Artikel exportieren");
    const QString target = FileDialog::saveFileName(
        parent, caption, proposedPath(QStringLiteral("Artikel.csv")), csvFilter());
    if (target.isEmpty())
        return;
    Connection connection(setting);
    const auto dialog = progressDialog(parent, QStringLiteral("Die Artikel werden exportiert …"));
    qint64 count = 0;
    // Unlike the customer export, this one passes no filter or sort order. The count is again
    // taken from the reported total.
    const bool written = CsvExport::exportArticles(
        connection, target, [&count, progress = progressOf(*dialog)](qint64 done, qint64 total) {
            count = total;
            return progress(done, total);
        });
    dialog->close();
    if (written)
        reportWritten(parent, caption, QStringLiteral("Artikel"), qsizetype(count), target);
}

} // namespace CsvCommands

namespace CsvCommands {

// The list may be null here; it is only needed for the reload at the end.
void importCustomers(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list)
{
    const QString caption = QStringLiteral("Kunden importieren");
    const QString source = FileDialog::openFileName(parent, caption, importFolder(), csvFilter());
    if (source.isEmpty())
        return;
    const std::optional<QByteArray> bytes = readFile(parent, caption, source);
    if (!bytes)
        return;
    Connection connection(setting);
    // Held in an optional so that the wait cursor can end before the preview opens for input,
    // while an exception from the lines between still restores it on the way out.
    std::optional<BusyCursor> busy(std::in_place);
    // Customers are compared by the keys from the store; the list of stored articles stays empty
    // for this kind.
    frmImportVorschau preview(frmImportVorschau::Kind::Customers, source, *bytes,
        CustomerStore(connection).duplicateKeys(), {}, parent);
    busy.reset();
    if (preview.exec() != QDialog::Accepted)
        return;
    // The rows are fetched after exec(), so they reflect what the user settled on in the preview.
    const QList<CustomerRow> rows = preview.customersToStore();
    const bool stored = store(
        parent, caption, connection,
        [&rows](ImportStore &importer, const ImportStore::Progress &progress) {
            return importer.addCustomers(rows, progress);
        },
        QStringLiteral("%1 Kunden wurden importiert.").arg(QLocale().toString(rows.size())));
    // After a cancel or an error nothing has changed, and the list keeps its present rows.
    if (stored && list)
        list->LoadCustomers();
}

void importArticles(QWidget *parent, const ConnectionSetting &setting)
{
    const QString caption = QStringLiteral("Artikel importieren");
    const QString source = FileDialog::openFileName(parent, caption, importFolder(), csvFilter());
    if (source.isEmpty())
        return;
    const std::optional<QByteArray> bytes = readFile(parent, caption, source);
    if (!bytes)
        return;
    Connection connection(setting);
    std::optional<BusyCursor> busy(std::in_place);
    // The reverse of the customer import: no customer keys, but the stored articles, against which
    // numbers in the file can be matched.
    frmImportVorschau preview(frmImportVorschau::Kind::Articles, source, *bytes, {},
        ArticleStore(connection).articles(), parent);
    busy.reset();
    if (preview.exec() != QDialog::Accepted)
        return;
    const QList<ArticleRow> added = preview.articlesToAdd();
    const QList<ImportStore::ArticleChange> changed = preview.articlesToChange();
    // New and changed articles go into one storeArticles() call, so a single progress, cancel and
    // outcome covers both. The result is not used, as there is no list to reload.
    store(
        parent, caption, connection,
        [&](ImportStore &importer, const ImportStore::Progress &progress) {
            return importer.storeArticles(added, changed, progress);
        },
        QStringLiteral("%1 Artikel wurden neu angelegt, %2 aktualisiert.")
            .arg(QLocale().toString(added.size()), QLocale().toString(changed.size())));
}

} // namespace CsvCommands
