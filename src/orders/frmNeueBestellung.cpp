/*
 * Runs the modal entry of one customer's order, from an empty window to the stored order.
 * NeueBestellung() calls prepare(), which fetches an order number, builds the controls and loads
 * the articles, then waits in exec() and drops the controls. Chosen articles go through
 * addArticle() into m_lines, whose linesChanged signal makes updateSums() redo the sums strip. OK
 * hands the two text fields and the draft from m_lines to OrderEntry::store() and closes the
 * window only when the result is accepted. Closing goes through done(), which saves the size and
 * sets Abgebrochen.
 */
#include "orders/frmNeueBestellung.h"

#include "data/Connection.h"
#include "data/DatabaseTask.h"
#include "data/OrderBook.h"
#include "orders/ArticleListModel.h"
#include "orders/OrderEntry.h"
#include "orders/OrderLinesModel.h"
#include "ui/DatabaseNotice.h"
#include "ui/DialogPlacement.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/SharedColumnWidths.h"
#include "ui/Twips.h"

#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QShowEvent>
#include <QStyle>
#include <QTreeView>

#include <functional>

namespace {

// These sizes are in twips and describe the window at its first size; growth() measures against
// ClientWidth and ClientHeight.
constexpr double ClientWidth = 5610;
// The sums strip below the order list makes the window taller than the layout's 6270 twips.
constexpr double SumsTop = 6315;
constexpr double SumsCaptionHeight = 225;
constexpr double SumsValueTop = SumsTop + SumsCaptionHeight;
constexpr double SumsValueHeight = 255;
// 6315 + 225 = 6540 for the top of the values, and 6540 + 255 + 105 = 6900 for the whole height.
constexpr double ClientHeight = SumsValueTop + SumsValueHeight + 105;
constexpr double SumsLeft = 120;
constexpr double SumsWidth = 5295;
// The key under which done() saves the size and buildWindow() reads it; under another key the
// saved size would no longer be found.
const QString SizeSetting = QStringLiteral("Bestellung/Fenstergröße");

// A report-style list: rows under column headers, whole rows selected, nothing to expand.
// Enter and double-click choose a row; typing jumps to the row whose first column begins
// with the typed text.
class ReportView : public QTreeView
{
public:
    explicit ReportView(QWidget *parent)
        : QTreeView(parent)
    {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true); // 32,767 rows lay out without measuring each
        setAllColumnsShowFocus(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTextElideMode(Qt::ElideRight);
        header()->setStretchLastSection(false);
        header()->setSectionsMovable(false);
    }

    // Set for the article list only. In the order list it stays empty, so Enter goes on to the
    // base class and from there to the dialog.
    std::function<void(int row)> onChoose;

    void keyboardSearch(const QString &search) override
    {
        // The search runs in the current column: make it the first one, the article number.
        const QModelIndex current = currentIndex();
        // NoUpdate moves only the current cell and leaves the selected row as it is. With no
        // current cell the base class picks the start itself.
        if (current.isValid() && current.column() != 0)
            selectionModel()->setCurrentIndex(
                current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
        QTreeView::keyboardSearch(search);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Enter chooses the row here; passed on, it would press the dialog's default button.
        if (onChoose && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            // Enter is used up even when no row is current, so an empty article list does not
            // press "OK" either.
            event->accept();
            if (currentIndex().isValid())
                onChoose(currentIndex().row());
            return;
        }
        QTreeView::keyPressEvent(event);
    }
};

// Hands the widget back in its own type, so that making, naming and placing fit in one expression.
// The name is read as UTF-8 because some object names contain umlauts.
template <typename Widget> Widget *place(Widget *widget, const char *name, QRect geometry)
{
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *label = place(new QLabel(text, parent), name, geometry);
    // Qt would otherwise guess the format, and a customer's display text that looks like markup
    // would be rendered instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit *makeText(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    return place(new QLineEdit(text, parent), name, geometry);
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    return place(new QPushButton(text, parent), name, geometry);
}

QFont headingFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif); // where it is missing, the nearest sans-serif face
    font.setPointSizeF(13.5);
    font.setBold(true);
    return font;
}

// The one way a sum becomes text here: fitFontToCaptions() measures with it what updateSums()
// later shows, so both follow a change of format.
QString amount(Currency value)
{
    return value.toString(QLocale(), 2);
}

} // namespace

// Makes only the empty window. The controls come with prepare(), so the control pointers are null
// until then and again after dropWindow().
frmNeueBestellung::frmNeueBestellung(const ConnectionSetting &setting, QWidget *parent)
    : QDialog(parent)
    , m_setting(setting)
{
    setObjectName(QStringLiteral("frmNeueBestellung"));
    setWindowTitle(QStringLiteral("Neue Bestellung"));
    // Registers the observer before this dialog starts its first database step, so that the wait
    // in prepare() is covered too.
    DatabaseNotice::install();
    // A window of its own, with its task-bar entry, sizable, with all three boxes.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
}

frmNeueBestellung::~frmNeueBestellung() = default;

void frmNeueBestellung::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as on restoring a minimized window;
    // centring then would move a window the user has placed.
    if (!event->spontaneous())
        DialogPlacement::centreOnOwner(this);
}

// An exception from prepare() reaches the caller before anything is shown. Otherwise exec() blocks
// until done() lets the window close, and Abgebrochen, set there, gives the answer.
bool frmNeueBestellung::NeueBestellung(qint32 IDKunde, const QString &KundeDisplay)
{
    prepare(IDKunde, KundeDisplay);
    exec();
    dropWindow();
    return !Abgebrochen;
}

void frmNeueBestellung::prepare(qint32 IDKunde, const QString &KundeDisplay)
{
    // Cleared before the first step that can throw, so that storedNumber() does not report the
    // previous order after a failure.
    m_storedNumber.reset();
    // A failing database step leaves no half-filled window behind.
    const std::optional<qint16> proposal = LetzteBestellungsNr();
    // The number is already fetched here, so a failure of that step had no controls to drop. From
    // the try block on, the catch drops them.
    buildWindow();
    try {
        AktuelleIDKunde = IDKunde;
        lblBestellungFuer->setText(KundeDisplay);
        txtBestellungsNr->setText(OrderEntry::numberText(proposal));
        txtBestelldatum->setText(OrderEntry::dateText(QDate::currentDate()));
        SpaltenEinrichten();
        ArtikelLaden();
    } catch (...) {
        dropWindow();
        throw;
    }
    txtBestellungsNr->setFocus();
}

void frmNeueBestellung::buildWindow()
{
    // Controls may still be there when prepare() was called without exec(). Dropping them first
    // also means that a resize event arriving before the new form exists finds m_form null.
    dropWindow();
    // The first size is the least; a size the user chose before is taken again.
    const QSize first = Twips::size(ClientWidth, ClientHeight);
    setMinimumSize(first);
    // Each direction is raised to the minimum by itself: with a first size of 374 by 460, a saved
    // 900 by 300 becomes 900 by 460. With nothing saved the first size is used.
    resize(QSettings().value(SizeSetting, first).toSize().expandedTo(first));

    // Controls and models below are children or grandchildren of this widget, so resetting m_form
    // deletes them together. The member goes before the QDialog base and leaves its parent's child
    // list as it does, so it is not deleted twice.
    m_form = std::make_unique<QWidget>(this);
    QWidget *form = m_form.get();
    form->setObjectName(QStringLiteral("frmNeueBestellungFormular"));
    // Controls keep their places when the window is resized.
    form->setGeometry(Twips::rect(0, 0, ClientWidth, ClientHeight));

    lblBestellungFuer = makeLabel(form, "lblBestellungFür", QStringLiteral("Bestellung für:"),
        Twips::rect(120, 120, 5295, 450));
    lblBestellungFuer->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblBestellungFuer->setLineWidth(1);
    lblBestellungFuer->setAlignment(Qt::AlignCenter);
    lblBestellungFuer->setFont(headingFont());
    numberLabel = makeLabel(
        form, "Label1", QStringLiteral("Bestellungs-Nr:"), Twips::rect(120, 975, 1215, 255));
    txtBestellungsNr
        = makeText(form, "txtBestellungsNr", QString(), Twips::rect(1680, 960, 2175, 285));
    dateLabel = makeLabel(
        form, "Label2", QStringLiteral("Bestelldatum:"), Twips::rect(120, 1335, 1215, 255));
    txtBestelldatum
        = makeText(form, "txtBestelldatum", QString(), Twips::rect(1680, 1320, 2175, 285));
    cmdOK = makeButton(form, "cmdOK", QStringLiteral("OK"), Twips::rect(4320, 720, 1095, 375));
    cmdOK->setDefault(true);
    cmdCancel = makeButton(
        form, "cmdCancel", QStringLiteral("Abbrechen"), Twips::rect(4320, 1200, 1095, 375));
    articleListLabel = makeLabel(
        form, "Label5", QStringLiteral("Vorhandene Artikel"), Twips::rect(120, 1800, 1575, 255));
    // Beside the list's caption, so that nothing of the layout moves.
    txtArtikelSuche
        = makeText(form, "txtArtikelSuche", QString(), Twips::rect(1800, 1740, 3615, 285));
    txtArtikelSuche->setPlaceholderText(QStringLiteral("Suchen nach Nummer, Name, Kategorie …"));
    auto *articleView
        = place(new ReportView(form), "lvwArtikel", Twips::rect(120, 2040, 5295, 1575));
    lvwArtikel = articleView;
    quantityLabel
        = makeLabel(form, "Label3", QStringLiteral("Anzahl:"), Twips::rect(300, 3810, 615, 210));
    quantityBox = makeText(form, "Text2", QStringLiteral("1"), Twips::rect(960, 3795, 435, 285));
    cmdZurBestellung = makeButton(form, "cmdZurBestellung", QStringLiteral("Zur Bestellung"),
        Twips::rect(1485, 3720, 1695, 375));
    cmdLoeschenAusBestellung = makeButton(form, "cmdLöschenAusBestellung",
        QStringLiteral("Löschen aus Bestellung"), Twips::rect(3360, 3720, 1935, 375));
    orderListLabel = makeLabel(
        form, "Label4", QStringLiteral("Aktuelle Bestellung:"), Twips::rect(120, 4320, 1575, 255));
    lvwBestellung
        = place(new ReportView(form), "lvwBestellung", Twips::rect(120, 4560, 5295, 1695));

    // The cells start without a geometry; placeSums() gives them one, since their width depends on
    // how many are shown.
    const auto makeCell
        = [form](const char *captionName, const char *valueName, const QString &caption) {
              SumCell cell;
              cell.caption = makeLabel(form, captionName, caption, QRect());
              cell.value = makeLabel(form, valueName, QString(), QRect());
              cell.caption->setAlignment(Qt::AlignRight | Qt::AlignBottom);
              cell.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
              return cell;
          };
    m_netto = makeCell("lblNettoTitel", "lblNetto", QStringLiteral("Netto"));
    m_mwst7 = makeCell("lblMwst7Titel", "lblMwst7", QStringLiteral("Mwst. 7 %"));
    m_mwst19 = makeCell("lblMwst19Titel", "lblMwst19", QStringLiteral("Mwst. 19 %"));
    m_mwstOther = makeCell("lblMwstAndereTitel", "lblMwstAndere", QString());
    m_brutto = makeCell("lblBruttoTitel", "lblBrutto", QStringLiteral("Brutto"));
    // Only the weight is set on this font. The size still comes from the parent, so a smaller size
    // chosen by fitFontToCaptions() reaches these labels as well.
    QFont bold; // bold, and otherwise the dialog's font
    bold.setBold(true);
    m_brutto.caption->setFont(bold);
    m_brutto.value->setFont(bold);
    placeSums(false);
    fitFontToCaptions();

    // Each call puts the second control behind the first, so the calls have to stay in chain
    // order: each one starts with the control the previous one ended with.
    setTabOrder(txtBestellungsNr, txtBestelldatum);
    setTabOrder(txtBestelldatum, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, quantityBox);
    setTabOrder(quantityBox, cmdZurBestellung);
    setTabOrder(cmdZurBestellung, cmdLoeschenAusBestellung);
    setTabOrder(cmdLoeschenAusBestellung, txtArtikelSuche);
    setTabOrder(txtArtikelSuche, lvwArtikel);
    setTabOrder(lvwArtikel, lvwBestellung);

    // The models must be set before SpaltenEinrichten() runs, because a header has no sections to
    // resize until its view has a model.
    m_articles = new ArticleListModel(form);
    m_articles->setObjectName(QStringLiteral("ArtikelModell"));
    lvwArtikel->setModel(m_articles);
    m_lines = new OrderLinesModel(form);
    m_lines->setObjectName(QStringLiteral("BestellungModell"));
    lvwBestellung->setModel(m_lines);

    // Enter, double-click and "Zur Bestellung" all end in addArticle(), so the checks of row and
    // quantity stand in one place.
    articleView->onChoose = [this](int row) { addArticle(row); };
    connect(lvwArtikel, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &index) { addArticle(index.row()); });
    connect(cmdOK, &QPushButton::clicked, this, &frmNeueBestellung::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNeueBestellung::cmdCancel_Click);
    connect(
        cmdZurBestellung, &QPushButton::clicked, this, &frmNeueBestellung::cmdZurBestellung_Click);
    connect(cmdLoeschenAusBestellung, &QPushButton::clicked, this,
        &frmNeueBestellung::cmdLoeschenAusBestellung_Click);
    // Connected before any line can be added, so each later change of the lines that is signalled
    // brings the strip up to date.
    connect(m_lines, &OrderLinesModel::linesChanged, this, &frmNeueBestellung::updateSums);
    connect(txtArtikelSuche, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Making the first row current also selects it, which cmdZurBestellung_Click() asks for.
        // When nothing matches, no row is made current here.
        m_articles->setFilter(text);
        // The first article found is the one "Zur Bestellung" takes.
        if (m_articles->rowCount() > 0)
            lvwArtikel->setCurrentIndex(m_articles->index(0, 0));
    });

    // Has to run after fitFontToCaptions(), whose font it measures with, and before the follow()
    // calls, which note the geometry it leaves behind.
    fitQuantityToFiveDigits();
    m_places.clear();
    // Notes the geometry at the first size. placeControls() starts from these notes and not from
    // the last position, so rounding does not add up over many resizes. Controls not noted keep
    // their place; the sum cells are handled by placeSums().
    const auto follow = [this](QWidget *widget, Follow how) {
        m_places.append({ widget, widget->geometry(), how });
    };
    follow(lblBestellungFuer, Follow::Width);
    follow(cmdOK, Follow::Right);
    follow(cmdCancel, Follow::Right);
    follow(txtArtikelSuche, Follow::Width);
    follow(lvwArtikel, Follow::WidthAndUpperHalf);
    // These stand between the two lists, so they move down by what the upper list gains.
    for (QWidget *below : { static_cast<QWidget *>(quantityLabel),
             static_cast<QWidget *>(quantityBox), static_cast<QWidget *>(cmdZurBestellung),
             static_cast<QWidget *>(cmdLoeschenAusBestellung),
             static_cast<QWidget *>(orderListLabel) })
        follow(below, Follow::DownHalf);
    follow(lvwBestellung, Follow::DownHalfWidthAndLowerHalf);

    // No linesChanged has arrived for the empty order, so its sums are filled in directly.
    updateSums();
    // Applies a saved larger size to the new controls, which so far stand where the first size
    // puts them.
    placeControls();
    form->show();
}

// How far the window exceeds its first size, in pixels and never below zero: against 374 by 460, a
// window of 500 by 400 gives 126 by 0.
QSize frmNeueBestellung::growth() const
{
    return (size() - Twips::size(ClientWidth, ClientHeight)).expandedTo(QSize(0, 0));
}

void frmNeueBestellung::placeControls()
{
    // Resize events can arrive while there are no controls. m_places may then still hold pointers
    // from the last use, and this test keeps them from being read.
    if (!m_form)
        return;
    const QSize grow = growth();
    m_form->setGeometry(rect());
    // The odd pixel goes to the lower list. With 101 pixels to share, the upper list grows by 50,
    // the lower one moves down 50 and grows by 51, so its bottom edge moves by 101 like the sums
    // strip.
    const int upper = grow.height() / 2;
    for (const auto &[widget, first, how] : std::as_const(m_places)) {
        QRect place = first;
        switch (how) {
        case Follow::Width:
            place.setWidth(first.width() + grow.width());
            break;
        case Follow::Right:
            place.moveLeft(first.left() + grow.width());
            break;
        case Follow::WidthAndUpperHalf:
            place.setSize(first.size() + QSize(grow.width(), upper));
            break;
        case Follow::DownHalf:
            place.moveTop(first.top() + upper);
            break;
        case Follow::DownHalfWidthAndLowerHalf:
            place.moveTop(first.top() + upper);
            place.setSize(first.size() + QSize(grow.width(), grow.height() - upper));
            break;
        }
        widget->setGeometry(place);
    }
    // Keeps the number of cells that updateSums() last decided on; a resize changes only their
    // places.
    placeSums(m_withOtherRates);
}

void frmNeueBestellung::fitQuantityToFiveDigits()
{
    // The box and the quantity column show 32767, the most one line takes; the box widens into
    // the room of "Zur Bestellung", whose caption needs far less than its width.
    const QFontMetrics metrics(quantityBox->font());
    const int needed = metrics.horizontalAdvance(QLocale().toString(32767)) + 12;
    // If 40 pixels are needed and the box has 29, extra is 11: the box grows by 11 and the
    // button's left edge moves right by 11 while its right edge stays. A box already wide enough
    // gives 0 and nothing moves.
    const int extra = std::max(0, needed - quantityBox->width());
    quantityBox->resize(quantityBox->width() + extra, quantityBox->height());
    cmdZurBestellung->setGeometry(cmdZurBestellung->geometry().adjusted(extra, 0, 0, 0));
}

void frmNeueBestellung::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

// May be called with no controls there. Deleting the form leaves the plain pointers dangling, so
// all are set to null; placeControls(), addArticle() and done() test for that.
void frmNeueBestellung::dropWindow()
{
    m_form.reset();
    m_articles = nullptr;
    m_lines = nullptr;
    lblBestellungFuer = numberLabel = dateLabel = quantityLabel = orderListLabel = articleListLabel
        = nullptr;
    txtBestellungsNr = txtBestelldatum = quantityBox = txtArtikelSuche = nullptr;
    cmdOK = cmdCancel = cmdZurBestellung = cmdLoeschenAusBestellung = nullptr;
    lvwArtikel = lvwBestellung = nullptr;
    m_netto = m_mwst7 = m_mwst19 = m_mwstOther = m_brutto = SumCell();
}

void frmNeueBestellung::fitFontToCaptions()
{
    // The places are fixed in twips for a narrow 8-point font; where the platform's font is
    // wider, a smaller size keeps every caption whole instead of cutting it off.
    QFont font = m_form->font();
    // A font whose size is given in pixels reports no point size, so there is nothing to step down
    // from and it is left alone.
    if (font.pointSizeF() <= 0)
        return;
    // Collects each text with its room once, so that trying several font sizes repeats only the
    // measuring.
    QList<std::pair<QString, int>> captions; // text and the room it has, in pixels
    for (const QLabel *label :
        { numberLabel, dateLabel, quantityLabel, orderListLabel, articleListLabel })
        captions.append({ label->text(), label->width() });
    // Buttons and column headers draw a margin around their text.
    for (const QPushButton *button :
        { cmdOK, cmdCancel, cmdZurBestellung, cmdLoeschenAusBestellung })
        captions.append({ button->text(), button->width() - 8 });
    for (int column = 0; column < ArticleListModel::ColumnCount; ++column)
        captions.append({ ArticleListModel::title(column),
            Twips::toPixels(ArticleListModel::width(column)) - 10 });
    for (int column = 0; column < OrderLinesModel::ColumnCount; ++column)
        captions.append({ OrderLinesModel::title(column),
            Twips::toPixels(OrderLinesModel::width(column)) - 10 });
    // The strip at its most crowded: five cells, and sums up to a million.
    const int cell = Twips::toPixels(SumsWidth / 5) - 4;
    // updateSums() can set these two captions; a longer caption there has to be measured here too.
    for (const QString &text : { QStringLiteral("Mwst. 19 %"), QStringLiteral("Mwst. übrige"),
             amount(Currency::fromWhole(999999)) })
        captions.append({ text, cell });

    const auto fits = [&captions](const QFont &candidate) {
        const QFontMetrics metrics(candidate);
        for (const auto &[text, room] : captions) {
            if (metrics.horizontalAdvance(text) > room)
                return false;
        }
        return true;
    };
    // The limit is tested before the step, so a start at 8.25 points can end at 5.75. At that end
    // the font is taken even if some caption still does not fit.
    while (!fits(font) && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    // Children take this size over unless they have one of their own, so the heading keeps its
    // 13.5 points.
    m_form->setFont(font);
}

// Shares the strip's width among four cells, or five when other tax rates occur, and remembers the
// choice for the next resize. Needs the cells made by buildWindow().
void frmNeueBestellung::placeSums(bool withOtherRates)
{
    m_withOtherRates = withOtherRates;
    const QSize grow = growth();
    const double sumsWidth = SumsWidth + Twips::fromPixels(grow.width());
    QList<SumCell *> cells { &m_netto, &m_mwst7, &m_mwst19 };
    if (withOtherRates)
        cells << &m_mwstOther;
    cells << &m_brutto;
    // A hidden cell keeps its old geometry, which does no harm because the gross cell takes over
    // its room.
    m_mwstOther.caption->setVisible(withOtherRates);
    m_mwstOther.value->setVisible(withOtherRates);
    // Cell edges rounded once each, so neighbouring cells neither overlap nor leave a gap.
    const double width = sumsWidth / double(cells.size());
    // At the first size four cells are 5295 / 4 = 1323.75 twips wide and five are 1059. The right
    // edge of one cell and the left edge of the next come from the same sum, so they round to the
    // same pixel.
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const int left = Twips::toPixels(SumsLeft + double(i) * width);
        const int right = Twips::toPixels(SumsLeft + double(i + 1) * width);
        // Only top and height are used from these two rectangles; left and width come from the
        // cell edges. The strip moves down by the full growth, below both lists.
        const QRect caption = Twips::rect(0, SumsTop, 0, SumsCaptionHeight);
        const QRect value = Twips::rect(0, SumsValueTop, 0, SumsValueHeight);
        cells.at(i)->caption->setGeometry(
            left, caption.top() + grow.height(), right - left, caption.height());
        cells.at(i)->value->setGeometry(
            left, value.top() + grow.height(), right - left, value.height());
    }
}

// Gives the next free number, not the last one used. It is only a proposal that is not reserved
// here: cmdOK_Click() puts another one into the field when store() sends one back.
std::optional<qint16> frmNeueBestellung::LetzteBestellungsNr()
{
    return DatabaseTask::run([setting = m_setting] {
        Connection cn(setting);
        const std::optional<qint16> next = OrderBook(cn).nextFreeOrderNumber();
        cn.close();
        return next;
    });
}

void frmNeueBestellung::SpaltenEinrichten()
{
    QHeaderView *articles = lvwArtikel->header();
    for (int column = 0; column < ArticleListModel::ColumnCount; ++column)
        articles->resizeSection(column, Twips::toPixels(ArticleListModel::width(column)));
    QHeaderView *lines = lvwBestellung->header();
    for (int column = 0; column < OrderLinesModel::ColumnCount; ++column)
        lines->resizeSection(column, Twips::toPixels(OrderLinesModel::width(column)));
    // Five digits and their group separator, with the header's margins.
    const int quantity = lvwBestellung->fontMetrics().horizontalAdvance(QLocale().toString(32767))
        + 2 * lvwBestellung->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    // Only ever widens the column: the model's width stands where it already has room for 32767.
    if (lines->sectionSize(OrderLinesModel::Stueck) < quantity)
        lines->resizeSection(OrderLinesModel::Stueck, quantity);
    // These are the widths at the first size; an enlarged dialog gives each column more.
    for (QTreeView *list : { lvwArtikel, lvwBestellung }) {
        // Read back from the header after the quantity column was widened, so that
        // SharedColumnWidths starts from the widths really in use.
        QList<int> widths;
        for (int column = 0; column < list->header()->count(); ++column)
            widths.append(list->header()->sectionSize(column));
        new SharedColumnWidths(list, list->header(), widths);
    }
}

// The rows are read inside the task and given to the model only after run() has returned. If the
// read throws, the model is untouched and prepare() drops the window.
void frmNeueBestellung::ArtikelLaden()
{
    QList<ArticleRow> rows = DatabaseTask::run([setting = m_setting] {
        Connection cn(setting);
        QList<ArticleRow> read = OrderBook(cn).articles();
        cn.close();
        return read;
    });
    m_articles->setArticles(std::move(rows));
}

// Splits the tax into the cells for 7 and 19 percent and one cell for the rest. The two rates
// asked for below must match OrderDraft::standardRates(), or a tax would show up in two cells or
// in none.
void frmNeueBestellung::updateSums()
{
    const OrderSums sums = m_lines->draft().sums();
    QList<qint16> others;
    Currency otherTax;
    for (const OrderSums::Rate &rate : sums.rates) {
        if (!OrderDraft::standardRates().contains(rate.rate)) {
            others << rate.rate;
            otherTax += rate.steuer;
        }
    }
    // With 5 percent as the only other rate the caption is "Mwst. 5 %". With 5 and 16 it is "Mwst.
    // übrige" and the cell shows both taxes added up. With none the cell is hidden, so its caption
    // does not matter.
    m_mwstOther.caption->setText(others.size() == 1
            ? QStringLiteral("Mwst. %1 %").arg(others.first())
            : QStringLiteral("Mwst. übrige"));
    placeSums(!others.isEmpty());
    m_netto.value->setText(amount(sums.netto));
    m_mwst7.value->setText(amount(sums.steuerFor(7)));
    m_mwst19.value->setText(amount(sums.steuerFor(19)));
    m_mwstOther.value->setText(amount(otherTax));
    m_brutto.value->setText(amount(sums.brutto));
}

void frmNeueBestellung::addArticle(int row)
{
    // m_lines is null while no controls exist, and it is tested first because m_articles is null
    // then too.
    if (!m_lines || row < 0 || row >= m_articles->rowCount())
        return;
    const std::optional<qint32> stueck = OrderDraft::parseQuantity(quantityBox->text());
    if (!stueck) {
        MessageBox::information(this, OrderDraft::invalidQuantityMessage(quantityBox->text()),
            QString(), QMessageBox::Warning);
        quantityBox->setFocus();
        quantityBox->selectAll();
        return;
    }
    // add() answers with a message when it refuses the line and with nothing when it took it.
    if (const std::optional<QString> refusal = m_lines->add(m_articles->articleAt(row), *stueck)) {
        MessageBox::information(this, *refusal, QString(), QMessageBox::Warning);
        return;
    }
    // Selects the last row as the one just added, so the new line is in view and "Löschen aus
    // Bestellung" would take it back.
    const QModelIndex added = m_lines->index(m_lines->rowCount() - 1, 0);
    lvwBestellung->setCurrentIndex(added);
    lvwBestellung->scrollTo(added);
}

void frmNeueBestellung::cmdZurBestellung_Click()
{
    const QModelIndex current = lvwArtikel->currentIndex();
    // Qt keeps the current cell and the selection apart, so a row can be current without being
    // highlighted. Both are asked for, so that only an article the user sees marked is ordered.
    if (!current.isValid()
        || !lvwArtikel->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
        MessageBox::information(this,
            QStringLiteral("Bitte wählen Sie zuerst unter „Vorhandene Artikel“ den "
                           "Artikel aus, der bestellt werden soll."));
        lvwArtikel->setFocus();
        return;
    }
    addArticle(current.row());
}

void frmNeueBestellung::cmdLoeschenAusBestellung_Click()
{
    const QModelIndex current = lvwBestellung->currentIndex();
    if (!current.isValid()
        || !lvwBestellung->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
        MessageBox::information(this,
            QStringLiteral("Bitte wählen Sie zuerst unter „Aktuelle Bestellung“ die "
                           "Position aus, die gelöscht werden soll."));
        lvwBestellung->setFocus();
        return;
    }
    // The row number is copied first, because the index no longer stands for this line once it is
    // removed.
    const int row = current.row();
    m_lines->remove(row);
    // The line that moved up into the place is the next to delete.
    const int next = std::min(row, m_lines->rowCount() - 1);
    // Of three lines, removing row 2 leaves two and selects row 1; removing row 0 selects the new
    // row 0. Removing the only line gives -1 and nothing is selected.
    if (next >= 0)
        lvwBestellung->setCurrentIndex(m_lines->index(next, 0));
}

void frmNeueBestellung::cmdOK_Click()
{
    OrderEntry::Result result;
    try {
        // Texts and draft are taken out of the controls before the task starts, so the task itself
        // reads no control.
        const QString number = txtBestellungsNr->text();
        const QString date = txtBestelldatum->text();
        const OrderDraft draft = m_lines->draft();
        result = DatabaseTask::run([&] {
            Connection cn(m_setting);
            OrderEntry::Result stored
                = OrderEntry::store(cn, AktuelleIDKunde, number, date, draft, QLocale());
            cn.close();
            return stored;
        });
    } catch (...) {
        // Nothing was stored; the order stays in the window, so it can be stored again.
        ErrorReport::show(this, std::current_exception());
        return;
    }
    if (!result.accepted()) {
        // The new number goes into the field before the message appears, so the user reads the
        // message with the proposal already in view.
        if (result.proposedNumber)
            txtBestellungsNr->setText(OrderEntry::numberText(result.proposedNumber));
        MessageBox::information(this, result.message, QString(), QMessageBox::Warning);
        QLineEdit *field = nullptr;
        if (result.field() == OrderEntry::Field::Number)
            field = txtBestellungsNr;
        else if (result.field() == OrderEntry::Field::Date)
            field = txtBestelldatum;
        // A refusal that concerns neither field leaves the focus alone. Otherwise the text is
        // selected, so typing replaces it.
        if (field) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }
    // Read from the field, which still holds the text given to store(). An accepted result that
    // stored nothing leaves the number empty.
    m_storedNumber = result.outcome == OrderEntry::Outcome::Stored
        ? OrderEntry::parseOrderNumber(txtBestellungsNr->text())
        : std::nullopt;
    Abgebrochen = false;
    accept();
}

void frmNeueBestellung::cmdCancel_Click()
{
    reject();
}

// QDialog leads accept(), reject() and the close box here. Returning before QDialog::done() keeps
// the window open and exec() waiting.
void frmNeueBestellung::done(int result)
{
    // A minimized, maximized or full-screen size is not saved, as the next use would take it for
    // the normal size. The size is kept even when the user then decides to stay.
    if (!isMinimized() && !isMaximized() && !isFullScreen())
        QSettings().setValue(SizeSetting, size());
    // Esc, "Abbrechen" and the close box would throw the typed lines away: only when asked.
    if (result != QDialog::Accepted && m_lines && m_lines->rowCount() > 0) {
        const int lines = m_lines->rowCount();
        const QString question = lines == 1
            ? QStringLiteral("Die Bestellung hat 1 Position. Verwerfen?")
            : QStringLiteral("Die Bestellung hat %1 Positionen. Verwerfen?")
                  .arg(QLocale().toString(lines));
        if (MessageBox::question(this, question, QString(), QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // "OK" accepts only once the order is stored; Esc, "Abbrechen" and the close box reject.
    Abgebrochen = result != QDialog::Accepted;
    // The controls go once exec() has returned: the click that closed the window may still be
    // on its way out of a button here.
    QDialog::done(result);
}
