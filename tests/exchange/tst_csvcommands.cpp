/*
 * Checks the CSV entries of the main window's menus and what a customer export writes once it is
 * triggered from there. Message boxes and file dialogs run in test mode: a test queues the file
 * dialog's answer before the trigger and takes the records of what was shown afterwards. cleanup()
 * expects both records to be empty, so a dialog that a test did not collect makes that test fail.
 */
#include "CustomerFixture.h"
#include "ShownWindow.h"
#include "TestSupport.h"
#include "app/KundoraApplication.h"
#include "exchange/CsvFile.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::Engine;

class tst_CsvCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void exportEntries();
    void customersAsTheListShowsThem();
};

void tst_CsvCommands::init()
{
    MessageBox::setTestMode(true);
    FileDialog::setTestMode(true);
}

void tst_CsvCommands::cleanup()
{
    QCOMPARE(FileDialog::takeShown().size(), 0);
    QCOMPARE(MessageBox::takeShown().size(), 0);
}

void tst_CsvCommands::exportEntries()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmMain window(setting);
    QStringList entries;
    // Export comes before import, and within a menu the order of its actions counts, so the
    // comparison below also fails when entries change places.
    for (const QString &name : { u"mnuExportieren"_s, u"mnuImportieren"_s }) {
        auto *menu = window.findChild<QMenu *>(name);
        QVERIFY(menu);
        for (const QAction *action : menu->actions())
            entries << action->objectName() + u'=' + action->text();
    }
    QCOMPARE(entries,
        QStringList({ u"mnuKundenExportieren=&Kunden..."_s, u"mnuArtikelExportieren=&Artikel..."_s,
            u"mnuKundenImportieren=&Kunden..."_s, u"mnuArtikelImportieren=&Artikel..."_s }));
}

// The filter and the sort of the list decide which customers go out, and in which order.
void tst_CsvCommands::customersAsTheListShowsThem()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(addCustomers(setting,
        { customer(u"Berg"_s, u"Anna"_s, u"Köln"_s), customer(u"Adler"_s, u"Bernd"_s, u"Köln"_s),
            customer(u"Zoll"_s, u"Carl"_s, u"Bonn"_s) }));
    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    // The lower-case filter has to find "Köln", which leaves out Zoll from Bonn. Sorting by name
    // downwards then puts Berg before Adler.
    shown.window.customerList()->model()->setFilter(u"köln"_s);
    shown.window.customerList()->model()->sort(CustomerListModel::Name, Qt::DescendingOrder);
    QCOMPARE(shown.visibleNames(), QStringList({ u"Berg"_s, u"Adler"_s }));

    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"kunden.csv"_s);
    // The command asks for the file inside trigger(), so the answer must be waiting before it.
    FileDialog::setNextAnswer(fileName);
    shown.entry(u"mnuKundenExportieren"_s)->trigger();
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> shownBoxes = MessageBox::takeShown();
    QCOMPARE(shownBoxes.size(), 1);
    QVERIFY2(shownBoxes.first().text.startsWith(u"2 Kunden wurden in die Datei"_s),
        qPrintable(shownBoxes.first().text));

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const CsvFile::Content content = CsvFile::read(file.readAll());
    // Three rows are the header and the two visible customers. Field 0 holds the customer number,
    // so the surname is field 1.
    QCOMPARE(content.rows.size(), 3);
    QCOMPARE(content.rows.at(1).fields.at(1), u"Berg"_s);
    QCOMPARE(content.rows.at(2).fields.at(1), u"Adler"_s);
}

int main(int argc, char *argv[])
{
    // QTEST_MAIN would create a plain QApplication; the windows here run under the program's own
    // application class.
    KundoraApplication application(argc, argv);
    tst_CsvCommands test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_csvcommands.moc"
