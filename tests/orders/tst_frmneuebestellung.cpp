/*
 * Drives the dialog for entering an order through its named controls, as a user would, and
 * compares what it shows with the rows that reach the table of order lines. A typical test makes a
 * fresh database, fills it through OrderFixture, calls prepare() directly or by way of OpenDialog,
 * adds lines with addLine() and presses a button. Message boxes run in a test mode switched on by
 * init(): they are recorded, answered in advance with setNextAnswer() and read back with
 * takeShown(). Tests of the blocking call NeueBestellung() queue their actions in a timer first,
 * since the call returns only when the dialog has ended.
 */
#include "GuiTestSupport.h"
#include "OrderFixture.h"
#include "TestSupport.h"

#include "app/ClockStatusBar.h"
#include "app/frmMain.h"
#include "customerlist/Customer.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "orders/ArticleListModel.h"
#include "orders/OrderEntry.h"
#include "orders/frmNeueBestellung.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <numeric>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;
using TestSupport::snapshot;
using namespace OrderFixture;

namespace {

// Client height: the layout's 6270 twips and the sums strip below the order list.
constexpr double ClientHeight = 6900;

// Finds a control by object name at any depth below the dialog. A missing name, or a control of
// another class than T, ends the whole test program through qFatal(), so callers use the result
// without a null check.
template <typename T> T *child(QWidget *dialog, const QString &name)
{
    T *widget = dialog->findChild<T *>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

QTreeView *articles(QWidget *dialog)
{
    return child<QTreeView>(dialog, QStringLiteral("lvwArtikel"));
}

QTreeView *orderLines(QWidget *dialog)
{
    return child<QTreeView>(dialog, QStringLiteral("lvwBestellung"));
}

// Gives the text a user sees in the cell. A cell without a value gives an empty string.
QString cell(QTreeView *view, int row, int column)
{
    return view->model()->index(row, column).data().toString();
}

// Where a control lies in the dialog's client area.
QRect placeIn(QWidget *dialog, const QWidget *control)
{
    return QRect(control->mapTo(dialog, QPoint(0, 0)), control->size());
}

// Joins the cells of one row in model order. The article list has name and price in columns 1 and
// 3; the order list has two columns in front, position and quantity, and so has them in columns 2
// and 4.
QStringList rowTexts(QTreeView *view, int row)
{
    QStringList texts;
    for (int column = 0; column < view->model()->columnCount(); ++column)
        texts << cell(view, row, column);
    return texts;
}

// The row counts within what the list currently shows, so after a search row 0 is the first match
// and not the first article stored.
void selectArticle(QWidget *dialog, int row)
{
    QTreeView *view = articles(dialog);
    view->setCurrentIndex(view->model()->index(row, 0));
}

// Picks the article, types the quantity and presses "Zur Bestellung".
void addLine(QWidget *dialog, int articleRow, const QString &quantity)
{
    // The click acts on whatever is current and typed at that moment, so article and quantity have
    // to be set before it. A refused quantity adds no line and leaves a message box in the record.
    selectArticle(dialog, articleRow);
    auto *quantityBox = child<QLineEdit>(dialog, QStringLiteral("Text2"));
    quantityBox->setText(quantity);
    child<QPushButton>(dialog, QStringLiteral("cmdZurBestellung"))->click();
}

// Reads the name as Latin-1, which suits the plain ASCII names of the sum labels. Control names
// with umlauts have to go through QString::fromUtf8() or a QStringLiteral instead.
QString sum(QWidget *dialog, const char *name)
{
    return child<QLabel>(dialog, QString::fromLatin1(name))->text();
}

// Returns the texts of the boxes recorded so far and empties the record, so a second call in the
// same test sees only later boxes. Comparing the result with an empty list states that no box
// appeared.
QStringList boxTexts()
{
    QStringList texts;
    for (const MessageBox::Record &box : MessageBox::takeShown())
        texts << box.text;
    return texts;
}

// Two customers and the three articles of the fixture.
struct Shop
{
    // The keys are in the order in which fillShop() adds the rows: customer 0 is Abel, customer 1
    // is Özdemir, and article 0, 1 and 2 are the entries of threeArticles().
    QList<qint32> customers;
    QList<qint32> articles;
};

Shop fillShop(const ConnectionSetting &setting)
{
    // The connection is local to the function, so it is gone before the dialog under test opens
    // its own.
    Connection cn(setting);
    Shop shop;
    shop.customers = addCustomers(cn, { QStringLiteral("Abel"), QStringLiteral("Özdemir") });
    shop.articles = addArticles(cn, threeArticles());
    return shop;
}

// Reads the order lines over a fresh connection, so it shows what was committed and not what the
// dialog holds. A row is one string whose fields are separated by a bar: key, customer, article,
// number, date, quantity.
QStringList orderRows(const ConnectionSetting &setting)
{
    Connection cn(setting);
    return snapshot(cn, Table::Bestellungen);
}

// A dialog filled and shown the way NeueBestellung does it, without the blocking exec().
class OpenDialog
{
public:
    OpenDialog(const ConnectionSetting &setting, qint32 idKunde, const QString &display)
        : dialog(setting)
    {
        // Filling comes before showing, as in the blocking call, so the window appears with its
        // controls complete.
        dialog.prepare(idKunde, display);
        dialog.show();
    }
    // Waits until the window system has shown the window and returns false if that does not happen
    // in time. Tests that depend on focus, key presses or painted rows check it first.
    bool exposed() { return QTest::qWaitForWindowExposed(&dialog); }

    frmNeueBestellung dialog;
};

} // namespace

class tst_frmNeueBestellung : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // init() and cleanup() run around each data row and not just once per test function, so a row
    // starts without boxes or a window size from the row before it.
    void init();
    void cleanup();
    void storeWaitingForLockStaysAlive_data() { TestSupport::addEngineRows("lock"); }
    void storeWaitingForLockStaysAlive();

    void layout_data();
    void layout();
    void arrangement();
    void window();
    void headingLabel();
    void tabOrder();
    void columns_data();
    void columns();
    void resizingGrowsTheLists();
    void heading_data();
    void heading();
    void proposedNumber_data();
    void proposedNumber();
    void todaysDate();
    void articleRows_data();
    void articleRows();
    void articleSearch_data();
    void articleSearch();
    void priceDecimals_data();
    void priceDecimals();
    void addAndRemoveLines_data();
    void addAndRemoveLines();
    void otherTaxRateGetsItsOwnCell();
    void quantityChecked_data();
    void quantityChecked();
    void nothingSelected();
    void enterAndDoubleClickAdd();
    void typeAhead();
    void okStoresOrder_data();
    void okStoresOrder();
    void refusedOrderStaysOpen_data();
    void refusedOrderStaysOpen();
    void okWithoutLines();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void modalPath_data();
    void modalPath();
    void failingDatabaseShowsNoWindow();
    void failingStoreKeepsTheOrder();
    void mainWindowCommand_data();
    void mainWindowCommand();
    void screenshot();
};

void tst_frmNeueBestellung::init()
{
    // Has to be on before a dialog is used, since a real message box would block the run while it
    // waits for a click.
    MessageBox::setTestMode(true);
    // Each test starts at the first size, whatever size an earlier one left remembered.
    QSettings().remove(u"Bestellung"_s);
}

void tst_frmNeueBestellung::cleanup()
{
    // The result is taken first and checked last. QVERIFY leaves the function when it fails, so
    // checking at once would skip the line that switches the test mode off again.
    const bool clean = TestSupport::nothingLeftOver();
    MessageBox::setTestMode(false);
    QVERIFY(clean);
}

// Another program holds the tables while the order is stored: the window goes on handling
// events, the notice comes after a second, its "Abbrechen" ends the store with nothing stored
// and the order kept in the window, and OK stores it once the tables are free.
void tst_frmNeueBestellung::storeWaitingForLockStaysAlive()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    ConnectionLimits patient;
    // Both waiting limits are thirty seconds, once in seconds and once in milliseconds. That is
    // far longer than the one second after which the notice comes, so the store is still waiting
    // when the notice is pressed.
    patient.lockSeconds = 30;
    patient.busyMilliseconds = 30'000;
    const TestSupport::LimitsInForce limits(patient);
    const Shop shop = fillShop(setting);
    OpenDialog open(setting, shop.customers.at(0), QStringLiteral("Abel"));
    QVERIFY(open.exposed());
    addLine(&open.dialog, 0, QStringLiteral("2"));
    // Kept behind a pointer so that the lock can be released in the middle of the test, between
    // the cancelled store and the successful one.
    auto lock = std::make_unique<TestSupport::WriterHoldingLock>(setting);

    // The watches for the notice and for gaps in event handling have to exist before the click,
    // because click() returns only after the store has ended.
    const TestSupport::NoticeWatch notice(
        true, u"hinweis-bestellung-%1.png"_s.arg(TestSupport::engineName(engine)));
    const TestSupport::EventGaps gaps;
    child<QPushButton>(&open.dialog, QStringLiteral("cmdOK"))->click();
    // An empty text means that nothing was held up; otherwise the text describes the fault and
    // becomes the failure message.
    const QString heldUp = TestSupport::heldUpFault(gaps, notice);
    QVERIFY2(heldUp.isEmpty(), qPrintable(heldUp));
    QVERIFY(notice.pressed());
    const QStringList texts = boxTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(u"wurde abgebrochen"_s), qPrintable(texts.first()));
    QVERIFY(open.dialog.isVisible());
    QCOMPARE(orderLines(&open.dialog)->model()->rowCount(), 1);
    // The other writer lets go before the table is read, and its end is also what allows the
    // second OK to succeed.
    lock.reset();
    QCOMPARE(orderRows(setting), QStringList());

    // The same window is used again without entering anything anew: the one line kept after the
    // cancelled store is the one row stored now.
    child<QPushButton>(&open.dialog, QStringLiteral("cmdOK"))->click();
    QCOMPARE(boxTexts(), QStringList());
    QVERIFY(!open.dialog.isVisible());
    QCOMPARE(orderRows(setting).size(), 1);
}

void tst_frmNeueBestellung::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // The object name of the control also serves as the name of the data row. It is read as UTF-8
    // because some names contain umlauts.
    const auto row = [](const char *name, const QString &text) {
        QTest::newRow(name) << QString::fromUtf8(name) << text;
    };
    row("lblBestellungFür", QStringLiteral("Bestellung für:"));
    row("Label1", QStringLiteral("Bestellungs-Nr:"));
    row("txtBestellungsNr", QStringLiteral("1"));
    row("Label2", QStringLiteral("Bestelldatum:"));
    row("txtBestelldatum", OrderEntry::dateText(QDate::currentDate()));
    row("cmdOK", QStringLiteral("OK"));
    row("cmdCancel", QStringLiteral("Abbrechen"));
    row("Label5", QStringLiteral("Vorhandene Artikel"));
    // The lists have no single text, so this column stays empty for them and layout() checks their
    // class instead.
    row("lvwArtikel", QString());
    row("Label3", QStringLiteral("Anzahl:"));
    row("Text2", QStringLiteral("1"));
    row("cmdZurBestellung", QStringLiteral("Zur Bestellung"));
    row("cmdLöschenAusBestellung", QStringLiteral("Löschen aus Bestellung"));
    row("Label4", QStringLiteral("Aktuelle Bestellung:"));
    row("lvwBestellung", QString());
}

void tst_frmNeueBestellung::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);

    frmNeueBestellung dialog(setting);
    // The heading's text of the layout shows until NeueBestellung replaces it.
    dialog.prepare(0, QStringLiteral("Bestellung für:"));
    QWidget *control = dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    // isVisibleTo() tells whether the control would be visible if the dialog were shown. The
    // dialog is not shown here, so isVisible() would be false for all its controls.
    QVERIFY(control->isVisibleTo(&dialog));
    // Inside the layout's client area of 5610 × 6270 twips; the sums strip lies below it.
    QVERIFY2(QRect(QPoint(0, 0), Twips::size(5610, 6270)).contains(placeIn(&dialog, control)),
        qPrintable(name));
    // The quantity box shows five digits.
    if (name == u"Text2"_s) {
        // The largest quantity is displayed with its group separator, as 32.767, so the width is
        // measured for six characters and not for five.
        QVERIFY(control->width() - 8
            >= control->fontMetrics().horizontalAdvance(QLocale().toString(32767)));
    }
    // A control that shows text yields a value to compare. One that yields none has to be a list,
    // so a control of an unexpected kind fails here instead of passing unchecked.
    if (const std::optional<QString> shown = TestSupport::shownText(control))
        QCOMPARE(*shown, text);
    else
        QVERIFY(qobject_cast<QTreeView *>(control));
}

// How the controls stand to each other, which is what a person sees: lines from top to bottom,
// each read from left to right, the buttons OK and Abbrechen in a column of their own at the
// right, shared edges, and no control covering another.
void tst_frmNeueBestellung::arrangement()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmNeueBestellung dialog(setting);
    dialog.prepare(0, QStringLiteral("Bestellung für:"));
    // Gives positions relative to the dialog and not to the direct parent, so that controls inside
    // different containers can be compared with each other.
    const auto at = [&dialog](const char *name) {
        return placeIn(&dialog, child<QWidget>(&dialog, QString::fromUtf8(name)));
    };

    // The order of the rows and of the names within a row is what the loop below checks. OK and
    // Abbrechen are left out because they stand in a column beside several lines; they are checked
    // separately further down.
    const QList<QList<const char *>> lines {
        { "lblBestellungFür" },
        { "Label1", "txtBestellungsNr" },
        { "Label2", "txtBestelldatum" },
        { "Label5" },
        { "lvwArtikel" },
        { "Label3", "Text2", "cmdZurBestellung", "cmdLöschenAusBestellung" },
        { "Label4" },
        { "lvwBestellung" },
        { "lblNettoTitel", "lblMwst7Titel", "lblMwst19Titel", "lblBruttoTitel" },
        { "lblNetto", "lblMwst7", "lblMwst19", "lblBrutto" },
    };
    // The captions of the two lists reach 15 twips, one pixel, into them, as the layout has it.
    const QHash<QString, QString> captionOf { { u"lvwArtikel"_s, u"Label5"_s },
        { u"lvwBestellung"_s, u"Label4"_s } };
    const int captionReach = Twips::toPixels(15);
    // Starting at -1 lets the first line begin at pixel row 0.
    int lowestSoFar = -1;
    for (const QList<const char *> &line : lines) {
        // The lowest edge of the current line is gathered separately, so that all its controls are
        // compared with the line above and not with their neighbours. It replaces lowestSoFar once
        // the line is done.
        int lowest = lowestSoFar;
        // The list is the first and only control of its line, so looking up the first name is
        // enough to know whether a caption may reach into it.
        const int reach = captionOf.contains(QString::fromUtf8(line.at(0))) ? captionReach : 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QRect place = at(line.at(i));
            // QRect::bottom() is the last pixel row that still belongs to the control. After a
            // line ending at 100 an ordinary control has to start at 101 or lower, while a list
            // with one pixel of reach may start at 100.
            QVERIFY2(place.top() > lowestSoFar - reach, line.at(i));
            // On one line: each overlaps the line's first control in height.
            QVERIFY2(place.top() <= at(line.at(0)).bottom(), line.at(i));
            QVERIFY2(place.bottom() >= at(line.at(0)).top(), line.at(i));
            // The first control has no left neighbour. For the others the order from left to right
            // has to match the table, with no shared pixel column.
            if (i > 0)
                QVERIFY2(at(line.at(i - 1)).right() < place.left(), line.at(i));
            lowest = qMax(lowest, place.bottom());
        }
        lowestSoFar = lowest;
    }

    // The rectangles used repeatedly below are fetched once; the dialog is not resized in this
    // test, so they stay valid.
    const QRect heading = at("lblBestellungFür");
    const QRect articleList = at("lvwArtikel");
    const QRect orderList = at("lvwBestellung");
    const QRect ok = at("cmdOK");
    const QRect cancel = at("cmdCancel");
    // The heading and both lists span the same width; the labels above the lists and in front
    // of the two boxes start at their left edge, the button column ends at their right edge.
    QCOMPARE(articleList.left(), heading.left());
    QCOMPARE(articleList.right(), heading.right());
    QCOMPARE(orderList.left(), heading.left());
    QCOMPARE(orderList.right(), heading.right());
    // Label3 is not in this group, since it belongs to the line with the quantity box and the two
    // buttons between the lists.
    for (const char *label : { "Label1", "Label2", "Label4", "Label5" })
        QCOMPARE(at(label).left(), heading.left());
    QCOMPARE(ok.right(), heading.right());
    QCOMPARE(cancel.right(), heading.right());
    // The button column: below the heading, OK above Abbrechen, both right of the two boxes
    // and above the article list's caption.
    QVERIFY(heading.bottom() < ok.top());
    QVERIFY(ok.bottom() < cancel.top());
    QVERIFY(cancel.bottom() < at("Label5").top());
    QVERIFY(at("txtBestellungsNr").right() < ok.left());
    QVERIFY(at("txtBestelldatum").right() < cancel.left());
    // The two boxes are one column of one size; the buttons share one height.
    QCOMPARE(at("txtBestelldatum").left(), at("txtBestellungsNr").left());
    QCOMPARE(at("txtBestelldatum").size(), at("txtBestellungsNr").size());
    QCOMPARE(cancel.size(), ok.size());
    for (const char *button : { "cmdZurBestellung", "cmdLöschenAusBestellung" })
        QCOMPARE(at(button).height(), ok.height());

    // No control covers another, the sums strip's included.
    QList<QWidget *> controls;
    // Only direct children of the form are taken. They share one parent, so their geometry()
    // values use the same coordinates and can be intersected directly.
    for (QWidget *widget : child<QWidget>(&dialog, u"frmNeueBestellungFormular"_s)
                               ->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Hidden controls are skipped, such as the cell for another tax rate, which appears only
        // when an order needs it.
        if (widget->isVisibleTo(&dialog))
            controls << widget;
    }
    // Guards the loop below, which would pass without comparing anything if the list were empty.
    // There are ten lines in the table and several of them hold more than one control.
    QVERIFY(controls.size() > lines.size());
    for (qsizetype i = 0; i < controls.size(); ++i) {
        // Starting after i compares each pair once and keeps a control from being compared with
        // itself.
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QWidget *one = controls.at(i);
            const QWidget *other = controls.at(j);
            const QRect shared = one->geometry() & other->geometry();
            if (shared.isEmpty())
                continue;
            // Either control of the pair can be the list, because the order of the children is not
            // known here, so the caption is looked up in both directions.
            const bool captionOnList = captionOf.value(other->objectName()) == one->objectName()
                || captionOf.value(one->objectName()) == other->objectName();
            // An overlap is accepted only between a list and its own caption, and only as high as
            // the reach of one pixel; other pairs that share an area fail with both names in the
            // message.
            QVERIFY2(captionOnList && shared.height() <= captionReach,
                qPrintable(one->objectName() + u" / "_s + other->objectName()));
        }
    }
}

void tst_frmNeueBestellung::window()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmNeueBestellung dialog(setting);
    // Filling comes first because it creates the controls that are looked up further down.
    dialog.prepare(0, QString());
    QCOMPARE(dialog.objectName(), QStringLiteral("frmNeueBestellung"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Neue Bestellung"));
    QCOMPARE(dialog.size(), Twips::size(5610, ClientHeight));
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    // The bits of Qt::Tool include the one of Qt::Window, so a tool window would pass the check
    // before this one and has to be ruled out separately.
    QVERIFY(!flags.testFlag(Qt::Tool));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // Sizable, from the first size up.
    QCOMPARE(dialog.minimumSize(), Twips::size(5610, ClientHeight));
    // QWIDGETSIZE_MAX is the value Qt uses when no maximum is set, so the window can be enlarged
    // freely and be maximized.
    QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // Exactly one of the four buttons is the default, which decides what Return does in a text
    // box. With a second default button the key could add a line instead of storing the order.
    QVERIFY(child<QPushButton>(&dialog, QStringLiteral("cmdOK"))->isDefault());
    for (const char *name : { "cmdCancel", "cmdZurBestellung", "cmdLöschenAusBestellung" })
        QVERIFY(!child<QPushButton>(&dialog, QString::fromUtf8(name))->isDefault());
    // Every control carries its name; the views' own scroll bars and headers need none.
    for (const QWidget *widget : dialog.findChildren<QWidget *>()) {
        bool insideView = false;
        // Walks up through all ancestors, because the viewport, the header and the scroll bars lie
        // at different depths inside a list.
        for (const QWidget *parent = widget->parentWidget(); parent;
             parent = parent->parentWidget())
            insideView = insideView || qobject_cast<const QTreeView *>(parent);
        if (!insideView)
            QVERIFY2(!widget->objectName().isEmpty(), widget->metaObject()->className());
    }
}

void tst_frmNeueBestellung::headingLabel()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmNeueBestellung dialog(setting);
    dialog.prepare(0, QString());
    auto *heading = child<QLabel>(&dialog, QStringLiteral("lblBestellungFür"));
    // QFont::family() returns the name that was asked for and not the font the system found for
    // it, so this holds on machines without that font too.
    QCOMPARE(heading->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(heading->font().pointSizeF(), 13.5);
    QVERIFY(heading->font().bold());
    QCOMPARE(heading->frameShape(), QFrame::Box);
    QCOMPARE(heading->frameShadow(), QFrame::Plain);
    QCOMPARE(heading->lineWidth(), 1);
    QVERIFY(heading->alignment().testFlag(Qt::AlignHCenter));
    // The other controls keep the dialog's font.
    const QFont plain = child<QLabel>(&dialog, QStringLiteral("Label1"))->font();
    // The heading is bold and larger by its own setting. If the font were set on the dialog
    // instead, these labels, buttons and boxes would inherit it.
    QVERIFY(!plain.bold());
    QCOMPARE(child<QPushButton>(&dialog, QStringLiteral("cmdOK"))->font(), plain);
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("Text2"))->font(), plain);
}

void tst_frmNeueBestellung::tabOrder()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmNeueBestellung dialog(setting);
    dialog.prepare(0, QString());
    // The order follows the layout and not the position alone: the search box for articles comes
    // after the buttons and directly before the list it narrows.
    const QStringList expected { u"txtBestellungsNr"_s, u"txtBestelldatum"_s, u"cmdOK"_s,
        u"cmdCancel"_s, u"Text2"_s, u"cmdZurBestellung"_s, u"cmdLöschenAusBestellung"_s,
        u"txtArtikelSuche"_s, u"lvwArtikel"_s, u"lvwBestellung"_s };
    QWidget *first = child<QWidget>(&dialog, expected.first());
    QStringList order;
    QWidget *widget = first;
    // The focus chain is a ring, so the walk ends when it is back at the first box. The second
    // condition stops it at the eleventh name, one more than the ten expected, so that a chain
    // that does not lead back ends in a failed comparison.
    do {
        // Labels and other widgets that Tab passes over are part of the same ring and are left out
        // of the list.
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first && order.size() <= expected.size());
    QCOMPARE(order, expected);
}

// Widths are given in twips and converted when they are compared. The two lists share the last
// four columns, and price and tax rate are right-aligned in both.
void tst_frmNeueBestellung::columns_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<bool>>("rightAligned");

    QTest::newRow("lvwArtikel") << QStringLiteral("lvwArtikel")
                                << QStringList { u"Nummer"_s, u"Name"_s, u"Kategorie"_s,
                                       u"Netto-Preis"_s, u"Mwst."_s }
                                << QList<int> { 1200, 2000, 1500, 1000, 800 }
                                << QList<bool> { false, false, false, true, true };
    QTest::newRow("lvwBestellung") << QStringLiteral("lvwBestellung")
                                   << QStringList { u"Pos"_s, u"Stück"_s, u"Name"_s, u"Kategorie"_s,
                                          u"Netto-Preis"_s, u"Mwst."_s }
                                   << QList<int> { 1200, 600, 2000, 1500, 1000, 800 }
                                   << QList<bool> { false, false, false, false, true, true };
}

void tst_frmNeueBestellung::columns()
{
    QFETCH(QString, view);
    QFETCH(QStringList, titles);
    QFETCH(QList<int>, widths);
    QFETCH(QList<bool>, rightAligned);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    // The articles are needed for their cells: alignment of items can be read only where a row
    // exists.
    fillShop(setting);

    OpenDialog open(setting, 1, QString());
    QVERIFY(open.exposed());
    // One line in the order, so both lists have cells whose alignment shows.
    addLine(&open.dialog, 0, QStringLiteral("1"));
    auto *list = child<QTreeView>(&open.dialog, view);
    QVERIFY(!list->rootIsDecorated());
    QVERIFY(!list->header()->isHidden());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QAbstractItemModel *model = list->model();
    // Compared before the loop, so that a missing or additional column is reported as such and the
    // index in the loop stays valid.
    QCOMPARE(model->columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column) {
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), titles.at(column));
        // The quantity column is wide enough for 32.767.
        if (titles.at(column) == u"Stück"_s)
            QVERIFY(list->header()->sectionSize(column)
                > list->fontMetrics().horizontalAdvance(QLocale().toString(32767)));
        else
            QCOMPARE(list->header()->sectionSize(column), Twips::toPixels(widths.at(column)));
        // Both the header and the first row have to follow the same alignment, so that a caption
        // stands above its numbers.
        const Qt::Alignment expected = rightAligned.at(column) ? Qt::AlignRight : Qt::AlignLeft;
        const auto header = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)
                                .value<Qt::Alignment>();
        // The model may combine a vertical alignment with the horizontal one; the mask removes it
        // before the comparison.
        QCOMPARE(header & Qt::AlignHorizontal_Mask, expected);
        const auto item
            = model->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(item & Qt::AlignHorizontal_Mask, expected);
    }
}

void tst_frmNeueBestellung::resizingGrowsTheLists()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    const QSize first = Twips::size(5610, ClientHeight);
    QHash<QString, QRect> before;
    // Reads the widths from the header, which holds the current sizes, including changes made when
    // the list was resized.
    const auto columnWidths = [](const QTreeView *list) {
        QList<int> widths;
        for (int column = 0; column < list->header()->count(); ++column)
            widths.append(list->header()->sectionSize(column));
        return widths;
    };
    {
        // The first dialog lives in its own block, so it is closed and destroyed before the second
        // one is opened to see which size was remembered.
        OpenDialog open(setting, 0, QString());
        QVERIFY(open.exposed());
        // Records where each named control stands at the first size. Unnamed parts of the lists
        // are left out, as they could not be found again by name.
        for (QWidget *control : open.dialog.findChildren<QWidget *>()) {
            if (!control->objectName().isEmpty())
                before.insert(control->objectName(), control->geometry());
        }
        QHash<QString, QList<int>> firstWidths;
        for (const QString &name : { u"lvwArtikel"_s, u"lvwBestellung"_s })
            firstWidths.insert(name, columnWidths(child<QTreeView>(&open.dialog, name)));
        // At the first size the columns are wider than the window: 1200 + 2000 + 1500 + 1000 + 800
        // makes 6500 twips against a width of 5610. With 300 pixels more the lists become wider
        // than their columns, which then have to spread.
        open.dialog.resize(first + QSize(300, 200));
        // The layout reacts to the resize through events, so they have to be handled before
        // geometry is read.
        QCoreApplication::processEvents();
        // The columns take the lists' new width among them: each its first width or more,
        // no empty strip beside the last one.
        for (const QString &name : { u"lvwArtikel"_s, u"lvwBestellung"_s }) {
            auto *list = child<QTreeView>(&open.dialog, name);
            const QList<int> widths = columnWidths(list);
            // A sum below the viewport width would leave an empty strip on the right, a larger one
            // would call for a scroll bar.
            QCOMPARE(std::accumulate(widths.cbegin(), widths.cend(), 0), list->viewport()->width());
            for (int column = 0; column < widths.size(); ++column)
                QVERIFY2(widths.at(column) > firstWidths.value(name).at(column),
                    qPrintable(u"%1, column %2"_s.arg(name).arg(column)));
        }
        const auto now = [&](const char *name) {
            return child<QWidget>(&open.dialog, QString::fromUtf8(name))->geometry();
        };
        // Looks up the geometry recorded before the resize, while now() reads the control as it
        // stands, so each comparison below states a movement or a growth in pixels.
        const auto was = [&](const char *name) { return before.value(QString::fromUtf8(name)); };
        // The lists take the width and share the height; the buttons stay at the right.
        QCOMPARE(now("lvwArtikel").size(), was("lvwArtikel").size() + QSize(300, 100));
        // The 200 additional pixels of height are split evenly, 100 for each list. Controls
        // between the lists therefore move down by 100, and the strip below both moves by 200.
        QCOMPARE(now("lvwBestellung").size(), was("lvwBestellung").size() + QSize(300, 100));
        QCOMPARE(now("lvwBestellung").top(), was("lvwBestellung").top() + 100);
        QCOMPARE(
            now("cmdZurBestellung").topLeft(), was("cmdZurBestellung").topLeft() + QPoint(0, 100));
        // OK stands above the lists, so it follows the right edge by 300 pixels and keeps its
        // height.
        QCOMPARE(now("cmdOK").topLeft(), was("cmdOK").topLeft() + QPoint(300, 0));
        QCOMPARE(now("txtBestellungsNr"), was("txtBestellungsNr"));
        // The sums strip moves down and spreads over the width.
        QCOMPARE(now("lblBrutto").top(), was("lblBrutto").top() + 200);
        QCOMPARE(now("lblBrutto").right(), was("lblBrutto").right() + 300);
        // Never smaller than the first size.
        open.dialog.resize(200, 150);
        QCoreApplication::processEvents();
        // The request for 200 by 150 pixels is raised to the minimum size of the dialog, which
        // equals its first size.
        QCOMPARE(open.dialog.size(), first);
        QCoreApplication::processEvents();
        for (const QString &name : { u"lvwArtikel"_s, u"lvwBestellung"_s })
            QCOMPARE(columnWidths(child<QTreeView>(&open.dialog, name)), firstWidths.value(name));
        // Enlarged again before closing, because the size at the moment of closing is the one
        // expected to return.
        open.dialog.resize(first + QSize(300, 200));
        open.dialog.reject();
    }
    // The next use opens at the size the user chose.
    OpenDialog again(setting, 0, QString());
    // Checked without waiting for the window, so the remembered size has to be applied by the time
    // prepare() and show() have returned.
    QCOMPARE(again.dialog.size(), first + QSize(300, 200));
    // Ends with the first size, so that the size left behind by this dialog is the usual one.
    again.dialog.resize(first);
    again.dialog.reject();
}

void tst_frmNeueBestellung::heading_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("display");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "empty") << QString();
        TestSupport::newRow(engine, "name") << QStringLiteral("Özdemir, Ümit");
        // Shown as typed, never read as markup.
        TestSupport::newRow(engine, "markup") << QStringLiteral("<b>Müller & Söhne</b>");
    }
}

void tst_frmNeueBestellung::heading()
{
    QFETCH(Engine, engine);
    QFETCH(QString, display);
    KUNDORA_FRESH_DATABASE(setting, engine);

    frmNeueBestellung dialog(setting);
    // The fresh database holds no customer with key 7, and prepare() accepts the key as given.
    // Whether the customer exists matters only when the order is stored.
    dialog.prepare(7, display);
    auto *heading = child<QLabel>(&dialog, QStringLiteral("lblBestellungFür"));
    QCOMPARE(heading->text(), display);
    // This is the check that rules out markup: text() returns the same string in either case, but
    // with the default format QLabel would recognise the tags and draw the name in bold.
    QCOMPARE(heading->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.customerId(), 7);
    // Otherwise as usual.
    QCOMPARE(
        child<QLineEdit>(&dialog, QStringLiteral("txtBestellungsNr"))->text(), QStringLiteral("1"));
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("Text2"))->text(), QStringLiteral("1"));
    QCOMPARE(orderLines(&dialog)->model()->rowCount(), 0);
}

void tst_frmNeueBestellung::proposedNumber_data()
{
    QTest::addColumn<Engine>("engine");
    // The numbers go into the table in the order listed, so a proposal taken from the last row
    // would be 2 and not 6.
    QTest::addColumn<QList<qint16>>("storedNumbers"); // one order line each, in this order
    QTest::addColumn<QString>("proposal");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "no orders") << QList<qint16>() << QStringLiteral("1");
        // More lines than the highest number: the line keys must not leak into the proposal.
        TestSupport::newRow(engine, "after orders")
            << QList<qint16> { 3, 3, 3, 5, 5, 1, 1, 1, 1, 1 } << QStringLiteral("6");
    }
}

void tst_frmNeueBestellung::proposedNumber()
{
    QFETCH(Engine, engine);
    QFETCH(QList<qint16>, storedNumbers);
    QFETCH(QString, proposal);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    {
        Connection cn(setting);
        QList<NewOrderLine> lines;
        // Customer and article are the same for all lines, so the stored number is the only thing
        // that varies.
        for (qint16 number : storedNumbers)
            lines.append({ shop.customers.at(0), shop.articles.at(0), number });
        addOrderLines(cn, lines);
    }
    // Created after the block above has ended, so the rows are committed and the test's own
    // connection is gone when the dialog asks for the highest number.
    frmNeueBestellung dialog(setting);
    dialog.prepare(shop.customers.at(0), QString());
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("txtBestellungsNr"))->text(), proposal);
}

void tst_frmNeueBestellung::todaysDate()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmNeueBestellung dialog(setting);
    // Taken before prepare(), so that together with the date read afterwards it encloses the
    // moment at which the dialog looked at the clock.
    const QDate before = QDate::currentDate();
    dialog.prepare(0, QString());
    const QString shown = child<QLineEdit>(&dialog, QStringLiteral("txtBestelldatum"))->text();
    // Midnight may pass while the dialog is filled.
    QVERIFY2(shown == OrderEntry::dateText(before)
            || shown == OrderEntry::dateText(QDate::currentDate()),
        qPrintable(shown));
    // A fixed day shows what today's date may not: day and month are padded to two digits and the
    // year has four.
    QCOMPARE(OrderEntry::dateText(QDate(2008, 4, 9)), QStringLiteral("09.04.2008"));
}

void tst_frmNeueBestellung::articleRows_data()
{
    TestSupport::addEngineRows();
}

void tst_frmNeueBestellung::articleRows()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    QList<qint32> keys;
    {
        Connection cn(setting);
        QList<NewArticle> articles = threeArticles();
        // Only the number is given; the null strings and empty optionals are written as NULL in
        // name, category, price and tax rate.
        articles.append(
            { QStringLiteral("D-4004"), QString(), QString(), std::nullopt, std::nullopt });
        keys = addArticles(cn, articles);
    }
    frmNeueBestellung dialog(setting);
    dialog.prepare(0, QString());
    QTreeView *view = articles(&dialog);
    QAbstractItemModel *model = view->model();
    QCOMPARE(model->rowCount(), 4);
    // The third and fourth rows differ in one important point: a price of zero is shown as 0,00,
    // while a missing price leaves the cell empty.
    const QList<QStringList> expected {
        { u"A-1001"_s, u"Kaffee, gemahlen"_s, u"Lebensmittel"_s, u"7,90"_s, u"7"_s },
        { u"B-2002"_s, u"Wasserkocher"_s, u"Haushalt"_s, u"1.234,50"_s, u"19"_s },
        { u"C-3003"_s, u"Probepackung"_s, u"Werbung"_s, u"0,00"_s, u"19"_s },
        // NULL columns show as empty cells.
        { u"D-4004"_s, u""_s, u""_s, u""_s, u""_s },
    };
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(rowTexts(view, row), expected.at(row));
        // The key of the row is carried as text with a leading K, so an article with key 4 is
        // found under K4. Comparing with the returned keys also shows that the rows appear in the
        // order they were added.
        QCOMPARE(model->index(row, 0).data(ArticleListModel::KeyRole).toString(),
            QStringLiteral("K%1").arg(keys.at(row)));
    }
}

void tst_frmNeueBestellung::articleSearch_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("numbers"); // the rows left, in the list's order
    // The fourth article is added by the test itself and has umlauts in number, name and category,
    // to try upper and lower case beyond ASCII.
    const QStringList all { u"A-1001"_s, u"B-2002"_s, u"C-3003"_s, u"Ü-4004"_s };
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "nothing typed") << QString() << all;
        TestSupport::newRow(engine, "number") << u"b-20"_s << QStringList { u"B-2002"_s };
        TestSupport::newRow(engine, "name, any case") << u"KAFFEE"_s << QStringList { u"A-1001"_s };
        TestSupport::newRow(engine, "category") << u"haushalt"_s << QStringList { u"B-2002"_s };
        TestSupport::newRow(engine, "umlaut, other case")
            << u"ümlaut"_s << QStringList { u"Ü-4004"_s };
        // The letter occurs in all four articles, for example in Kaffee, Wasserkocher,
        // Probepackung and Übergröße, so the list stays complete and in its order.
        TestSupport::newRow(engine, "several rows") << u"e"_s << all;
        TestSupport::newRow(engine, "blanks around")
            << u"  probe "_s << QStringList { u"C-3003"_s };
        // The text would be found if Wasserkocher and Haushalt were joined before searching. A
        // match has to lie within a single column.
        TestSupport::newRow(engine, "across two columns") << u"kocherhaus"_s << QStringList();
        TestSupport::newRow(engine, "nothing found") << u"zzz"_s << QStringList();
    }
}

void tst_frmNeueBestellung::articleSearch()
{
    QFETCH(Engine, engine);
    QFETCH(QString, typed);
    QFETCH(QStringList, numbers);
    KUNDORA_FRESH_DATABASE(setting, engine);
    {
        Connection cn(setting);
        QList<NewArticle> rows = threeArticles();
        rows.append({ u"Ü-4004"_s, u"Übergröße"_s, u"ÜMLAUTE"_s, euro(1), qint16(7) });
        addArticles(cn, rows);
    }
    frmNeueBestellung dialog(setting);
    dialog.prepare(0, QString());
    dialog.show();
    // The dialog is already filled and shown here, so the keys arrive at a box whose list holds
    // all four articles.
    auto *search = child<QLineEdit>(&dialog, u"txtArtikelSuche"_s);
    // Typed key by key, as a user does: each key narrows what the one before left.
    for (const QChar key : typed)
        QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QString(key), Qt::NoModifier);
    QTreeView *view = articles(&dialog);
    // Only the number in column 0 is gathered, which identifies the article.
    QStringList shown;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        shown << rowTexts(view, row).at(0);
    QCOMPARE(shown, numbers);
    // The first row found is the one "Zur Bestellung" takes.
    if (!numbers.isEmpty() && !typed.isEmpty()) {
        // No article was selected by the test, so the line can only come from a selection made by
        // the search itself. With an empty search box nothing would be selected, which is why that
        // case takes the other branch.
        child<QPushButton>(&dialog, u"cmdZurBestellung"_s)->click();
        // The name stands in column 2 of the order and in column 1 of the article list, because
        // the order begins with position and quantity.
        QCOMPARE(rowTexts(orderLines(&dialog), 0).at(2), rowTexts(view, 0).at(1));
        // The order now holds a line, so closing asks whether to discard it. The answer has to be
        // set before reject(), which shows the box and needs the answer before it returns.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        dialog.reject();
        QCOMPARE(MessageBox::takeShown().size(), 1);
    } else {
        // Without a line there is nothing to discard, and the dialog closes without a question.
        dialog.reject();
    }
}

void tst_frmNeueBestellung::priceDecimals_data()
{
    QTest::addColumn<Engine>("engine");
    // Prices are given as whole ten-thousandths, so a value such as 3,3333 is exact and does not
    // pass through a floating-point number.
    QTest::addColumn<qint64>("tenThousandths");
    QTest::addColumn<QString>("shown");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "whole") << qint64(50000) << u"5,00"_s;
        TestSupport::newRow(engine, "cents") << qint64(79000) << u"7,90"_s;
        // Two decimals are the minimum and four the maximum: 50000 is shown as 5,00, 21250 as
        // 2,125 and 33333 as 3,3333. Zeros beyond the second place are dropped.
        TestSupport::newRow(engine, "three places") << qint64(21250) << u"2,125"_s;
        TestSupport::newRow(engine, "four places") << qint64(33333) << u"3,3333"_s;
        TestSupport::newRow(engine, "thousands") << qint64(12345001) << u"1.234,5001"_s;
    }
}

void tst_frmNeueBestellung::priceDecimals()
{
    QFETCH(Engine, engine);
    QFETCH(qint64, tenThousandths);
    QFETCH(QString, shown);
    KUNDORA_FRESH_DATABASE(setting, engine);
    {
        Connection cn(setting);
        addArticles(cn,
            { { u"P-1"_s, u"Teil"_s, u"Kleinteile"_s, Currency::fromTenThousandths(tenThousandths),
                qint16(19) } });
    }
    frmNeueBestellung dialog(setting);
    dialog.prepare(0, QString());
    dialog.show();
    // Column 3 is the price in the article list; the same price is in column 4 of the order list.
    QCOMPARE(rowTexts(articles(&dialog), 0).at(3), shown);
    // The order's line shows the same price as the article.
    addLine(&dialog, 0, u"5"_s);
    QCOMPARE(rowTexts(orderLines(&dialog), 0).at(4), shown);
    MessageBox::setNextAnswer(QMessageBox::Yes);
    dialog.reject();
    QCOMPARE(MessageBox::takeShown().size(), 1); // whether to discard the line
}

void tst_frmNeueBestellung::addAndRemoveLines_data()
{
    TestSupport::addEngineRows();
}

void tst_frmNeueBestellung::addAndRemoveLines()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    OpenDialog open(setting, shop.customers.at(0), QStringLiteral("Abel, Vera"));
    QVERIFY(open.exposed());
    QWidget *dialog = &open.dialog;
    // The pointer is used throughout the test, while lines are added to and removed from the list
    // behind it.
    QTreeView *lines = orderLines(dialog);

    QCOMPARE(sum(dialog, "lblNetto"), QStringLiteral("0,00"));
    QCOMPARE(sum(dialog, "lblBrutto"), QStringLiteral("0,00"));

    // The three lines cover both usual rates and a free article, so each sum label has something
    // to show and one line adds nothing.
    addLine(dialog, 0, QStringLiteral("3")); // 3 × 7,90 at 7 %
    addLine(dialog, 1, QStringLiteral("1")); // 1.234,50 at 19 %
    addLine(dialog, 2, QStringLiteral("2")); // 0,00 at 19 %
    QCOMPARE(lines->model()->rowCount(), 3);
    QCOMPARE(rowTexts(lines, 0),
        QStringList(
            { u"1"_s, u"3"_s, u"Kaffee, gemahlen"_s, u"Lebensmittel"_s, u"7,90"_s, u"7"_s }));
    QCOMPARE(rowTexts(lines, 1),
        QStringList({ u"2"_s, u"1"_s, u"Wasserkocher"_s, u"Haushalt"_s, u"1.234,50"_s, u"19"_s }));
    QCOMPARE(rowTexts(lines, 2),
        QStringList({ u"3"_s, u"2"_s, u"Probepackung"_s, u"Werbung"_s, u"0,00"_s, u"19"_s }));
    // 23,70 + 1.234,50 net; 7 % of 23,70 is 1,659; 19 % of 1.234,50 is 234,555.
    QCOMPARE(sum(dialog, "lblNetto"), QStringLiteral("1.258,20"));
    // Tax is summed for each rate and rounded to cents: 1,659 becomes 1,66 and 234,555 becomes
    // 234,56. Gross uses the rounded values, 1.258,20 + 1,66 + 234,56 = 1.494,42.
    QCOMPARE(sum(dialog, "lblMwst7"), QStringLiteral("1,66"));
    QCOMPARE(sum(dialog, "lblMwst19"), QStringLiteral("234,56"));
    QCOMPARE(sum(dialog, "lblBrutto"), QStringLiteral("1.494,42"));
    // The cell for other rates stays hidden as long as the order holds only lines at 7 % and 19 %.
    QVERIFY(!child<QLabel>(dialog, QStringLiteral("lblMwstAndere"))->isVisibleTo(dialog));
    // The new line is the current one.
    QCOMPARE(lines->currentIndex().row(), 2);

    // Removing the first line renumbers the rest.
    lines->setCurrentIndex(lines->model()->index(0, 0));
    child<QPushButton>(dialog, QStringLiteral("cmdLöschenAusBestellung"))->click();
    QCOMPARE(lines->model()->rowCount(), 2);
    QCOMPARE(rowTexts(lines, 0),
        QStringList({ u"1"_s, u"1"_s, u"Wasserkocher"_s, u"Haushalt"_s, u"1.234,50"_s, u"19"_s }));
    QCOMPARE(rowTexts(lines, 1),
        QStringList({ u"2"_s, u"2"_s, u"Probepackung"_s, u"Werbung"_s, u"0,00"_s, u"19"_s }));
    QCOMPARE(sum(dialog, "lblNetto"), QStringLiteral("1.234,50"));
    // The only line at 7 % is gone, so its label falls back to 0,00 instead of keeping the old
    // sum. Gross becomes 1.234,50 + 234,56 = 1.469,06.
    QCOMPARE(sum(dialog, "lblMwst7"), QStringLiteral("0,00"));
    QCOMPARE(sum(dialog, "lblMwst19"), QStringLiteral("234,56"));
    QCOMPARE(sum(dialog, "lblBrutto"), QStringLiteral("1.469,06"));
    // The line that moved up is current, so pressing again removes it.
    QCOMPARE(lines->currentIndex().row(), 0);
    // Two presses remove the remaining two lines without selecting anything in between, which
    // works because a neighbour becomes current after each removal.
    child<QPushButton>(dialog, QStringLiteral("cmdLöschenAusBestellung"))->click();
    child<QPushButton>(dialog, QStringLiteral("cmdLöschenAusBestellung"))->click();
    QCOMPARE(lines->model()->rowCount(), 0);
    QCOMPARE(sum(dialog, "lblBrutto"), QStringLiteral("0,00"));
    // Adding and removing asked nothing and complained about nothing during the whole test.
    QCOMPARE(boxTexts(), QStringList());
    // Nothing of it reached the database.
    QCOMPARE(orderRows(setting), QStringList());
}

void tst_frmNeueBestellung::otherTaxRateGetsItsOwnCell()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    {
        Connection cn(setting);
        // The rate of 16 % is neither of the two with a fixed label, so the order needs the
        // additional cell. At a net price of 100 the tax is 16,00 and the gross sum 116,00.
        addArticles(cn,
            { { QStringLiteral("X-1"), QStringLiteral("Altbestand"), QStringLiteral("Sonstiges"),
                euro(100), qint16(16) } });
    }
    OpenDialog open(setting, 0, QString());
    QVERIFY(open.exposed());
    addLine(&open.dialog, 0, QStringLiteral("1"));
    auto *other = child<QLabel>(&open.dialog, QStringLiteral("lblMwstAndere"));
    QVERIFY(other->isVisibleTo(&open.dialog));
    // The title names the rate, since this cell is not tied to one rate as the other two are.
    QCOMPARE(child<QLabel>(&open.dialog, QStringLiteral("lblMwstAndereTitel"))->text(),
        QStringLiteral("Mwst. 16 %"));
    QCOMPARE(other->text(), QStringLiteral("16,00"));
    QCOMPARE(sum(&open.dialog, "lblBrutto"), QStringLiteral("116,00"));
    // The cells share the strip without overlapping.
    const QRect netto = child<QLabel>(&open.dialog, QStringLiteral("lblNetto"))->geometry();
    const QRect brutto = child<QLabel>(&open.dialog, QStringLiteral("lblBrutto"))->geometry();
    QVERIFY(!other->geometry().intersects(netto));
    QVERIFY(!other->geometry().intersects(brutto));
    // With one more cell in the strip, the last one still has to end within the width of the order
    // list.
    QVERIFY(brutto.right() <= orderLines(&open.dialog)->geometry().right());
}

void tst_frmNeueBestellung::quantityChecked_data()
{
    QTest::addColumn<QString>("quantity");
    // One column describes both outcomes: a text is the expected quantity cell, and an empty one
    // means that the line must not be added.
    QTest::addColumn<QString>("shown"); // empty: refused with a box

    QTest::newRow("one") << QStringLiteral("1") << QStringLiteral("1");
    QTest::newRow("blanks around") << QStringLiteral(" 12 ") << QStringLiteral("12");
    QTest::newRow("largest") << QStringLiteral("32767") << QStringLiteral("32.767");
    // In German notation the point separates thousands, so 1.000 is one thousand. Reading it as a
    // decimal point would give a quantity of one.
    QTest::newRow("grouped") << QStringLiteral("1.000") << QStringLiteral("1.000");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("zero") << QStringLiteral("0") << QString();
    QTest::newRow("negative") << QStringLiteral("-2") << QString();
    // 32767 is the largest value of a signed 16-bit number; one more has to be refused and not
    // wrap around to a negative quantity.
    QTest::newRow("too large") << QStringLiteral("32768") << QString();
    // A fraction is refused as a whole and is not cut down to 2.
    QTest::newRow("fraction") << QStringLiteral("2,5") << QString();
    QTest::newRow("text") << QStringLiteral("zwei") << QString();
}

void tst_frmNeueBestellung::quantityChecked()
{
    QFETCH(QString, quantity);
    QFETCH(QString, shown);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    fillShop(setting);
    OpenDialog open(setting, 1, QString());
    QVERIFY(open.exposed());
    addLine(&open.dialog, 0, quantity);
    QTreeView *lines = orderLines(&open.dialog);
    // Read once into a variable, because reading empties the record and both branches need the
    // result.
    const QStringList boxes = boxTexts();
    if (shown.isEmpty()) {
        QCOMPARE(lines->model()->rowCount(), 0);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(QStringLiteral("ganze Zahl von 1 bis 32767")),
            qPrintable(boxes.first()));
        // After the refusal the cursor is back in the quantity box, so the user can correct the
        // value at once.
        QCOMPARE(
            QApplication::focusWidget(), child<QLineEdit>(&open.dialog, QStringLiteral("Text2")));
    } else {
        QCOMPARE(boxes, QStringList());
        QCOMPARE(lines->model()->rowCount(), 1);
        // Column 1 holds the quantity. It is shown with its group separator, whichever way it was
        // typed.
        QCOMPARE(cell(lines, 0, 1), shown);
    }
}

void tst_frmNeueBestellung::nothingSelected()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    fillShop(setting);
    OpenDialog open(setting, 1, QString());
    QVERIFY(open.exposed());
    child<QPushButton>(&open.dialog, QStringLiteral("cmdZurBestellung"))->click();
    QCOMPARE(orderLines(&open.dialog)->model()->rowCount(), 0);
    // Both presses come before the boxes are read, so the record holds them in order: first the
    // hint about the article list, then the one about the order.
    child<QPushButton>(&open.dialog, QStringLiteral("cmdLöschenAusBestellung"))->click();
    const QStringList boxes = boxTexts();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.at(0).contains(QStringLiteral("„Vorhandene Artikel“")));
    QVERIFY(boxes.at(1).contains(QStringLiteral("„Aktuelle Bestellung“")));
}

void tst_frmNeueBestellung::enterAndDoubleClickAdd()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    fillShop(setting);
    OpenDialog open(setting, 1, QString());
    QVERIFY(open.exposed());
    QTreeView *view = articles(&open.dialog);
    // The quantity is typed once and applies to all three lines below, since adding a line does
    // not reset the box.
    child<QLineEdit>(&open.dialog, QStringLiteral("Text2"))->setText(QStringLiteral("4"));
    view->setFocus();
    selectArticle(&open.dialog, 1);
    // Return and the Enter key of the number pad are two different key codes, and each has to add
    // a line.
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Enter);
    // Enter in the list adds; it does not press the default button.
    QVERIFY(open.dialog.isVisible());
    // Given in coordinates of the viewport, and therefore the mouse events go to the viewport and
    // not to the list itself.
    const QRect third = view->visualRect(view->model()->index(2, 1));
    // As the window system sends it: a click, then the second press as a double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, third.center());
    QTreeView *lines = orderLines(&open.dialog);
    // Two lines come from the keys and one from the double click. A fourth would mean that the
    // single click before it had added a line as well.
    QCOMPARE(lines->model()->rowCount(), 3);
    // mid(1, 2) picks quantity and name. The first two lines are the same article, so adding it
    // again makes a new line and does not raise the quantity of the first.
    QCOMPARE(rowTexts(lines, 0).mid(1, 2), QStringList({ u"4"_s, u"Wasserkocher"_s }));
    QCOMPARE(rowTexts(lines, 1).mid(1, 2), QStringList({ u"4"_s, u"Wasserkocher"_s }));
    QCOMPARE(rowTexts(lines, 2).mid(1, 2), QStringList({ u"4"_s, u"Probepackung"_s }));
    QVERIFY(open.dialog.isVisible());
    QCOMPARE(orderRows(setting), QStringList());
}

void tst_frmNeueBestellung::typeAhead()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    {
        Connection cn(setting);
        // The numbers are deliberately unsorted, and two pairs share their first letter, so a
        // search has to go by the text typed and cannot arrive at the right row by position.
        addArticles(cn,
            { { QStringLiteral("B-100"), QStringLiteral("Eins"), QString(), euro(1), qint16(7) },
                { QStringLiteral("A-200"), QStringLiteral("Zwei"), QString(), euro(1), qint16(7) },
                { QStringLiteral("B-300"), QStringLiteral("Drei"), QString(), euro(1), qint16(7) },
                { QStringLiteral("A-210"), QStringLiteral("Vier"), QString(), euro(1),
                    qint16(7) } });
    }
    OpenDialog open(setting, 1, QString());
    QVERIFY(open.exposed());
    QTreeView *view = articles(&open.dialog);
    view->setFocus();
    // The letters are typed in lower case and quickly one after another, so they form one search
    // text. A-200 fits as far as a-2; only the last digit leads to A-210 in row 3.
    QTest::keyClicks(view, QStringLiteral("a-21"));
    QCOMPARE(view->currentIndex().row(), 3);
    // The row has to be selected and not merely current, so that the user sees which article was
    // found.
    QVERIFY(view->selectionModel()->isRowSelected(3, QModelIndex()));
    // A new search after a pause; the number column counts even from another column.
    view->setCurrentIndex(view->model()->index(0, 2));
    // Waiting a little longer than the interval ends the previous search. Without the pause the
    // new letters would be appended to a-21 and match nothing.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(view, QStringLiteral("B-3"));
    QCOMPARE(view->currentIndex().row(), 2);
}

void tst_frmNeueBestellung::okStoresOrder_data()
{
    TestSupport::addEngineRows();
}

void tst_frmNeueBestellung::okStoresOrder()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    {
        Connection cn(setting);
        // An order of the other customer with number 4 already exists. It makes 5 the proposed
        // number, and it serves to show that storing leaves earlier rows alone.
        addOrderLines(cn, { { shop.customers.at(1), shop.articles.at(2), 4 } });
    }
    const QStringList before = orderRows(setting);

    OpenDialog open(setting, shop.customers.at(0), QStringLiteral("Abel, Vera"));
    QVERIFY(open.exposed());
    QWidget *dialog = &open.dialog;
    QCOMPARE(
        child<QLineEdit>(dialog, QStringLiteral("txtBestellungsNr"))->text(), QStringLiteral("5"));
    // Replaces the proposed 5 by a free number that does not follow directly, so the number stored
    // has to be the one in the box.
    child<QLineEdit>(dialog, QStringLiteral("txtBestellungsNr"))->setText(QStringLiteral("12"));
    child<QLineEdit>(dialog, QStringLiteral("txtBestelldatum"))
        ->setText(QStringLiteral("9.4.2008"));
    // The second article is added before the first, so that the order of the stored rows can be
    // told from the order of the articles.
    addLine(dialog, 1, QStringLiteral("2"));
    addLine(dialog, 0, QStringLiteral("1.000"));
    child<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();
    QCOMPARE(boxTexts(), QStringList());
    QVERIFY(!open.dialog.isVisible());
    // OK ends the use as completed; the main window and later uses rely on this being told apart
    // from a cancelled one.
    QVERIFY(!open.dialog.wasCancelled());

    const QStringList after = orderRows(setting);
    // The rows that were there before come first and are unchanged, including the key.
    QCOMPARE(after.mid(0, before.size()), before);
    // Key, customer, article, number, date, quantity.
    QStringList added;
    // Cuts off the first field, the key given by the database, and keeps the rest from the
    // customer on.
    for (const QString &row : after.mid(before.size()))
        added << row.section(u'|', 1);
    // The date typed as 9.4.2008 is stored as a date and reads back as 09.04.2008, and 1.000 is
    // stored as 1000. Both lines carry the same customer, number and date.
    QCOMPARE(added,
        QStringList({
            QStringLiteral("%1|%2|12|09.04.2008|2")
                .arg(shop.customers.at(0))
                .arg(shop.articles.at(1)),
            QStringLiteral("%1|%2|12|09.04.2008|1000")
                .arg(shop.customers.at(0))
                .arg(shop.articles.at(0)),
        }));
}

void tst_frmNeueBestellung::refusedOrderStaysOpen_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("customer"); // 0: none; -1: a key that is not in Kunden; else the n-th
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("message");
    // Only a number that is already taken is replaced in the box. In the other cases the user's
    // text stays as typed, even when it is not a number.
    QTest::addColumn<QString>("numberAfter"); // the box's text after the refusal
    QTest::addColumn<QString>("focus");

    for (Engine engine : TestSupport::engines()) {
        // Numbers 4 and 7 are stored before the dialog opens. The number offered is one above the
        // highest, 8, and not the gap at 5.
        TestSupport::newRow(engine, "number taken")
            << 1 << QStringLiteral("4") << QStringLiteral("01.03.2024")
            << QStringLiteral(
                   "Die Bestellungs-Nr. 4 ist schon vergeben. Die nächste freie Nummer ist 8;")
            << QStringLiteral("8") << QStringLiteral("txtBestellungsNr");
        // The focus column is empty because no box in the dialog can mend a missing customer; the
        // test then leaves the focus unchecked.
        TestSupport::newRow(engine, "no customer")
            << 0 << QStringLiteral("9") << QStringLiteral("01.03.2024")
            << QStringLiteral("kein Kunde ausgewählt") << QStringLiteral("9") << QString();
        TestSupport::newRow(engine, "customer gone")
            << -1 << QStringLiteral("9") << QStringLiteral("01.03.2024")
            << QStringLiteral("gibt es in der Datenbank nicht mehr") << QStringLiteral("9")
            << QString();
        // The text has the form of a date, but February has no 31st day. It has to be refused and
        // not moved to a day in March.
        TestSupport::newRow(engine, "no real date")
            << 1 << QStringLiteral("9") << QStringLiteral("31.02.2024")
            << QStringLiteral("„31.02.2024“ ist kein gültiges Bestelldatum") << QStringLiteral("9")
            << QStringLiteral("txtBestelldatum");
        TestSupport::newRow(engine, "empty date")
            << 1 << QStringLiteral("9") << QString()
            << QStringLiteral("Bitte geben Sie ein Bestelldatum ein") << QStringLiteral("9")
            << QStringLiteral("txtBestelldatum");
        TestSupport::newRow(engine, "number not whole")
            << 1 << QStringLiteral("9,5") << QStringLiteral("01.03.2024")
            << QStringLiteral("„9,5“ ist keine ganze Zahl von 1 bis 32767") << QStringLiteral("9,5")
            << QStringLiteral("txtBestellungsNr");
        TestSupport::newRow(engine, "number beyond 16 bits")
            << 1 << QStringLiteral("32768") << QStringLiteral("01.03.2024")
            << QStringLiteral("„32768“ ist keine ganze Zahl von 1 bis 32767")
            << QStringLiteral("32768") << QStringLiteral("txtBestellungsNr");
        TestSupport::newRow(engine, "number zero")
            << 1 << QStringLiteral("0") << QStringLiteral("01.03.2024")
            << QStringLiteral("„0“ ist keine ganze Zahl von 1 bis 32767") << QStringLiteral("0")
            << QStringLiteral("txtBestellungsNr");
    }
}

void tst_frmNeueBestellung::refusedOrderStaysOpen()
{
    QFETCH(Engine, engine);
    QFETCH(int, customer);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QFETCH(QString, message);
    QFETCH(QString, numberAfter);
    QFETCH(QString, focus);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    {
        Connection cn(setting);
        // Two orders of the second customer occupy the numbers 4 and 7.
        addOrderLines(cn,
            { { shop.customers.at(1), shop.articles.at(0), 4 },
                { shop.customers.at(1), shop.articles.at(1), 7 } });
    }
    const QStringList before = orderRows(setting);
    // The data row gives a position and not a key: 1 becomes the first customer's key, 0 stays 0
    // for nobody, and -1 becomes a key 100 above the last one, which is not in the table.
    const qint32 idKunde = customer == 0 ? 0
        : customer < 0                   ? shop.customers.last() + 100
                                         : shop.customers.at(customer - 1);

    OpenDialog open(setting, idKunde, QStringLiteral("Kunde"));
    QVERIFY(open.exposed());
    QWidget *dialog = &open.dialog;
    child<QLineEdit>(dialog, QStringLiteral("txtBestellungsNr"))->setText(number);
    child<QLineEdit>(dialog, QStringLiteral("txtBestelldatum"))->setText(date);
    // Number and date are typed before the lines are added, so adding lines must not touch them
    // either.
    addLine(dialog, 0, QStringLiteral("2"));
    addLine(dialog, 1, QStringLiteral("1"));
    child<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();

    const QStringList boxes = boxTexts();
    // Exactly one box: the checks stop at the first complaint and do not show one after another.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(message), qPrintable(boxes.first()));
    QVERIFY(open.dialog.isVisible());
    // No line may remain of a refused order, not even the ones before the point at which it was
    // refused.
    QCOMPARE(orderRows(setting), before);
    // The order is kept, so the user can mend the input and press OK again.
    QCOMPARE(orderLines(dialog)->model()->rowCount(), 2);
    QCOMPARE(child<QLineEdit>(dialog, QStringLiteral("txtBestellungsNr"))->text(), numberAfter);
    if (!focus.isEmpty())
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog, focus));

    // Only where a customer exists can the user mend the order. The number 8 is free in all these
    // cases, and the two kept lines give two more rows.
    if (customer > 0) {
        child<QLineEdit>(dialog, QStringLiteral("txtBestellungsNr"))->setText(QStringLiteral("8"));
        child<QLineEdit>(dialog, QStringLiteral("txtBestelldatum"))
            ->setText(QStringLiteral("01.03.2024"));
        child<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();
        QCOMPARE(boxTexts(), QStringList());
        QVERIFY(!open.dialog.isVisible());
        QCOMPARE(orderRows(setting).size(), before.size() + 2);
    }
}

void tst_frmNeueBestellung::okWithoutLines()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    OpenDialog open(setting, 0, QString());
    QVERIFY(open.exposed());
    // Not even the empty number is checked: there is nothing to store.
    child<QLineEdit>(&open.dialog, QStringLiteral("txtBestellungsNr"))->clear();
    // The customer key is 0 as well, which would be refused if there were lines. An empty order
    // ends like a completed one and writes nothing.
    child<QPushButton>(&open.dialog, QStringLiteral("cmdOK"))->click();
    QVERIFY(!open.dialog.isVisible());
    QVERIFY(!open.dialog.wasCancelled());
    QCOMPARE(orderRows(setting), QStringList());
}

void tst_frmNeueBestellung::cancelWritesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("afterOk"); // the use before ended with OK
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("answer"); // to the question whether to discard them
    for (Engine engine : TestSupport::engines()) {
        for (const char *how : { "Abbrechen", "Esc", "close box" }) {
            // Starts a data row and fills its first column after the engine, the way of closing.
            // It returns the row itself, so that the calls below can append the remaining three
            // columns.
            const auto row = [&](const char *what) -> QTestData & {
                // The name is kept in a variable, so the characters behind constData() exist for
                // the whole call.
                const QByteArray name = QByteArray(how) + ", " + what;
                return TestSupport::newRow(engine, name.constData()) << QString::fromLatin1(how);
            };
            // NoButton stands for no question at all, since there is nothing to discard.
            row("no lines") << false << 0 << int(QMessageBox::NoButton);
            row("one line discarded") << false << 1 << int(QMessageBox::Yes);
            // The use before ended with OK and left the dialog as not cancelled. That state must
            // not carry over and make a cancelled order look completed.
            row("one line discarded after OK") << true << 1 << int(QMessageBox::Yes);
            row("two lines kept") << false << 2 << int(QMessageBox::No);
        }
    }
}

void tst_frmNeueBestellung::cancelWritesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(QString, how);
    QFETCH(bool, afterOk);
    QFETCH(int, lines);
    QFETCH(int, answer);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmNeueBestellung dialog(setting);
    // Completes one use without lines first, so the same object enters the second use with the
    // result of an OK.
    if (afterOk) {
        dialog.prepare(shop.customers.at(0), QString());
        dialog.show();
        child<QPushButton>(&dialog, QStringLiteral("cmdOK"))->click();
        QVERIFY(!dialog.wasCancelled());
    }

    // The starting values are the opposite of what is expected or cannot occur, such as -1 lines,
    // so a timer that did nothing is noticed.
    bool result = true;
    bool stayedOpen = false;
    qsizetype linesLeft = -1;
    QList<MessageBox::Record> asked;
    // Queued before the blocking call and carried out by the event loop that the dialog runs while
    // it is open. A check that fails in here leaves only this function and not the test.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(dialog.isVisible());
        for (int line = 0; line < lines; ++line)
            addLine(&dialog, 0, QStringLiteral("1"));
        // The answer is stored before closing, because the question is asked and answered within
        // the call that closes the dialog.
        if (answer != QMessageBox::NoButton)
            MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        if (how == QLatin1String("Abbrechen"))
            child<QPushButton>(&dialog, QStringLiteral("cmdCancel"))->click();
        else if (how == QLatin1String("Esc"))
            QTest::keyClick(
                child<QLineEdit>(&dialog, QStringLiteral("txtBestellungsNr")), Qt::Key_Escape);
        else
            dialog.close();
        // The record is taken here, while the first attempt is the only one that can have asked,
        // so that a second question does not mix with it.
        asked = MessageBox::takeShown();
        stayedOpen = dialog.isVisible();
        linesLeft = orderLines(&dialog)->model()->rowCount();
        // After a No the window is still open and the blocking call would not return. A second
        // attempt, answered with Yes, ends it.
        if (stayedOpen) {
            MessageBox::setNextAnswer(QMessageBox::Yes);
            dialog.reject();
        }
    });
    // Also ends when the timer did not close it, so a fault fails instead of hanging.
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(QDialog::Accepted); });
    // Blocks until the timer above has closed the dialog. The customer is valid, so the false
    // result comes from cancelling alone.
    result = dialog.NeueBestellung(shop.customers.at(0), QStringLiteral("Abel"));
    QVERIFY(!result);
    QVERIFY(dialog.wasCancelled());
    QCOMPARE(orderRows(setting), QStringList());
    QCOMPARE(MessageBox::takeShown().size(), stayedOpen ? 1 : 0); // asked again, and discarded
    if (answer == QMessageBox::NoButton) {
        // Cancelling an order without lines must not ask anything, whichever of the three ways is
        // used.
        QCOMPARE(asked.size(), 0);
    } else {
        QCOMPARE(asked.size(), 1);
        // One line uses the singular, and more lines use the plural with their number.
        QCOMPARE(asked.at(0).text,
            lines == 1 ? QStringLiteral("Die Bestellung hat 1 Position. Verwerfen?")
                       : QStringLiteral("Die Bestellung hat %1 Positionen. Verwerfen?").arg(lines));
        QCOMPARE(asked.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
        // No is the default, so pressing Return by accident keeps the order.
        QCOMPARE(asked.at(0).defaultButton, QMessageBox::No);
    }
    // "No" keeps the window and every line in it.
    QCOMPARE(stayedOpen, answer == QMessageBox::No);
    if (stayedOpen)
        QCOMPARE(linesLeft, lines);
}

void tst_frmNeueBestellung::modalPath_data()
{
    TestSupport::addEngineRows();
}

void tst_frmNeueBestellung::modalPath()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmNeueBestellung dialog(setting);
    const qint32 idKunde = shop.customers.at(1);
    const QString display = QStringLiteral("Özdemir, Vera");
    // Both flags are set inside the timer and checked after the dialog has closed, where a failed
    // check ends the test itself.
    bool wasModal = false;
    bool connectionsClosed = false;
    // Runs once the dialog has entered its own event loop, so it sees the window in its modal
    // state.
    QTimer::singleShot(0, &dialog, [&] {
        wasModal = QApplication::activeModalWidget() == &dialog;
        // Both steps closed their connections before the window was shown.
        connectionsClosed = QSqlDatabase::connectionNames().isEmpty();
        addLine(&dialog, 2, QStringLiteral("5"));
        // Return in a text box presses the default button, which is OK, so the order is stored
        // without a click.
        QTest::keyClick(
            child<QLineEdit>(&dialog, QStringLiteral("txtBestelldatum")), Qt::Key_Return);
    });
    // Ends the dialog if the key press did not, so that a fault fails instead of hanging. The
    // dialog is the context of the timer, so a timer still waiting when the test ends goes away
    // with it.
    QTimer::singleShot(5000, &dialog, [&] { dialog.reject(); });
    QVERIFY(dialog.NeueBestellung(idKunde, display));
    QVERIFY(wasModal);
    QVERIFY(connectionsClosed);
    // Storing opens a connection too, and it has to be closed again when the call returns.
    QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    QCOMPARE(idKunde, shop.customers.at(1));
    QCOMPARE(display, QStringLiteral("Özdemir, Vera"));
    const QStringList rows = orderRows(setting);
    QCOMPARE(rows.size(), 1);
    // Fields 1 to 3 are customer, article and number; the first order in an empty table gets
    // number 1. Field 0, the key, is left out.
    QCOMPARE(rows.first().section(u'|', 1, 3),
        QStringLiteral("%1|%2|1").arg(idKunde).arg(shop.articles.at(2)));
    // Field 5 is the quantity. The date in field 4 is passed over, since it is the day of the run.
    QCOMPARE(rows.first().section(u'|', 5), QStringLiteral("5"));

    // The next use starts with fresh controls.
    dialog.prepare(idKunde, display);
    // Preparing the same object again clears the stored line and proposes 2, because number 1 is
    // now in the table.
    QCOMPARE(orderLines(&dialog)->model()->rowCount(), 0);
    QCOMPARE(
        child<QLineEdit>(&dialog, QStringLiteral("txtBestellungsNr"))->text(), QStringLiteral("2"));
    // The controls are replaced and not added a second time. With two lists of the same name a
    // lookup could return the old one.
    QCOMPARE(dialog.findChildren<QTreeView *>(QStringLiteral("lvwArtikel")).size(), 1);
}

void tst_frmNeueBestellung::failingDatabaseShowsNoWindow()
{
    // Points to a socket path that does not exist, so connecting fails without a server being
    // involved.
    ConnectionSetting unreachable;
    unreachable.host = QStringLiteral("/nonexistent/kundora-socket");
    unreachable.port = 1;
    frmNeueBestellung dialog(unreachable);
    // The failure is reported to the caller as an error of the data access kind and not in a box
    // of the dialog. It has to come before the window is shown, since no timer is there to close
    // one.
    KUNDORA_EXPECT_ERROR(
        dialog.NeueBestellung(1, QStringLiteral("Abel")), KundoraError::DataAccess);
    QVERIFY(!dialog.isVisible());
    // The lists are created only once the database could be read, so nothing half filled remains
    // in the dialog.
    QVERIFY(!dialog.findChild<QTreeView *>(QStringLiteral("lvwArtikel")));
}

void tst_frmNeueBestellung::failingStoreKeepsTheOrder()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    const Shop shop = fillShop(setting);
    OpenDialog open(setting, shop.customers.at(0), QString());
    QVERIFY(open.exposed());
    addLine(&open.dialog, 0, QStringLiteral("2"));
    // The database goes away while the order is entered.
    const QString file = setting.sqlitePath();
    const QString away = file + QStringLiteral(".weg");
    QVERIFY(QFile::rename(file, away));
    child<QPushButton>(&open.dialog, QStringLiteral("cmdOK"))->click();
    const QStringList boxes = boxTexts();
    QCOMPARE(boxes.size(), 1);
    // The message says that the database is gone. The store must not create an empty file in its
    // place, as the second rename and the row stored afterwards depend on the old one.
    QVERIFY2(boxes.first().contains(QStringLiteral("nicht mehr da")), qPrintable(boxes.first()));
    QVERIFY(open.dialog.isVisible());
    QCOMPARE(orderLines(&open.dialog)->model()->rowCount(), 1);
    // Back again, the same order is stored.
    QVERIFY(QFile::rename(away, file));
    child<QPushButton>(&open.dialog, QStringLiteral("cmdOK"))->click();
    QVERIFY(!open.dialog.isVisible());
    QCOMPARE(orderRows(setting).size(), 1);
}

void tst_frmNeueBestellung::mainWindowCommand_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("filter"); // typed into the list after selecting Özdemir
    // Zero and -1 mean different things: with 0 the dialog opens and is confirmed empty, with -1
    // it must not open at all.
    QTest::addColumn<int>("lines"); // entered before "OK"; -1: the dialog must not open
    QTest::addColumn<QString>("status");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "one line")
            << QString() << 1 << u"Bestellung %1 für Özdemir, Vera gespeichert."_s;
        TestSupport::newRow(engine, "no lines")
            << QString() << 0
            << u"Die Bestellung hatte keine Positionen; es wurde nichts gespeichert."_s;
        TestSupport::newRow(engine, "filter still shows it")
            << u"Özd"_s << 0
            << u"Die Bestellung hatte keine Positionen; es wurde nichts gespeichert."_s;
        // The filter leaves only Abel in the list, so the customer selected before is no longer
        // visible. The command must not act on a selection the user cannot see.
        TestSupport::newRow(engine, "filter hides it") << u"Abel"_s << -1 << QString();
    }
}

void tst_frmNeueBestellung::mainWindowCommand()
{
    QFETCH(Engine, engine);
    QFETCH(QString, filter);
    QFETCH(int, lines);
    QFETCH(QString, status);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const Shop shop = fillShop(setting);
    frmMain main(setting);
    main.show();
    auto *list = main.findChild<QTableView *>(QStringLiteral("lvwKunden"));
    // The list may be filled after show() has returned, so the test repeats the comparison until
    // both customers are there or the time is up.
    QTRY_COMPARE(list->model()->rowCount(), 2);
    const QModelIndex oezdemir = list->model()->index(1, 0);
    // Confirms that the second row really is Özdemir before the test relies on it, since the
    // checks in the dialog compare with this customer's key.
    QCOMPARE(oezdemir.data(CustomerListModel::IdRole).toInt(), shop.customers.at(1));
    list->selectionModel()->setCurrentIndex(
        oezdemir, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!filter.isEmpty()) {
        // Typed after the selection was made, which is the order that can hide a selected
        // customer. One row remains in either case, Özdemir or Abel.
        main.findChild<QLineEdit *>(QStringLiteral("txtFilter"))->setText(filter);
        QTRY_COMPARE(list->model()->rowCount(), 1);
    }
    QAction *entry = main.findChild<QAction *>(QStringLiteral("mnuNeueBestellung"));
    QVERIFY(entry);

    QList<QPointer<QWidget>> opened;
    QString proposed;
    // Queued before the command is triggered, because the command returns only when the dialog has
    // closed.
    QTimer::singleShot(0, &main, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Remembered before the checks, so that a check failing in here still leaves the dialog
        // counted as opened.
        opened << modal;
        QCOMPARE(modal->objectName(), QStringLiteral("frmNeueBestellung"));
        QCOMPARE(child<QLabel>(modal, QStringLiteral("lblBestellungFür"))->text(),
            QStringLiteral("Özdemir, Vera"));
        QCOMPARE(qobject_cast<frmNeueBestellung *>(modal)->customerId(), shop.customers.at(1));
        for (int line = 0; line < lines; ++line)
            addLine(modal, 0, QStringLiteral("3"));
        // Read before OK is pressed, since the status text names the number under which the order
        // is stored.
        proposed = child<QLineEdit>(modal, QStringLiteral("txtBestellungsNr"))->text();
        child<QPushButton>(modal, QStringLiteral("cmdOK"))->click();
    });
    // Also ends when the timer found no dialog, so a fault fails instead of hanging.
    QTimer::singleShot(5000, &main, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->done(QDialog::Rejected);
    });
    // Shortened to 300 milliseconds, so the test can also wait for the notice to give way to the
    // database name.
    main.statusPanels()->setNoticeDuration(300);
    // Taken before the command, as the text that has to return once the notice is over.
    const QString database = main.statusPanels()->textPanel()->text();
    entry->trigger();

    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    const QString panel = main.statusPanels()->textPanel()->text();
    if (lines < 0) {
        // Said at once, before any line could be typed.
        QCOMPARE(opened.size(), 0);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).text,
            u"Bitte wählen Sie zuerst in der Kundenliste den Kunden aus, für den die Bestellung ist."_s);
        // The panel still names the database.
        QCOMPARE(panel, main.connectionSetting().description());
        QCOMPARE(orderRows(setting), QStringList());
        // The remaining checks need an opened dialog, so the case without one ends here.
        return;
    }
    QCOMPARE(opened.size(), 1);
    QCOMPARE(boxes.size(), 0);
    // The number is filled in only where the text has a place for it. Calling arg() on a text
    // without a placeholder would make Qt print a warning.
    QCOMPARE(panel, status.contains(u"%1"_s) ? status.arg(proposed) : status);
    // A while later the panel names the database again.
    QTRY_COMPARE(main.statusPanels()->textPanel()->text(), database);
    // One row for one line; an order confirmed without lines leaves the table empty.
    QCOMPARE(orderRows(setting).size(), lines);
    // One dialog object for the program run, owned by the main window.
    QCOMPARE(opened.at(0)->parent(), &main);
}

void tst_frmNeueBestellung::screenshot()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    const Shop shop = fillShop(setting);
    OpenDialog open(setting, shop.customers.at(1), QStringLiteral("Özdemir, Vera"));
    QVERIFY(open.exposed());
    addLine(&open.dialog, 0, QStringLiteral("3"));
    addLine(&open.dialog, 1, QStringLiteral("1"));
    addLine(&open.dialog, 2, QStringLiteral("2"));
    // Gives the article list a selected row in the picture, in addition to the last line of the
    // order, which is current after adding.
    selectArticle(&open.dialog, 1);
    QCOMPARE(orderLines(&open.dialog)->model()->rowCount(), 3);
    const QImage image = open.dialog.grab().toImage();
    // Each line shows text, and the row below the last one is empty: a view that lost its rows
    // or draws none would show blank rows.
    QTreeView *lines = orderLines(&open.dialog);
    // The offset of the viewport within the dialog; visualRect() counts from the viewport, while
    // the picture covers the whole dialog.
    const QPoint viewport = lines->viewport()->mapTo(&open.dialog, QPoint(0, 0));
    // Counts the different colours in one row of the picture. An empty row has a single colour,
    // its background, while drawn text brings in its own colour and the shades at the edges of the
    // letters.
    const auto colours = [&image, viewport](QRect row) {
        const qreal ratio = image.devicePixelRatio();
        // On a screen with a scale factor the picture has more pixels than the dialog has units.
        // At a ratio of 2 a row 20 units high covers 40 pixel rows, so position and size are
        // multiplied and rounded outwards.
        const QRect area = QRectF(
            QPointF(row.translated(viewport).topLeft()) * ratio, QSizeF(row.size()) * ratio)
                               .toAlignedRect();
        QSet<QRgb> seen;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                seen.insert(image.pixel(x, y));
        }
        return seen.size();
    };
    QRect row;
    for (int line = 0; line < 3; ++line) {
        // Column 2 is the name, which is filled for all three articles. The variable lives outside
        // the loop because the last rectangle is needed afterwards.
        row = lines->visualRect(lines->model()->index(line, 2));
        QVERIFY2(colours(row) > 2, qPrintable(QString::number(line)));
    }
    // The row still holds the third line, so moving it down by its own height gives the place
    // right below the last line.
    QCOMPARE(colours(row.translated(0, row.height())), 1);
    // The picture is written only when this variable names a folder; an ordinary run leaves no
    // file behind.
    const QString folder = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QVERIFY(image.save(folder + QStringLiteral("/frmNeueBestellung.png")));
}

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(tst_frmNeueBestellung)
#include "tst_frmneuebestellung.moc"
