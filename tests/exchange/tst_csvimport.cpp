/*
 * Checks the CSV import from the bytes of a file to the stored rows. Some tests build the preview
 * dialog directly and read its tables, texts and results. The others queue an answer for the file
 * dialog and trigger the main window's menu command, while PreviewAnswer, where a preview is
 * expected, works that modal dialog from a timer. Afterwards the messages are taken and the
 * database is read over a separate connection. cleanup() fails a test that leaves a message or
 * file dialog uncollected or a modal window open.
 */
#include "CustomerFixture.h"
#include "ShownWindow.h"
#include "TestSupport.h"
#include "app/KundoraApplication.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "data/CustomerStore.h"
#include "exchange/CsvExport.h"
#include "exchange/frmImportVorschau.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using TestSupport::Engine;
using Lines = QList<QStringList>; // rows of a table widget, cell by cell

namespace {

// Good and bad lines mixed, a column of no use, a customer stored already (Meier, Vera,
// 53111) and one line twice.
const QByteArray MixedCustomers = "Kd.-Nr.;Name;Vorname;Strasse;Postleitzahl;Ort;Geburtsdatum;"
                                  "Telefon;Notiz\r\n"
                                  "1;Adler;Anna;Am Hang 2;10115;Berlin;03.04.1975;030 1;x\r\n"
                                  "2;;Ohne;;;;;;\r\n"
                                  "3;Berg;Bernd;;50667;Köln;31.02.1980;;\r\n"
                                  "4; meier ;VERA;;53111;Bonn;;;\r\n"
                                  "5;'=Formel;Eva;\"Weg 1; Hof\";;;;;\r\n"
                                  "6;Lang;Lars;;12345678901;;;;\r\n"
                                  "7;Adler;Anna;;10115;Berlin;;;\r\n"
                                  "8;Zoll;Zora;;;;;;\r\n";

// Gives the path of the written file, or an empty string when it could not be opened or written in
// full. The name is fixed, so a folder holds one such file, and the caller must keep the folder
// object alive until the import has read it.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    QString name = dir.filePath(u"import.csv"_s);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return name;
}

// The texts of a table, row by row. A cell without an item counts as empty, so a comparison does
// not depend on whether the table creates items for empty cells.
Lines cells(const QTableWidget *table)
{
    Lines lines;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << (table->item(r, c) ? table->item(r, c)->text() : QString());
        lines << row;
    }
    return lines;
}

// Reads over a connection of its own, not the window's, and in the order of the keys. Customers
// that were stored first therefore come first; the limit is far above what the tests store.
QStringList surnames(const ConnectionSetting &setting)
{
    Connection connection(setting);
    QStringList names;
    for (const CustomerRow &row : CustomerDirectory(connection).firstByKey(100000))
        names << row.nachname;
    return names;
}

// Acts on the preview once the command's modal loop runs it; then clicks "Importieren" when
// import says so, else "Abbrechen". The timer lives until the command has returned.
class PreviewAnswer
{
public:
    explicit PreviewAnswer(bool import, const std::function<void(frmImportVorschau &)> &act = {})
    {
        // The slot runs long after the constructor has returned, so import and act are captured by
        // value. It belongs to m_timer, a member, and so cannot run once this object with its
        // m_seen is gone.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, import, act] {
            // Until the preview is the active modal window the cast gives null, and the next tick
            // tries again.
            auto *preview = qobject_cast<frmImportVorschau *>(QApplication::activeModalWidget());
            if (!preview || m_seen)
                return;
            // Set before act and the click, because both may process events in which the timer
            // fires again; the preview must be answered once only.
            m_seen = true;
            if (act)
                act(*preview);
            preview->findChild<QPushButton *>(import ? u"cmdImportieren"_s : u"cmdAbbrechen"_s)
                ->click();
        });
        // The timer repeats, since it is not known how long the command takes to open its preview.
        m_timer.start(10);
    }
    // False when the command returned without a preview. Without this check, a test that expects
    // nothing to be stored could pass although no dialog ever came.
    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

} // namespace

class tst_CsvImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void preview();
    void encodingAndSeparatorChangeable();
    void articlePreview();
    void importCustomers_data();
    void importCustomers();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void failureWritesNothing_data() { TestSupport::addEngineRows(); }
    void failureWritesNothing();
    void importArticles_data();
    void importArticles();
    void unreadableFile_data();
    void unreadableFile();
};

void tst_CsvImport::init()
{
    MessageBox::setTestMode(true);
    FileDialog::setTestMode(true);
}

void tst_CsvImport::cleanup()
{
    QCOMPARE(FileDialog::takeShown().size(), 0);
    QCOMPARE(MessageBox::takeShown().size(), 0);
    // PreviewAnswer looks for the active modal window, so a dialog left open here would get in the
    // way of the next test.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// The refused lines with their reasons, the rows as they will be stored, the column of no use
// and the stored customer; a screenshot with KUNDORA_SCREENSHOT_DIR.
void tst_CsvImport::preview()
{
    // The preview learns of stored customers from this map of duplicate keys to customer numbers,
    // so the test needs no database. The number 7 comes back in the message about the duplicate.
    const QHash<QString, qint32> stored {
        { CustomerStore::duplicateKey(u"Meier"_s, u"Vera"_s, u"53111"_s), 7 }
    };
    // The content is handed over as bytes, so the path needs no file behind it.
    frmImportVorschau preview(
        frmImportVorschau::Kind::Customers, u"/tmp/kunden.csv"_s, MixedCustomers, stored, {});
    QCOMPARE(cells(preview.findChild<QTableWidget *>(u"tblAbgewiesen"_s)),
        (Lines { { u"3"_s, u"Der Nachname fehlt."_s },
            { u"4"_s, u"„31.02.1980“ ist kein Datum."_s },
            { u"7"_s, u"PLZ ist zu lang (höchstens 10 Zeichen)."_s } }));
    QCOMPARE(cells(preview.findChild<QTableWidget *>(u"tblVorhanden"_s)),
        (Lines { { u"5"_s, u"meier, VERA, 53111 ist schon gespeichert (Kd.-Nr. 7)."_s },
            { u"8"_s, u"Adler, Anna, 10115 steht schon in Zeile 2."_s } }));
    auto *table = preview.findChild<QTableWidget *>(u"tblVorschau"_s);
    const Lines rows = cells(table);
    // Eight lines of data, less three refused and two duplicates.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0),
        (QStringList { u"2"_s, u"Adler"_s, u"Anna"_s, u"Am Hang 2"_s, u"10115"_s, u"Berlin"_s,
            u"03.04.1975"_s, u"030 1"_s }));
    // The apostrophe of the formula guard is taken off again, and the quoted semicolon stays part
    // of the street.
    QCOMPARE(
        rows.at(1).mid(0, 4), (QStringList { u"6"_s, u"=Formel"_s, u"Eva"_s, u"Weg 1; Hof"_s }));
    QCOMPARE(rows.at(2).mid(0, 2), (QStringList { u"9"_s, u"Zoll"_s }));
    // Name, Strasse, Postleitzahl and Telefon differ from the headers of the export, yet they are
    // recognised, so Notiz is the only column named here.
    QCOMPARE(preview.findChild<QLabel *>(u"lblUnbekannteSpalten"_s)->text(),
        u"Diese Spalten werden nicht übernommen: Notiz"_s);
    auto *summary = preview.findChild<QLabel *>(u"lblZusammenfassung"_s);
    QCOMPARE(summary->text(),
        u"3 Kunden werden importiert, 2 Duplikate werden übersprungen, 3 Zeilen werden "
        "abgewiesen."_s);
    QCOMPARE(preview.customersToStore().size(), 3);
    // The box lets in both kinds of duplicates, the stored customer and the repeated line, so 3
    // becomes 5. The three refused lines stay refused.
    preview.findChild<QCheckBox *>(u"chkDuplikate"_s)->setChecked(true);
    QCOMPARE(summary->text(), u"5 Kunden werden importiert, 3 Zeilen werden abgewiesen."_s);
    QCOMPARE(preview.customersToStore().size(), 5);
    QStringList lines;
    for (int r = 0; r < table->rowCount(); ++r)
        lines << table->item(r, 0)->text();
    QCOMPARE(lines, (QStringList { u"2"_s, u"5"_s, u"6"_s, u"8"_s, u"9"_s }));

    if (const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        // Unticked again, so that the picture shows the preview with its duplicates left out.
        preview.findChild<QCheckBox *>(u"chkDuplikate"_s)->setChecked(false);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(preview.grab().save(QDir(shots).filePath(u"frmImportVorschau-Kunden.png"_s)));
    }
}

void tst_CsvImport::encodingAndSeparatorChangeable()
{
    // \xFC and \xF6 are not valid UTF-8 here, and the comma is the only separator present, so both
    // boxes must start with something other than UTF-8 and semicolon.
    const QByteArray bytes = "Nachname,Ort\r\nM\xFCller,K\xF6ln\r\n";
    frmImportVorschau preview(frmImportVorschau::Kind::Customers, u"x.csv"_s, bytes, {}, {});
    auto *encoding = preview.findChild<QComboBox *>(u"cboZeichensatz"_s);
    auto *separator = preview.findChild<QComboBox *>(u"cboTrennzeichen"_s);
    auto *rows = preview.findChild<QTableWidget *>(u"tblVorschau"_s);
    QCOMPARE(encoding->currentText(), u"Windows-1252 (Westeuropa)"_s);
    QCOMPARE(separator->currentText(), u"Komma"_s);
    // Column 0 is the line in the file, so the surname is column 1 and the town column 5, also
    // when the file has only these two columns.
    QCOMPARE(rows->item(0, 1)->text(), u"Müller"_s);
    QCOMPARE(rows->item(0, 5)->text(), u"Köln"_s);

    // The preview reads its bytes again: the box follows the call, and the byte of the ü becomes a
    // replacement character.
    preview.setEncoding(CsvFile::Encoding::Utf8);
    QCOMPARE(encoding->currentText(), u"UTF-8"_s);
    QCOMPARE(rows->item(0, 1)->text(), u"M\uFFFDller"_s);

    // With the semicolon the header is one single field, "Nachname,Ort", which is no known column.
    // The preview must then say so, empty the table left from the reading before and block the
    // import.
    preview.setSeparator(';');
    QVERIFY(preview.findChild<QLabel *>(u"lblFehler"_s)->text().contains(u"Nachname"_s));
    QCOMPARE(rows->rowCount(), 0);
    QVERIFY(!preview.findChild<QPushButton *>(u"cmdImportieren"_s)->isEnabled());
}

void tst_CsvImport::articlePreview()
{
    ArticleRow stored;
    stored.id = 4;
    stored.nummer = u"A-1"_s;
    stored.name = u"Schraube"_s;
    stored.nettoPreis = Currency::fromTenThousandths(5000);
    stored.mwst = 19;
    // One line for each outcome: a stored article, a new one, a price that is no number, a number
    // used twice in the file and a tax rate that is not allowed.
    const QByteArray bytes = "Artikelnummer;Artikelname;Kategorie;NettoPreis;Mwst\n"
                             " a-1 ;Schraube M4;Eisen;0,60;19\n"
                             "B-2;Mutter;Eisen;1.234,5;7 %\n"
                             "C-3;Scheibe;;zehn;19\n"
                             "b-2;Mutter groß;;1,00;7\n"
                             "D-4;Dübel;;1,00;16\n";
    frmImportVorschau preview(frmImportVorschau::Kind::Articles, u"a.csv"_s, bytes, {}, { stored });
    // A number repeated within the file is refused here, unlike a repeated customer, which can
    // still be let in as a duplicate. "b-2" and "B-2" count as the same number.
    QCOMPARE(cells(preview.findChild<QTableWidget *>(u"tblAbgewiesen"_s)),
        (Lines { { u"4"_s, u"Netto-Preis: „zehn“ ist kein Betrag, zum Beispiel 1.234,5678."_s },
            { u"5"_s, u"Die Artikelnummer „b-2“ steht schon in Zeile 3."_s },
            { u"6"_s, u"Mwst.: Bitte wählen Sie 0, 7 oder 19 %."_s } }));
    // " a-1 " matches the stored "A-1" without its blanks and regardless of case. It is listed as
    // present, not as refused, because the user can still choose to update it.
    QCOMPARE(cells(preview.findChild<QTableWidget *>(u"tblVorhanden"_s)),
        (Lines { { u"2"_s, u"Die Artikelnummer „A-1“ hat schon der Artikel „Schraube“."_s } }));
    auto *table = preview.findChild<QTableWidget *>(u"tblVorschau"_s);
    // The number appears as the file spells it, without the outer blanks. Amounts are shown with
    // two places and grouped, so "1.234,5" reads "1.234,50"; "7 %" and "7" are both accepted as a
    // rate.
    const QStringList a1 { u"2"_s, u"a-1"_s, u"Schraube M4"_s, u"Eisen"_s, u"0,60"_s, u"19 %"_s };
    const QStringList b2 { u"3"_s, u"B-2"_s, u"Mutter"_s, u"Eisen"_s, u"1.234,50"_s, u"7 %"_s };
    QCOMPARE(cells(table), (Lines { b2 }));
    auto *summary = preview.findChild<QLabel *>(u"lblZusammenfassung"_s);
    QCOMPARE(summary->text(),
        u"1 Artikel wird neu angelegt, 1 vorhandener Artikel wird übersprungen, 3 Zeilen werden "
        "abgewiesen."_s);
    // Skipping is the choice at the start, so nothing is to be changed until the other option is
    // set.
    QCOMPARE(preview.articlesToChange().size(), 0);
    preview.findChild<QRadioButton *>(u"optAktualisieren"_s)->setChecked(true);
    QCOMPARE(summary->text(),
        u"1 Artikel wird neu angelegt, 1 Artikel wird aktualisiert, 3 Zeilen werden "
        "abgewiesen."_s);
    QCOMPARE(cells(table), (Lines { a1, b2 }));
    const QList<ImportStore::ArticleChange> changes = preview.articlesToChange();
    QCOMPARE(changes.size(), 1);
    // The file knows no ids: the 4 is taken from the stored article, so the change goes to that
    // one. The article as it was before travels along as original.
    QCOMPARE(changes.first().article.id, 4);
    QCOMPARE(changes.first().article.name, u"Schraube M4"_s);
    QCOMPARE(changes.first().original, stored);

    if (const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(preview.grab().save(QDir(shots).filePath(u"frmImportVorschau-Artikel.png"_s)));
    }
}

void tst_CsvImport::importCustomers_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("duplicates");
    QTest::addColumn<QStringList>("stored");
    for (const Engine engine : TestSupport::engines()) {
        // In the order of the keys, with the Meier that was there before in front. Wanted
        // duplicates are stored as the file spells them, hence "meier" in small letters, and Adler
        // twice.
        TestSupport::newRow(engine, "duplicates skipped")
            << false << QStringList { u"Meier"_s, u"Adler"_s, u"=Formel"_s, u"Zoll"_s };
        TestSupport::newRow(engine, "duplicates wanted")
            << true
            << QStringList { u"Meier"_s, u"Adler"_s, u"meier"_s, u"=Formel"_s, u"Adler"_s,
                   u"Zoll"_s };
    }
}

// Through the menu and the modal preview: exactly the good lines are stored, and the list
// shows them.
void tst_CsvImport::importCustomers()
{
    QFETCH(Engine, engine);
    QFETCH(bool, duplicates);
    QFETCH(QStringList, stored);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, { customer(u"Meier"_s) }));
    QTemporaryDir dir;
    const QString file = writeFile(dir, MixedCustomers);
    QVERIFY(!file.isEmpty());

    ShownWindow shown(setting);
    QVERIFY(shown.ready());
    FileDialog::setNextAnswer(file);
    {
        // trigger() returns only after the preview is closed, so the answer has to be set up
        // before it. The block ends the timer before the test goes on.
        const PreviewAnswer answer(true, [duplicates](frmImportVorschau &preview) {
            preview.findChild<QCheckBox *>(u"chkDuplikate"_s)->setChecked(duplicates);
        });
        shown.entry(u"mnuKundenImportieren"_s)->trigger();
        QVERIFY(answer.seen());
    }
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    // Meier was stored before and is not counted: 3 customers without the duplicates, 5 with them.
    QCOMPARE(boxes.first().text, u"%1 Kunden wurden importiert."_s.arg(stored.size() - 1));
    QCOMPARE(surnames(setting), stored);
    // Tried again for a while, because the list may take up the new customers only when events are
    // processed.
    QTRY_COMPARE(shown.window.customerList()->model()->rowCount(), int(stored.size()));

    Connection connection(setting);
    const QList<CustomerRow> rows = CustomerDirectory(connection).firstByKey(10);
    QCOMPARE(rows.at(1).strasse, u"Am Hang 2"_s);
    // The file's "03.04.1975" has the day first: 3 April.
    QCOMPARE(rows.at(1).geburtsdatum->date(), QDate(1975, 4, 3));
    QCOMPARE(rows.at(1).telefonnummer, u"030 1"_s);
    // Meier and Adler take the places 0 and 1. With duplicates "meier" comes next, which moves
    // this customer from 2 to 3.
    const CustomerRow &formula = rows.at(duplicates ? 3 : 2);
    QCOMPARE(formula.strasse, u"Weg 1; Hof"_s);
    // An empty field is stored as no date at all.
    QVERIFY(!formula.geburtsdatum);
}

void tst_CsvImport::cancelWritesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("inPreview");
    for (const Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "preview") << true;
        TestSupport::newRow(engine, "progress") << false;
    }
}

void tst_CsvImport::cancelWritesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(bool, inPreview);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, { customer(u"Meier"_s) }));
    QTemporaryDir dir;
    const QString file = writeFile(dir, MixedCustomers);
    QStringList before;
    {
        // The block closes this connection before the window starts to work on the same database.
        Connection connection(setting);
        before = TestSupport::snapshot(connection, Table::Kunden);
    }

    frmMain window(setting);
    FileDialog::setNextAnswer(file);
    // The progress dialog is cancelled as soon as it is there, at the first rows.
    QTimer canceller;
    // The timer is declared after the window and so destroyed before it; the reference to the
    // window stays valid as long as the slot can run.
    QObject::connect(&canceller, &QTimer::timeout, &canceller, [&window] {
        if (auto *progress = window.findChild<QProgressDialog *>(u"dlgCsvFortschritt"_s))
            progress->cancel();
    });
    // An interval of 0 fires whenever the event loop has nothing else to do, so the dialog is
    // found the first time events are processed after it was created.
    if (!inPreview)
        canceller.start(0);
    {
        // To get as far as the progress dialog the preview has to be confirmed; in the other case
        // the preview itself is cancelled.
        const PreviewAnswer answer(!inPreview);
        window.findChild<QAction *>(u"mnuKundenImportieren"_s)->trigger();
        QVERIFY(answer.seen());
    }
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    if (inPreview) {
        // Whoever cancels in the preview gets no message, since no import had begun; an import
        // that was stopped is reported.
        QCOMPARE(boxes.size(), 0);
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(
            boxes.first().text, u"Der Import wurde abgebrochen; es wurde nichts gespeichert."_s);
    }
    Connection connection(setting);
    QCOMPARE(TestSupport::snapshot(connection, Table::Kunden), before);
}

// A row that the database refuses half-way through the file: nothing of the file stays.
void tst_CsvImport::failureWritesNothing()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(addCustomers(setting, { customer(u"Meier"_s) }));
    // The database itself refuses the surname "Bruch", which the preview cannot know, so the
    // failure comes only while storing. SQLite does it with a trigger, the other engines with a
    // check that the stored Meier already meets.
    TestSupport::rawExec(setting,
        { engine == Engine::SQLite
                ? u"CREATE TRIGGER kein_bruch BEFORE INSERT ON \"Kunden\" WHEN NEW.\"Nachname\" "
                  "= 'Bruch' BEGIN SELECT RAISE(ABORT, 'Bruch verboten'); END"_s
                : u"ALTER TABLE \"Kunden\" ADD CONSTRAINT kein_bruch CHECK (\"Nachname\" <> "
                  "'Bruch')"_s });
    QByteArray bytes = "Nachname;Vorname\n";
    // The refused row stands behind 3000 good ones, so the import has much to take back when the
    // error comes. Storing the rows before it would show in the snapshot.
    for (int i = 0; i < 5000; ++i)
        bytes += (i == 3000 ? QByteArray("Bruch") : "Kunde" + QByteArray::number(i)) + ";A\n";
    QTemporaryDir dir;
    const QString file = writeFile(dir, bytes);
    QStringList before;
    {
        Connection connection(setting);
        before = TestSupport::snapshot(connection, Table::Kunden);
    }

    frmMain window(setting);
    FileDialog::setNextAnswer(file);
    {
        const PreviewAnswer answer(true);
        window.findChild<QAction *>(u"mnuKundenImportieren"_s)->trigger();
        QVERIFY(answer.seen());
    }
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, u"Der Import ist fehlgeschlagen; es wurde nichts gespeichert."_s);
    QVERIFY2(boxes.first().detailedText.startsWith(u"Fehler "_s),
        qPrintable(u"the database's reason is not told: "_s + boxes.first().detailedText));
    Connection connection(setting);
    QCOMPARE(TestSupport::snapshot(connection, Table::Kunden), before);
}

void tst_CsvImport::importArticles_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("update");
    QTest::addColumn<QStringList>("stored"); // number, name and price of each article by key
    for (const Engine engine : TestSupport::engines()) {
        // Skipping leaves "A-1" as it was. An update keeps its place by key but takes over the
        // name, the price and even the spelling "a-1" from the file.
        TestSupport::newRow(engine, "skip")
            << false << QStringList { u"A-1 Schraube 0,50"_s, u"B-2 Mutter 1234,50"_s };
        TestSupport::newRow(engine, "update")
            << true << QStringList { u"a-1 Schraube M4 0,60"_s, u"B-2 Mutter 1234,50"_s };
    }
}

void tst_CsvImport::importArticles()
{
    QFETCH(Engine, engine);
    QFETCH(bool, update);
    QFETCH(QStringList, stored);
    KUNDORA_FRESH_DATABASE(setting, engine);
    {
        Connection connection(setting);
        ArticleRow article;
        article.nummer = u"A-1"_s;
        article.name = u"Schraube"_s;
        article.kategorie = u"Eisen"_s;
        article.nettoPreis = Currency::fromTenThousandths(5000);
        article.mwst = 19;
        KUNDORA_TRY(ArticleStore(connection).store(article));
    }
    QTemporaryDir dir;
    const QString file = writeFile(dir,
        "Artikelnummer;Artikelname;Kategorie;NettoPreis;Mwst\n"
        " a-1 ;Schraube M4;Eisen;0,60;19\n"
        "B-2;Mutter;Eisen;1.234,5;7\n"
        "C-3;Scheibe;;zehn;19\n");

    frmMain window(setting);
    FileDialog::setNextAnswer(file);
    {
        // The option is set in both cases, so the test does not depend on which one the preview
        // starts with.
        const PreviewAnswer answer(true, [update](frmImportVorschau &preview) {
            preview
                .findChild<QRadioButton *>(update ? u"optAktualisieren"_s : u"optUeberspringen"_s)
                ->setChecked(true);
        });
        window.findChild<QAction *>(u"mnuArtikelImportieren"_s)->trigger();
        QVERIFY(answer.seen());
    }
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    // B-2 is new in both cases. The refused line with the price "zehn" is not part of this
    // message.
    QCOMPARE(boxes.first().text,
        u"1 Artikel wurden neu angelegt, %1 aktualisiert."_s.arg(update ? 1 : 0));
    Connection connection(setting);
    QStringList found;
    // amountText() does not group thousands, so the price reads "1234,50" here where the preview
    // shows "1.234,50". The dereference needs a price, which both articles have.
    for (const ArticleRow &article : ArticleStore(connection).articles())
        found << u"%1 %2 %3"_s.arg(
            article.nummer, article.name, CsvExport::amountText(*article.nettoPreis));
    QCOMPARE(found, stored);
}

void tst_CsvImport::unreadableFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("0 bytes") << QByteArray() << u"Die Datei ist leer."_s;
    // The length of 16 is given because of the zero bytes, which would otherwise end the array
    // early.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)
                            << u"Die Datei ist keine Textdatei."_s;
}

void tst_CsvImport::unreadableFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    QTemporaryDir dir;
    const QString file = writeFile(dir, bytes);
    frmMain window(setting);
    FileDialog::setNextAnswer(file);
    // There is no PreviewAnswer on purpose: the file must be refused before a preview opens. A
    // modal preview would find nobody to close it, and the call would not return.
    window.findChild<QAction *>(u"mnuKundenImportieren"_s)->trigger();
    QCOMPARE(FileDialog::takeShown().size(), 1);
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    // Only the end is compared, so the text in front of the reason is left open.
    QVERIFY2(boxes.first().text.endsWith(reason), qPrintable(boxes.first().text));
    QCOMPARE(surnames(setting), QStringList());
}

int main(int argc, char *argv[])
{
    // The window and the dialogs need an application object before them, and they get the
    // program's own class instead of the plain one that QTEST_MAIN creates.
    KundoraApplication application(argc, argv);
    tst_CsvImport test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_csvimport.moc"
