/*
 * Drives the article window, its editor and the order dialog through their real controls, on a
 * database filled with three articles and a customer. Controls are found by object name, and
 * message boxes run in a test mode in which a test sets the next answer beforehand and afterwards
 * takes the records of what was shown. Where a click or key opens the editor modally, a timer
 * started before it acts inside the editor's loop, because the call does not return until the
 * editor closes.
 */
#include "GuiTestSupport.h"
#include "OrderFixture.h"
#include "TestSupport.h"

#include "articles/ArticleTableModel.h"
#include "articles/frmArtikel.h"
#include "articles/frmArtikelBearbeiten.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "orders/frmNeueBestellung.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using TestSupport::Engine;
using namespace OrderFixture;

namespace {

// Keys of the rows fillShop stored, for tests that address a certain article or the customer.
struct Shop
{
    qint32 customer = 0;
    QList<qint32> articles;
};

// The connection lives only in this function, so it is closed before a window opens on the same
// setting.
Shop fillShop(const ConnectionSetting &setting)
{
    Connection cn(setting);
    Shop shop;
    shop.customer = addCustomers(cn, { QStringLiteral("Abel") }).at(0);
    shop.articles = addArticles(cn, threeArticles());
    return shop;
}

// Finds a control by type and object name, read as UTF-8 because names such as "cmdLöschen"
// contain umlauts. A missing one ends the whole run through qFatal, so callers use the result
// unchecked. The control still belongs to its window.
template <typename T> T *child(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromUtf8(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

void fill(frmArtikelBearbeiten &editor, const QString &nummer, const QString &name,
    const QString &kategorie, const QString &preis, int rateIndex)
{
    child<QLineEdit>(editor, "txtArtikelnummer")->setText(nummer);
    child<QLineEdit>(editor, "txtName")->setText(name);
    // The category is typed, not chosen, so one that is not in the list yet can be entered too.
    child<QComboBox>(editor, "cboKategorie")->setEditText(kategorie);
    child<QLineEdit>(editor, "txtNettoPreis")->setText(preis);
    // The last argument is a position in the list of rates, not a rate: position 1 is stored as 7
    // percent.
    child<QComboBox>(editor, "cboMwst")->setCurrentIndex(rateIndex);
}

} // namespace

class tst_frmArtikel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Switched on before each test, so that boxes are recorded and answered from the test and do
    // not wait for a user.
    void init() { MessageBox::setTestMode(true); }
    void cleanup();

    void listAndSearch_data() { TestSupport::addEngineRows(); }
    void listAndSearch();
    void editorRefusesAndKeepsEntries_data() { TestSupport::addEngineRows(); }
    void editorRefusesAndKeepsEntries();
    void newArticleThroughTheModalEditor_data() { TestSupport::addEngineRows(); }
    void newArticleThroughTheModalEditor();
    void changeShowsInTheOrderDialog_data() { TestSupport::addEngineRows(); }
    void changeShowsInTheOrderDialog();
    void deleteIsGuarded_data() { TestSupport::addEngineRows(); }
    void deleteIsGuarded();
    void openingTheSelected_data();
    void openingTheSelected();
    void listFailureIsReported_data() { TestSupport::addEngineRows(); }
    void listFailureIsReported();
};

void tst_frmArtikel::cleanup()
{
    // The result is taken first and checked last: QVERIFY returns from the function when it fails,
    // and the test mode would then stay on.
    const bool clean = TestSupport::nothingLeftOver();
    MessageBox::setTestMode(false);
    QVERIFY(clean);
}

void tst_frmArtikel::listAndSearch()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    fillShop(setting);
    frmArtikel window(setting);
    window.prepare();
    ArticleTableModel *model = window.articles();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(child<QLabel>(window, "lblAnzahl")->text(), QStringLiteral("3 Artikel"));
    // Opening the window already selects an article, without a click.
    QVERIFY(window.selectedId());

    // The name is read from row 1 before the text is set, as the search replaces the rows. Typed
    // in capitals it must still find that one article, which then stands in row 0 and is selected.
    child<QLineEdit>(window, "txtSuche")
        ->setText(QStringLiteral("%1").arg(model->articleAt(1)->name.toUpper()));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(child<QLabel>(window, "lblAnzahl")->text(), QStringLiteral("1 von 3 Artikeln"));
    QCOMPARE(window.selectedId(), model->articleAt(0)->id);
    child<QLineEdit>(window, "txtSuche")->setText(QStringLiteral("nichts dergleichen"));
    QCOMPARE(model->rowCount(), 0);
    // With no row left there is no selection, and the buttons that need one are disabled.
    QVERIFY(!window.selectedId());
    QVERIFY(!child<QPushButton>(window, "cmdBearbeiten")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "cmdLöschen")->isEnabled());
}

// A refusal names the field and its reason; every entry stays for mending it.
void tst_frmArtikel::editorRefusesAndKeepsEntries()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    fillShop(setting);
    // A number already in use, read from the database so that the test does not depend on the
    // fixture's values.
    const QString taken = [&] {
        Connection cn(setting);
        return ArticleStore(cn).articles().at(0).nummer;
    }();
    frmArtikelBearbeiten editor(setting);
    editor.beginNew();
    fill(editor, QStringLiteral("Neu-1"), QStringLiteral("Neues Buch"), QStringLiteral("Bücher"),
        QStringLiteral("12,345678"), 1);
    // Six decimals are refused and not rounded. The call returns false after one box that names
    // the field and the rule.
    QVERIFY(!editor.storeEntries());
    QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, QStringLiteral("Eingabefehler!"));
    QCOMPARE(shown.at(0).informativeText,
        QStringLiteral("Netto-Preis: höchstens vier Nachkommastellen."));
    QCOMPARE(child<QLineEdit>(editor, "txtNettoPreis")->text(), QStringLiteral("12,345678"));
    QCOMPARE(child<QLineEdit>(editor, "txtName")->text(), QStringLiteral("Neues Buch"));
    QCOMPARE(child<QComboBox>(editor, "cboKategorie")->currentText(), QStringLiteral("Bücher"));

    // The price now has its four decimals, so the next refusal can only come from the number.
    child<QLineEdit>(editor, "txtNettoPreis")->setText(QStringLiteral("12,3456"));
    // A blank in front and small letters do not make a new number. The message quotes it as it is
    // stored, while the field keeps what was typed.
    child<QLineEdit>(editor, "txtArtikelnummer")->setText(u' ' + taken.toLower());
    QVERIFY(!editor.storeEntries());
    shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.at(0).informativeText.contains(QStringLiteral("„%1“").arg(taken)),
        qPrintable(shown.at(0).informativeText));
    QCOMPARE(child<QLineEdit>(editor, "txtArtikelnummer")->text(), u' ' + taken.toLower());

    child<QLineEdit>(editor, "txtArtikelnummer")->setText(QStringLiteral("Neu-1"));
    // Name, category and rate were filled in once, before the first refusal. That this succeeds,
    // and the values read back below, show they were kept.
    QVERIFY(editor.storeEntries());
    Connection cn(setting);
    const std::optional<ArticleRow> stored = ArticleStore(cn).find(editor.storedId());
    QVERIFY(stored);
    // 12,3456 is 123456 ten-thousandths, stored without loss.
    QCOMPARE(stored->nettoPreis->tenThousandths(), qint64(123456));
    QCOMPARE(int(*stored->mwst), 7);
    QCOMPARE(stored->kategorie, QStringLiteral("Bücher"));
}

// "Neu..." through the editor's own modal loop, answered by a timer as a user would.
void tst_frmArtikel::newArticleThroughTheModalEditor()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    fillShop(setting);
    frmArtikel window(setting);
    window.prepare();
    window.show();
    bool answered = false;
    // Must be started before the click on "cmdNeu", which does not return while the editor is
    // open. The shot fires inside the editor's own event loop, where the editor is the active
    // modal widget.
    QTimer::singleShot(0, &window, [&] {
        auto *editor = qobject_cast<frmArtikelBearbeiten *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        QCOMPARE(editor->windowTitle(), QStringLiteral("Neuer Artikel"));
        // the categories in use are offered
        QCOMPARE(child<QComboBox>(*editor, "cboKategorie")->count() > 0, true);
        fill(*editor, QStringLiteral("ZZ-9"), QStringLiteral("Zebra"), QStringLiteral("Tiere"),
            QStringLiteral("1.234,5"), 2);
        // Set after the checks and before the click that stores and closes. A shot that finds no
        // editor leaves it false, which the check after the click reports.
        answered = true;
        child<QPushButton>(*editor, "btnOK")->click();
    });
    // Returns only when the editor has closed, so from here on the list must already show the new
    // article.
    child<QPushButton>(window, "cmdNeu")->click();
    QVERIFY(answered);
    QCOMPARE(window.articles()->rowCount(), 4);
    // The new article is selected after storing. Its row is looked up by key, since the list is
    // sorted and the article need not be last.
    const std::optional<qint32> selected = window.selectedId();
    QVERIFY(selected);
    const std::optional<ArticleRow> row
        = window.articles()->articleAt(window.articles()->rowOfId(*selected));
    QVERIFY(row);
    QCOMPARE(row->nummer, QStringLiteral("ZZ-9"));
    // Entered as "1.234,5", with the point as group separator; the list shows at least two
    // decimals.
    QCOMPARE(window.articles()
                 ->data(window.articles()->index(
                     window.articles()->rowOfId(*selected), ArticleTableModel::NettoPreis))
                 .toString(),
        QStringLiteral("1.234,50"));
    window.close();
}

// The order dialog reads the articles at each opening: a changed price shows there the next
// time.
void tst_frmArtikel::changeShowsInTheOrderDialog()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmArtikelBearbeiten editor(setting);
    // The editor is used without its modal loop here: beginEdit loads the article, the test
    // changes one field and storeEntries saves it directly.
    QVERIFY(editor.beginEdit(shop.articles.at(0)));
    QVERIFY(child<QLabel>(editor, "lblPreisHinweis")->text().contains(u"neue Bestellungen"));
    child<QLineEdit>(editor, "txtNettoPreis")->setText(QStringLiteral("99,99"));
    QVERIFY(editor.storeEntries());

    // Created after the change is stored, so its list has to come from the database as it is now.
    frmNeueBestellung order(setting);
    order.prepare(shop.customer, QStringLiteral("Abel"));
    auto *list = order.findChild<QTreeView *>(QStringLiteral("lvwArtikel"));
    QVERIFY(list);
    // Collects column 3 of every row, because the position of the article in this list does not
    // matter. The joined prices serve as the message on failure.
    QStringList prices;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        prices << list->model()->index(row, 3).data().toString();
    QVERIFY2(prices.contains(QStringLiteral("99,99")), qPrintable(prices.join(u'|')));
}

void tst_frmArtikel::deleteIsGuarded()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    {
        Connection cn(setting);
        // Two lines for the same article, which count as two orders in the message checked below.
        addOrderLines(cn,
            { { shop.customer, shop.articles.at(0), 1 },
                { shop.customer, shop.articles.at(0), 2 } });
    }
    frmArtikel window(setting);
    window.prepare();
    QVERIFY(window.selectArticle(shop.articles.at(0)));
    // The answer has to be set before deleteSelected, which shows its question and acts on the
    // answer in the same call.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    window.deleteSelected();
    QList<MessageBox::Record> shown = MessageBox::takeShown();
    // The question comes first and was answered with yes; the second box then refuses, with the
    // count of lines and orders. The article stays in the list.
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(1).text.contains(QStringLiteral("in 2 Bestellpositionen von 2 Bestellungen")),
        qPrintable(shown.at(1).text));
    QCOMPARE(window.articles()->rowCount(), 3);

    // This article has no order lines, so the answer alone decides. No leaves it selected, and the
    // second call can therefore ask about it again.
    QVERIFY(window.selectArticle(shop.articles.at(2)));
    MessageBox::setNextAnswer(QMessageBox::No);
    window.deleteSelected();
    QCOMPARE(MessageBox::takeShown().size(), 1);
    QCOMPARE(window.articles()->rowCount(), 3);
    MessageBox::setNextAnswer(QMessageBox::Yes);
    window.deleteSelected();
    QCOMPARE(MessageBox::takeShown().size(), 1);
    QCOMPARE(window.articles()->rowCount(), 2);
    QCOMPARE(window.articles()->rowOfId(shop.articles.at(2)), -1);
}

void tst_frmArtikel::openingTheSelected_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("how");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "Enter in the list") << "list";
        TestSupport::newRow(engine, "Enter in the search field") << "search";
        TestSupport::newRow(engine, "double-click") << "double-click";
    }
}

// Enter and a double-click open the editor on the article selected, through its modal loop.
void tst_frmArtikel::openingTheSelected()
{
    QFETCH(Engine, engine);
    QFETCH(QString, how);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    const QString expected = [&] {
        Connection cn(setting);
        return ArticleStore(cn).find(shop.articles.at(1))->nummer;
    }();
    frmArtikel window(setting);
    window.prepare();
    window.show();
    // The double-click needs a window laid out on the screen. The wait runs the event loop, so the
    // timer is started after it; otherwise the shot would be spent before an editor is open.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.selectArticle(shop.articles.at(1)));
    // The shot fires once, so this ends at 1 if an editor was open at that moment and at 0 if not.
    int editors = 0;
    QString opened;
    const auto answer = [&] {
        auto *editor = qobject_cast<frmArtikelBearbeiten *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        ++editors;
        opened = child<QLineEdit>(*editor, "txtArtikelnummer")->text();
        // Closes the editor without storing, which also ends its modal loop and lets the key or
        // mouse call return.
        editor->reject();
    };
    QTimer::singleShot(0, &window, answer);
    auto *list = child<QTreeView>(window, "lvwArtikel");
    if (how == u"list") {
        QTest::keyClick(list, Qt::Key_Return);
    } else if (how == u"search") {
        QTest::keyClick(child<QLineEdit>(window, "txtSuche"), Qt::Key_Return);
    } else {
        // As the window system sends it: a click, then the second press as a double click.
        const QPoint centre = list->visualRect(list->currentIndex()).center();
        // Mouse events go to the viewport, whose coordinates visualRect uses; sent to the view
        // itself, the point would be off by its frame and header.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    QCOMPARE(editors, 1);
    QCOMPARE(opened, expected);
    QCOMPARE(window.selectedId(), shop.articles.at(1));
    window.close();
}

// A list that cannot be read any more empties itself with the database's message; the next
// search reads it anew.
void tst_frmArtikel::listFailureIsReported()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    fillShop(setting);
    frmArtikel window(setting);
    window.prepare();
    // Renamed and not dropped, so that the same rows are there again for the second half of the
    // test.
    KUNDORA_TRY(TestSupport::rawExec(
        setting, { QStringLiteral("ALTER TABLE \"Artikel\" RENAME TO \"Artikel_weg\"") }));
    // Setting the text starts the search at once; the box is on record when the call returns.
    child<QLineEdit>(window, "txtSuche")->setText(QStringLiteral("a"));
    QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, QMessageBox::Critical);
    QCOMPARE(window.articles()->rowCount(), 0);
    // Without rows to count against, the label shows the plain form and not "0 von 3 Artikeln".
    QCOMPARE(child<QLabel>(window, "lblAnzahl")->text(), QStringLiteral("0 Artikel"));
    QVERIFY(!child<QPushButton>(window, "cmdBearbeiten")->isEnabled());

    KUNDORA_TRY(TestSupport::rawExec(
        setting, { QStringLiteral("ALTER TABLE \"Artikel_weg\" RENAME TO \"Artikel\"") }));
    // Clearing counts as a change only because "a" was left in the field. It starts the search
    // that reads the restored table, without another box and with an article selected again.
    child<QLineEdit>(window, "txtSuche")->clear();
    QCOMPARE(MessageBox::takeShown().size(), 0);
    QCOMPARE(window.articles()->rowCount(), 3);
    QVERIFY(window.selectedId());
}

// Windows, key presses and modal dialogs need a full application object, unlike the tests of the
// model alone.
QTEST_MAIN(tst_frmArtikel)
#include "tst_frmArtikel.moc"
