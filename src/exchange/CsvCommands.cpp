#include "exchange/CsvCommands.h"

#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "exchange/CsvExport.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QProgressDialog>
#include <QStandardPaths>

#include <memory>

namespace CsvCommands {

namespace {

QString csvFilter()
{
    return QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");
}

QString proposedPath(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir(folder).filePath(name);
}

std::unique_ptr<QProgressDialog> progressDialog(QWidget *parent, const QString &label)
{
    auto dialog
        = std::make_unique<QProgressDialog>(label, QStringLiteral("Abbrechen"), 0, 0, parent);
    dialog->setObjectName(QStringLiteral("dlgCsvFortschritt"));
    dialog->setWindowTitle(QStringLiteral("Kundora"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    return dialog;
}

CsvExport::Progress progressOf(QProgressDialog &dialog)
{
    return [&dialog](qint64 done, qint64 total) {
        dialog.setMaximum(int(total));
        dialog.setValue(int(done));
        QCoreApplication::processEvents();
        return !dialog.wasCanceled();
    };
}

void reportWritten(QWidget *parent, const QString &caption, const QString &what, qsizetype count,
    const QString &fileName)
{
    MessageBox::information(parent,
        QStringLiteral("%1 %2 wurden in die Datei %3 geschrieben.")
            .arg(QLocale().toString(count), what, QDir::toNativeSeparators(fileName)),
        caption);
}

} // namespace

void exportCustomers(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list)
{
    const QString caption = QStringLiteral("Kunden exportieren");
    const QString target = FileDialog::saveFileName(
        parent, caption, proposedPath(QStringLiteral("Kunden.csv")), csvFilter());
    if (target.isEmpty())
        return;
    Connection connection(setting);
    const CustomerListModel *model = list->model();
    const QList<qint32> keys
        = CustomerDirectory(connection)
              .keys(model->filter(), CustomerListModel::sortKey(model->sortColumn()),
                  model->sortOrder());
    const auto dialog = progressDialog(parent, QStringLiteral("Die Kunden werden exportiert …"));
    const bool written = CsvExport::exportCustomers(connection, keys, target, progressOf(*dialog));
    dialog->close();
    if (written)
        reportWritten(parent, caption, QStringLiteral("Kunden"), keys.size(), target);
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
