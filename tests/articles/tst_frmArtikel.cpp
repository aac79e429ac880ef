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

struct Shop
{
    qint32 customer = 0;
    QList<qint32> articles;
};

Shop fillShop(const ConnectionSetting &setting)
{
    Connection cn(setting);
    Shop shop;
    shop.customer = addCustomers(cn, { QStringLiteral("Abel") }).at(0);
    shop.articles = addArticles(cn, threeArticles());
    return shop;
}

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
    child<QComboBox>(editor, "cboKategorie")->setEditText(kategorie);
    child<QLineEdit>(editor, "txtNettoPreis")->setText(preis);
    child<QComboBox>(editor, "cboMwst")->setCurrentIndex(rateIndex);
}

} // namespace

class tst_frmArtikel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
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
};

void tst_frmArtikel::cleanup()
{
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
    QVERIFY(window.selectedId());

    child<QLineEdit>(window, "txtSuche")
        ->setText(QStringLiteral("%1").arg(model->articleAt(1)->name.toUpper()));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(child<QLabel>(window, "lblAnzahl")->text(), QStringLiteral("1 von 3 Artikeln"));
    QCOMPARE(window.selectedId(), model->articleAt(0)->id);
    child<QLineEdit>(window, "txtSuche")->setText(QStringLiteral("nichts dergleichen"));
    QCOMPARE(model->rowCount(), 0);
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
    const QString taken = [&] {
        Connection cn(setting);
        return ArticleStore(cn).articles().at(0).nummer;
    }();
    frmArtikelBearbeiten editor(setting);
    editor.beginNew();
    fill(editor, QStringLiteral("Neu-1"), QStringLiteral("Neues Buch"), QStringLiteral("Bücher"),
        QStringLiteral("12,345678"), 1);
    QVERIFY(!editor.storeEntries());
    QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, QStringLiteral("Eingabefehler!"));
    QCOMPARE(shown.at(0).informativeText,
        QStringLiteral("Netto-Preis: höchstens vier Nachkommastellen."));
    QCOMPARE(child<QLineEdit>(editor, "txtNettoPreis")->text(), QStringLiteral("12,345678"));
    QCOMPARE(child<QLineEdit>(editor, "txtName")->text(), QStringLiteral("Neues Buch"));
    QCOMPARE(child<QComboBox>(editor, "cboKategorie")->currentText(), QStringLiteral("Bücher"));

    child<QLineEdit>(editor, "txtNettoPreis")->setText(QStringLiteral("12,3456"));
    child<QLineEdit>(editor, "txtArtikelnummer")->setText(u' ' + taken.toLower());
    QVERIFY(!editor.storeEntries());
    shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.at(0).informativeText.contains(QStringLiteral("„%1“").arg(taken)),
        qPrintable(shown.at(0).informativeText));
    QCOMPARE(child<QLineEdit>(editor, "txtArtikelnummer")->text(), u' ' + taken.toLower());

    child<QLineEdit>(editor, "txtArtikelnummer")->setText(QStringLiteral("Neu-1"));
    QVERIFY(editor.storeEntries());
    Connection cn(setting);
    const std::optional<ArticleRow> stored = ArticleStore(cn).find(editor.storedId());
    QVERIFY(stored);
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
    QTimer::singleShot(0, &window, [&] {
        auto *editor = qobject_cast<frmArtikelBearbeiten *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        QCOMPARE(editor->windowTitle(), QStringLiteral("Neuer Artikel"));
        // the categories in use are offered
        QCOMPARE(child<QComboBox>(*editor, "cboKategorie")->count() > 0, true);
        fill(*editor, QStringLiteral("ZZ-9"), QStringLiteral("Zebra"), QStringLiteral("Tiere"),
            QStringLiteral("1.234,5"), 2);
        answered = true;
        child<QPushButton>(*editor, "btnOK")->click();
    });
    child<QPushButton>(window, "cmdNeu")->click();
    QVERIFY(answered);
    QCOMPARE(window.articles()->rowCount(), 4);
    const std::optional<qint32> selected = window.selectedId();
    QVERIFY(selected);
    const std::optional<ArticleRow> row
        = window.articles()->articleAt(window.articles()->rowOfId(*selected));
    QVERIFY(row);
    QCOMPARE(row->nummer, QStringLiteral("ZZ-9"));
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
    QVERIFY(editor.beginEdit(shop.articles.at(0)));
    QVERIFY(child<QLabel>(editor, "lblPreisHinweis")->text().contains(u"neue Bestellungen"));
    child<QLineEdit>(editor, "txtNettoPreis")->setText(QStringLiteral("99,99"));
    QVERIFY(editor.storeEntries());

    frmNeueBestellung order(setting);
    order.prepare(shop.customer, QStringLiteral("Abel"));
    auto *list = order.findChild<QTreeView *>(QStringLiteral("lvwArtikel"));
    QVERIFY(list);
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
        addOrderLines(cn,
            { { shop.customer, shop.articles.at(0), 1 },
                { shop.customer, shop.articles.at(0), 2 } });
    }
    frmArtikel window(setting);
    window.prepare();
    QVERIFY(window.selectArticle(shop.articles.at(0)));
    MessageBox::setNextAnswer(QMessageBox::Yes);
    window.deleteSelected();
    QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.at(1).text.contains(QStringLiteral("in 2 Bestellpositionen von 2 Bestellungen")),
        qPrintable(shown.at(1).text));
    QCOMPARE(window.articles()->rowCount(), 3);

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

QTEST_MAIN(tst_frmArtikel)
#include "tst_frmArtikel.moc"
