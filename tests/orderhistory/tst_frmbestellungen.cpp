/*
 * Drives the order history window against databases freshly filled for each test and compares what
 * its lists, labels, questions and PDF show with figures worked out by hand. Most tests take the
 * same path: fillShop() stores three orders, the window is prepared for one customer or for a
 * period, and child(), column() and sumsShown() read the result back by object name. Questions,
 * the printer setup and the file chooser are answered through hooks set before the action that
 * needs them. These hooks are static and outlive a test, so cleanup() resets them. Where a test
 * changes or guards stored data, it checks the database through a connection of its own.
 */
#include "../orders/OrderFixture.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/OrderArchive.h"
#include "orderhistory/OrderListModel.h"
#include "orderhistory/frmBestellungen.h"
#include "orders/OrderDraft.h"
#include "orders/OrderEntry.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;
using TestSupport::snapshot;
using namespace OrderFixture;

namespace {

// The ids the database gave the rows, in the order they were added. Tests pick by position, so
// customers.at(0) is Abel and customers.at(2) is the one without orders.
struct Shop
{
    QList<qint32> customers; // Abel, Özdemir, Neumann (no orders)
    QList<qint32> articles; // threeArticles()
};

// Order 1: Abel, two lines, 1 March 2024; order 2: Özdemir, 10 May 2024; order 3: Abel,
// 1 January 2023.
Shop fillShop(const ConnectionSetting &setting)
{
    // Each line is customer id, article id, order number, quantity: { Abel, article 0, 1, 3 } is
    // three pieces of it in order 1. Order 3 is stored first although it is the oldest and has the
    // highest number, so a list in order of storage or of number would not pass for one sorted by
    // date.
    Connection cn(setting);
    Shop shop { addCustomers(cn, { u"Abel"_s, u"Özdemir"_s, u"Neumann"_s }),
        addArticles(cn, threeArticles()) };
    addOrderLines(cn, { { shop.customers.at(0), shop.articles.at(0), 3, 4 } },
        DateValue::fromYmd(2023, 1, 1));
    addOrderLines(cn,
        { { shop.customers.at(0), shop.articles.at(1), 1, 2 },
            { shop.customers.at(0), shop.articles.at(0), 1, 3 } },
        DateValue::fromYmd(2024, 3, 1));
    addOrderLines(cn, { { shop.customers.at(1), shop.articles.at(2), 2, 1 } },
        DateValue::fromYmd(2024, 5, 10));
    return shop;
}

// Finds a widget at any depth by its object name and type. The callers use the result unchecked,
// so both must match the window's form; a wrong name or type gives a null pointer, not a failed
// comparison.
template <typename T> T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromUtf8(name));
}

// Reads the display text of one column from the view's model, top to bottom. It does not need the
// window to be shown, and it also reads columns the view hides. A list without rows gives an empty
// result.
QStringList column(QWidget *window, const char *list, int column)
{
    const QAbstractItemModel *model = child<QTreeView>(window, list)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// The figures of the selected order's row: net, tax, gross.
QStringList sumsShown(QWidget *window)
{
    // The row is taken from the current index, so an order must be selected. Without one each of
    // the three texts is empty.
    auto *list = child<QTreeView>(window, "lvwBestellungen");
    const QModelIndex current = list->currentIndex();
    QStringList texts;
    for (int column : { OrderListModel::Netto, OrderListModel::Mwst, OrderListModel::Brutto })
        texts << current.siblingAtColumn(column).data().toString();
    return texts;
}

// The text of a PDF, read by the external program pdftotext, which must be on the path. With
// -layout the cells of a table row stay on one line, which the patterns searched for later rely
// on. A program that does not start, takes over 30 seconds or reports an error gives an empty
// string, so a check that some text is absent proves nothing alone.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(u"pdftotext"_s, { u"-layout"_s, path, u"-"_s });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class tst_frmBestellungen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected texts, such as 2.492,70, are in German format, so the default locale is set
    // before any window is made.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void init() { MessageBox::setTestMode(true); }
    void cleanup();

    // Qt Test pairs a test with its rows by the name plus _data and runs it once for each row,
    // here once for each engine. A new test that fetches an engine needs such a partner.
    void customerOrders_data() { TestSupport::addEngineRows(); }
    void customerOrders();
    void customerWithoutOrders_data() { TestSupport::addEngineRows(); }
    void customerWithoutOrders();
    void allOrders_data() { TestSupport::addEngineRows(); }
    void allOrders();
    void cancelAsksFirst_data() { TestSupport::addEngineRows(); }
    void cancelAsksFirst();
    void cancelQuestionKeepsTheName();
    void cancelledElsewhere_data() { TestSupport::addEngineRows(); }
    void cancelledElsewhere();
    void keyboard_data() { TestSupport::addEngineRows(); }
    void keyboard();
    void dialogWindowAndPaperAgree_data() { TestSupport::addEngineRows(); }
    void dialogWindowAndPaperAgree();
};

void tst_frmBestellungen::cleanup()
{
    // The hooks may hold lambdas that refer to local variables of the test just ended, so they are
    // dropped first.
    frmBestellungen::setPrinterSetupForTests({});
    frmBestellungen::setFileChooserForTests({});
    // The result is kept and verified last: a failing QVERIFY returns at once and would leave the
    // test mode switched on.
    const bool clean = TestSupport::nothingLeftOver();
    MessageBox::setTestMode(false);
    QVERIFY(clean);
}

void tst_frmBestellungen::customerOrders()
{
    QFETCH(Engine, engine);
    // The macro declares the setting that the rest of the test connects with.
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmBestellungen window(setting);
    window.prepareCustomer(shop.customers.at(0), u"Abel, Vera"_s);
    window.show();
    // isVisible() is true only once the window itself is shown, so the visibility checks below
    // need this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), u"Bestellungen des Kunden"_s);
    QCOMPARE(child<QLabel>(&window, "lblKunde")->text(), u"Abel, Vera"_s);
    QVERIFY(!child<QWidget>(&window, "dtpVon")->isVisible());
    auto *orders = child<QTreeView>(&window, "lvwBestellungen");
    // With one customer the name stands in the label above, and the column for it is hidden.
    QVERIFY(orders->isColumnHidden(OrderListModel::Kunde));
    // Newest first; the dates as dd.MM.yyyy.
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Nummer),
        QStringList({ u"1"_s, u"3"_s }));
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Datum),
        QStringList({ u"01.03.2024"_s, u"01.01.2023"_s }));
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Positionen),
        QStringList({ u"2"_s, u"1"_s }));
    // 2 × 1.234,50 at 19 % and 3 × 7,90 at 7 %: 469,11 and 1,659.
    QCOMPARE(sumsShown(&window), QStringList({ u"2.492,70"_s, u"470,77"_s, u"2.963,47"_s }));
    // Nothing has been clicked yet: the newest order is selected on opening, and its lines fill
    // the lower list. They stand in the order they were stored, B-2002 before A-1001, not by
    // article number. Column 5 is the unit price and column 7 the net of the line, 2 × 1.234,50 =
    // 2.469,00.
    QCOMPARE(column(&window, "lvwPositionen", 2), QStringList({ u"B-2002"_s, u"A-1001"_s }));
    QCOMPARE(column(&window, "lvwPositionen", 5), QStringList({ u"1.234,50"_s, u"7,90"_s }));
    QCOMPARE(column(&window, "lvwPositionen", 7), QStringList({ u"2.469,00"_s, u"23,70"_s }));
    // These lines keep no price: the article's stands in, and the window says so.
    QVERIFY(child<QLabel>(&window, "lblHinweis")->isVisible());
    QCOMPARE(
        child<QLabel>(&window, "lblHinweis")->text(), u"Preis aus dem aktuellen Artikelstamm"_s);

    // Row 1 is order 3, the older one. Changing the current row alone must refill the lower list
    // and its heading.
    orders->setCurrentIndex(orders->model()->index(1, 0));
    QCOMPARE(column(&window, "lvwPositionen", 2), QStringList({ u"A-1001"_s }));
    QCOMPARE(child<QLabel>(&window, "lblPositionen")->text(),
        u"Positionen der Bestellung 3 vom 01.01.2023"_s);

    // Pictures are saved only when this variable names a folder; otherwise the step is left out.
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(window.grab().save(QDir(shots).filePath(u"frmBestellungen-Kunde.png"_s)));
}

void tst_frmBestellungen::customerWithoutOrders()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmBestellungen window(setting);
    window.prepareCustomer(shop.customers.at(2), u"Neumann, Vera"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *sentence = child<QLabel>(&window, "lblKeineBestellungen");
    QVERIFY(sentence->isVisible());
    QCOMPARE(sentence->text(), u"Für diesen Kunden sind keine Bestellungen gespeichert."_s);
    // The sentence takes the place of the list instead of standing beside an empty one.
    QVERIFY(!child<QWidget>(&window, "lvwBestellungen")->isVisible());
    // These three act on a selected order, so they are disabled without one; closing must still
    // work. The button's name is passed on so that a failure tells which one it was.
    for (const char *button : { "cmdStornieren", "cmdDrucken", "cmdPdfSpeichern" })
        QVERIFY2(!child<QPushButton>(&window, button)->isEnabled(), button);
    QVERIFY(child<QPushButton>(&window, "cmdSchliessen")->isEnabled());
    QVERIFY(!window.selectedOrder());
}

void tst_frmBestellungen::allOrders()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    fillShop(setting);
    frmBestellungen window(setting);
    // The period leaves out order 3 of 1 January 2023, which shows up only when the period is
    // widened below.
    window.prepareAll(QDate(2024, 1, 1), QDate(2024, 12, 31));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), u"Alle Bestellungen"_s);
    QVERIFY(!child<QTreeView>(&window, "lvwBestellungen")->isColumnHidden(OrderListModel::Kunde));
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Nummer),
        QStringList({ u"2"_s, u"1"_s }));
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Kunde),
        QStringList({ u"Özdemir, Vera"_s, u"Abel, Vera"_s }));

    auto *search = child<QLineEdit>(&window, "txtSuche");
    // The search ignores case and works as the text changes, without a key press. Order 2, the
    // first row, drops out, and the selection must land on the order that is left.
    search->setText(u"abel"_s);
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Nummer), QStringList({ u"1"_s }));
    QCOMPARE(window.selectedOrder()->bestellungsNr, qint16(1));
    search->setText(u"zzz"_s);
    auto *sentence = child<QLabel>(&window, "lblKeineBestellungen");
    QCOMPARE(
        sentence->text(), u"Keine Bestellung vom 01.01.2024 bis zum 31.12.2024 passt zu „zzz“."_s);
    QVERIFY(!window.selectedOrder());
    // The search has to be emptied first, or „zzz“ would go on hiding every order in the wider
    // period.
    search->clear();

    // A wider period reads the database again.
    child<QDateEdit>(&window, "dtpVon")->setDate(QDate(2022, 1, 1));
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Nummer),
        QStringList({ u"2"_s, u"1"_s, u"3"_s }));
    // The end still stands at 31.12.2024, so the start now lies after it. The window explains this
    // in the same label that otherwise says nothing was found.
    child<QDateEdit>(&window, "dtpVon")->setDate(QDate(2025, 1, 1));
    QVERIFY(sentence->text().startsWith(u"Das Datum bei „Von“ (01.01.2025) liegt nach"_s));

    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    // Back to a valid period, so that the picture shows a filled list and not the message.
    child<QDateEdit>(&window, "dtpVon")->setDate(QDate(2022, 1, 1));
    if (!shots.isEmpty())
        QVERIFY(window.grab().save(QDir(shots).filePath(u"frmBestellungen-Alle.png"_s)));

    // By default the last twelve months up to today.
    frmBestellungen fresh(setting);
    fresh.prepareAll();
    QCOMPARE(child<QDateEdit>(&fresh, "dtpBis")->date(), QDate::currentDate());
    QCOMPARE(child<QDateEdit>(&fresh, "dtpVon")->date(), QDate::currentDate().addMonths(-12));
}

void tst_frmBestellungen::cancelAsksFirst()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmBestellungen window(setting);
    window.prepareCustomer(shop.customers.at(0), u"Abel, Vera"_s);
    // The argument is the order number, not the row.
    QVERIFY(window.selectOrder(1));
    QStringList before;
    {
        Connection cn(setting);
        before = snapshot(cn, Table::Bestellungen);
    }

    // The answer has to be set before the click, because the question is asked and answered within
    // it.
    MessageBox::setNextAnswer(QMessageBox::No);
    child<QPushButton>(&window, "cmdStornieren")->click();
    QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    // No is the default, so pressing Enter without reading keeps the order.
    QCOMPARE(shown.at(0).defaultButton, QMessageBox::No);
    QCOMPARE(shown.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(
        shown.at(0).text.startsWith(
            u"Soll die Bestellung 1 von Abel, Vera über 2.963,47 € brutto storniert werden?"_s),
        qPrintable(shown.at(0).text));
    {
        // A new connection reads what is stored, not what the window holds: after No, no row may
        // differ from the snapshot.
        Connection cn(setting);
        QCOMPARE(snapshot(cn, Table::Bestellungen), before);
    }

    MessageBox::setNextAnswer(QMessageBox::Yes);
    // Called directly instead of through the button, it still has to ask, hence one box again.
    // takeShown() has emptied the list of boxes, so the first question is not counted twice.
    window.cancelSelected();
    QCOMPARE(MessageBox::takeShown().size(), 1);
    QCOMPARE(column(&window, "lvwBestellungen", OrderListModel::Nummer), QStringList({ u"3"_s }));
    // The selection moves on to the order that is left.
    QCOMPARE(window.selectedOrder()->bestellungsNr, qint16(3));
    Connection cn(setting);
    // Order 1 loses both its lines, while order 3 of the same customer keeps its one.
    QCOMPARE(OrderArchive(cn).linesOfOrder(1).size(), 0);
    QCOMPARE(OrderArchive(cn).linesOfOrder(3).size(), 1);
}

// A name that holds %3 or %4 shows as it is; the figures after it are not put into it.
void tst_frmBestellungen::cancelQuestionKeepsTheName()
{
    // One engine is enough here, as only the wording of the question is tested.
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    qint32 customer = 0;
    {
        Connection cn(setting);
        customer = addCustomers(cn, { u"Abel %3 %4"_s }).constFirst();
        addOrderLines(cn, { { customer, addArticles(cn, threeArticles()).constFirst(), 1, 1 } });
    }
    frmBestellungen window(setting);
    // If the figures were filled in one after another, a later one would replace the %3 that the
    // name had brought into the text.
    window.prepareCustomer(customer, u"Abel %3 %4, Vera"_s);
    QVERIFY(window.selectOrder(1));
    MessageBox::setNextAnswer(QMessageBox::No);
    child<QPushButton>(&window, "cmdStornieren")->click();
    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.at(0).text.startsWith(u"Soll die Bestellung 1 von Abel %3 %4, Vera über "_s),
        qPrintable(shown.at(0).text));
    QVERIFY2(shown.at(0).text.endsWith(u"Alle 1 Positionen der Bestellung werden gelöscht."_s),
        qPrintable(shown.at(0).text));
}

void tst_frmBestellungen::cancelledElsewhere()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmBestellungen window(setting);
    window.prepareCustomer(shop.customers.at(0), u"Abel, Vera"_s);
    QVERIFY(window.selectOrder(1));
    {
        // Another program changes the order after the window has read it.
        Connection cn(setting);
        // A third line under the same order number 1. The window still holds the two it read, so
        // what it would cancel is no longer what is stored.
        addOrderLines(cn, { { shop.customers.at(0), shop.articles.at(2), 1, 1 } });
    }
    MessageBox::setNextAnswer(QMessageBox::Yes);
    window.cancelSelected();
    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    // First the question, then the notice that nothing was cancelled.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(1).text,
        u"Die Bestellung 1 wurde inzwischen an anderer Stelle geändert oder storniert und "
        u"deshalb hier nicht storniert. Die Liste zeigt jetzt den aktuellen Stand."_s);
    // The window now shows the order as stored, with its third line, still selected.
    QCOMPARE(window.selectedOrder()->bestellungsNr, qint16(1));
    QCOMPARE(window.selectedOrder()->lines.size(), 3);
    Connection cn(setting);
    // All three lines are still there: a changed order is left whole, without even the two lines
    // the window knew being deleted.
    QCOMPARE(OrderArchive(cn).linesOfOrder(1).size(), 3);
}

void tst_frmBestellungen::keyboard()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmBestellungen window(setting);
    window.prepareCustomer(shop.customers.at(0), u"Abel, Vera"_s);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *orders = child<QTreeView>(&window, "lvwBestellungen");
    // The list of orders has the focus from the start, so the arrow keys work without a click.
    QVERIFY(orders->hasFocus());
    QTest::keyClick(orders, Qt::Key_Down);
    QCOMPARE(window.selectedOrder()->bestellungsNr, qint16(3));
    // Enter leads from the order to its lines and makes the first one current.
    QTest::keyClick(orders, Qt::Key_Return);
    auto *positions = child<QTreeView>(&window, "lvwPositionen");
    QVERIFY(positions->hasFocus());
    QCOMPARE(positions->currentIndex().row(), 0);
    QVERIFY(window.isVisible()); // Enter does not close the window

    QList<qint16> printed;
    QString docName;
    // Returning false stands for a printer dialog that was cancelled, so nothing is printed. The
    // document name must already be set by the time the hook runs.
    frmBestellungen::setPrinterSetupForTests([&](QPrinter &printer) {
        docName = printer.docName();
        printed << window.selectedOrder()->bestellungsNr;
        return false;
    });
    // The shortcut is sent to the list of lines, yet it has to print the order selected in the
    // other list.
    QTest::keyClick(positions, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(printed, QList<qint16>({ 3 }));
    QCOMPARE(docName, u"Auftragsbestätigung 3"_s);

    // Als PDF speichern: a file named after the order in the documents folder is proposed.
    QTemporaryDir folder;
    QString proposed;
    // The path returned has no ending. The window must add .pdf, as the file is looked for below
    // under ohne-endung.pdf.
    frmBestellungen::setFileChooserForTests([&](const QString &offered) {
        proposed = offered;
        return folder.filePath(u"ohne-endung"_s);
    });
    child<QPushButton>(&window, "cmdPdfSpeichern")->click();
    QCOMPARE(QFileInfo(proposed).fileName(), u"Bestellung-3.pdf"_s);
    QCOMPARE(QFileInfo(proposed).absolutePath(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(pdfText(folder.filePath(u"ohne-endung.pdf"_s)).contains(u"Auftragsbestätigung"_s));

    QTest::keyClick(positions, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

// An order entered as the order dialog takes it: the dialog's sums, the window's and the
// printed ones are the same, and right. Mixed rates, a tax on the half cent (7 % of 1,50),
// one that the per-line rule would get wrong (3 × 0,03 at 19 %), a price of four places.
void tst_frmBestellungen::dialogWindowAndPaperAgree()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    qint32 customer = 0;
    QList<ArticleRow> articles;
    {
        Connection cn(setting);
        customer = addCustomers(cn, { u"Abel"_s }).constFirst();
        // The half cent is 7 % of 1,50 = 0,105. Rounded piece by piece, the tax on 0,03 at 19 % is
        // 0,0057, so 0,01 each and 0,03 for three; on the sum of 0,09 it is 0,0171, so 0,02.
        const QList<NewArticle> rows {
            { u"S-03"_s, u"Schraube"_s, u"Eisen"_s, *Currency::fromDecimalText(u"0.03"), 19 },
            { u"K-150"_s, u"Kerze"_s, u"Haus"_s, *Currency::fromDecimalText(u"1.50"), 7 },
            { u"T-4"_s, u"Tee"_s, u"Haus"_s, *Currency::fromDecimalText(u"1.2345"), 7 },
        };
        addArticles(cn, rows);
        // Read back to have them with their ids. The positions used below count on the order S-03,
        // K-150, T-4; in another order the quantities would go to the wrong articles.
        articles = OrderBook(cn).articles();
    }
    OrderDraft draft;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(draft.add(articles.at(0), 1), std::nullopt);
    QCOMPARE(draft.add(articles.at(1), 1), std::nullopt);
    // 3 × 1,2345 = 3,7035, which counts as 3,70 in the net sum.
    QCOMPARE(draft.add(articles.at(2), 3), std::nullopt);
    const OrderSums dialogSums = draft.sums();
    {
        Connection cn(setting);
        // Number and date go in as text, the way they are typed. From here on the figures come
        // from the database, no longer from the draft.
        QCOMPARE(OrderEntry::store(cn, customer, u"1"_s, u"24.12.2024"_s, draft).outcome,
            OrderEntry::Outcome::Stored);
    }
    // 0,09 at 19 %: 0,02; 1,50 + 3,70 = 5,20 at 7 %: 0,364.
    const QStringList expected { u"5,29"_s, u"0,38"_s, u"5,67"_s };
    // Takes the German default set in initTestCase(). Net is 0,09 + 5,20 = 5,29, tax 0,02 + 0,36 =
    // 0,38, and gross 5,67; the tax of the dialog is taken as gross less net.
    const QLocale locale;
    QCOMPARE(QStringList({ dialogSums.netto.toString(locale),
                 (dialogSums.brutto - dialogSums.netto).toString(locale),
                 dialogSums.brutto.toString(locale) }),
        expected);

    frmBestellungen window(setting);
    window.prepareCustomer(customer, u"Abel, Vera"_s);
    // The window is never shown: preparing it is enough to fill the list and select the only
    // order.
    QCOMPARE(sumsShown(&window), expected);

    QTemporaryDir folder;
    frmBestellungen::setFileChooserForTests(
        [&](const QString &) { return folder.filePath(u"Bestellung-1.pdf"_s); });
    window.savePdfSelected();
    const QString text = pdfText(folder.filePath(u"Bestellung-1.pdf"_s));
    // The patterns allow any number of spaces, since the width of the gaps depends on the page
    // layout. These checks also prove that the PDF could be read at all, which the check for an
    // absent word at the end relies on.
    QVERIFY(text.contains(QRegularExpression(u"Summe netto +5,29"_s)));
    QVERIFY(text.contains(QRegularExpression(u"Mwst. 7 % auf 5,20 +0,36"_s)));
    QVERIFY(text.contains(QRegularExpression(u"Mwst. 19 % auf 0,09 +0,02"_s)));
    QVERIFY(text.contains(QRegularExpression(u"Gesamtbetrag brutto +5,67"_s)));
    QVERIFY2(text.contains(QRegularExpression(u"T-4 +Tee +1,2345 +3,70"_s)), qPrintable(text));
    // The lines keep the prices they were ordered at.
    QVERIFY(!text.contains(u"Artikelstamm"_s));
    // The flag agrees with the paper: the price was stored with each line, unlike the lines from
    // fillShop().
    QVERIFY(!window.selectedOrder()->priceFromArticle);
}

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is declared in
// this source file, so its moc output has to be included after it.
QTEST_MAIN(tst_frmBestellungen)
#include "tst_frmbestellungen.moc"
