/*
 * Shows stored orders above and the lines of the selected one below, and cancels, prints or saves
 * that order. A prepare call sets the mode, one customer or a period, and then loads; loading
 * reads the archive, refills the order model and restores the selection. The upper list sits on
 * the filter model, so its rows are mapped before an order is looked up. Each change of the
 * current row leads to one method that refreshes the lines, the note and the buttons. The commands
 * work on a copy of the selected order, which stays valid when the list changes under them.
 */
#include "orderhistory/frmBestellungen.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/OrderArchive.h"
#include "orderhistory/OrderConfirmation.h"
#include "orderhistory/OrderListModel.h"
#include "orderhistory/OrderPositionsModel.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Empty by default, which means the real dialog. Held in a function's static, so it is shared by
// all windows of the program and made on first use.
frmBestellungen::PrinterSetup &printerSetupSeam()
{
    static frmBestellungen::PrinterSetup setup;
    return setup;
}

frmBestellungen::FileChooser &fileChooserSeam()
{
    static frmBestellungen::FileChooser chooser;
    return chooser;
}

// Prices and rates that come from the article's current data, in italics.
class PositionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class fills the option first, with any font the model supplies; italics set
        // before that could be overwritten.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(OrderPositionsModel::FromArticleRole).toBool())
            option->font.setItalic(true);
    }
};

// A tree view set up as a flat table: no branch marks, nothing to expand, one whole row selected
// at a time. Uniform heights spare the view measuring each row, so all rows must stay equally
// high.
QTreeView *makeList(QWidget *parent, const char *name)
{
    auto *list = new QTreeView(parent);
    list->setObjectName(QString::fromUtf8(name));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setAlternatingRowColors(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The last column, an amount, keeps to the right edge.
    list->header()->setStretchLastSection(true);
    return list;
}

// The view needs its model first, since without one the header has no columns to size. The last
// column's width gives way to the stretching set in makeList.
template <typename Model> void setWidths(QTreeView *list)
{
    for (int column = 0; column < Model::ColumnCount; ++column)
        list->setColumnWidth(column, Twips::toPixels(Model::width(column)));
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromUtf8(name));
    // Enter belongs to the lists: on an order it shows the order's lines.
    button->setAutoDefault(false);
    return button;
}

QString amount(Currency value)
{
    return value.toString(QLocale(), 2);
}

} // namespace

frmBestellungen::frmBestellungen(ConnectionSetting setting, QWidget *parent)
    : QDialog(parent)
    , m_setting(std::move(setting))
{
    setObjectName(QStringLiteral("frmBestellungen"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Builds widgets only; the database is first read by one of the prepare calls.
    buildWindow();
}

frmBestellungen::~frmBestellungen() = default;

void frmBestellungen::setPrinterSetupForTests(PrinterSetup setup)
{
    // Stays in force for windows opened later too; passing an empty function brings the print
    // dialog back.
    printerSetupSeam() = std::move(setup);
}

void frmBestellungen::setFileChooserForTests(FileChooser chooser)
{
    fileChooserSeam() = std::move(chooser);
}

void frmBestellungen::buildWindow()
{
    m_orders = new OrderListModel(this);
    m_filter = new OrderFilterModel(this);
    // The chain is order model, filter, view: the filter is what the upper list shows, while
    // loading and removing act on the order model.
    m_filter->setSourceModel(m_orders);
    m_positions = new OrderPositionsModel(this);

    auto *layout = new QVBoxLayout(this);

    lblKunde = new QLabel(this);
    lblKunde->setObjectName(QStringLiteral("lblKunde"));
    QFont headingFont = lblKunde->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    lblKunde->setFont(headingFont);
    layout->addWidget(lblKunde);

    m_periodRow = new QWidget(this);
    auto *period = new QHBoxLayout(m_periodRow);
    period->setContentsMargins(0, 0, 0, 0);
    const auto makeDate = [this](const char *name) {
        auto *edit = new QDateEdit(m_periodRow);
        edit->setObjectName(QString::fromUtf8(name));
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setCalendarPopup(true);
        edit->setMinimumDate(QDate(1900, 1, 1));
        return edit;
    };
    const auto makeCaption = [this](const char *name, const QString &text, QWidget *buddy) {
        auto *caption = new QLabel(text, m_periodRow);
        caption->setObjectName(QString::fromUtf8(name));
        caption->setBuddy(buddy);
        return caption;
    };
    // The fields are made before their captions because each caption takes its field as buddy:
    // Alt+V then moves to the "Von" date.
    dtpVon = makeDate("dtpVon");
    dtpBis = makeDate("dtpBis");
    txtSuche = new QLineEdit(m_periodRow);
    txtSuche->setObjectName(QStringLiteral("txtSuche"));
    txtSuche->setPlaceholderText(QStringLiteral("Bestellungs-Nr oder Kundenname"));
    txtSuche->setClearButtonEnabled(true);
    period->addWidget(makeCaption("lblVon", QStringLiteral("&Von:"), dtpVon));
    period->addWidget(dtpVon);
    period->addWidget(makeCaption("lblBis", QStringLiteral("&Bis:"), dtpBis));
    period->addWidget(dtpBis);
    period->addSpacing(12);
    // The mnemonic is U, as S belongs to the cancel button.
    period->addWidget(makeCaption("lblSuche", QStringLiteral("S&uchen:"), txtSuche));
    period->addWidget(txtSuche, 1);
    layout->addWidget(m_periodRow);

    lvwBestellungen = makeList(this, "lvwBestellungen");
    lvwBestellungen->setModel(m_filter);
    setWidths<OrderListModel>(lvwBestellungen);
    lvwBestellungen->setSortingEnabled(true);
    // Newest first on opening. The proxy's sort is stable, so orders of the same day keep the
    // model's order, the higher number first.
    lvwBestellungen->sortByColumn(OrderListModel::Datum, Qt::DescendingOrder);
    layout->addWidget(lvwBestellungen, 3);

    lblKeineBestellungen = new QLabel(this);
    lblKeineBestellungen->setObjectName(QStringLiteral("lblKeineBestellungen"));
    lblKeineBestellungen->setWordWrap(true);
    lblKeineBestellungen->setAlignment(Qt::AlignCenter);
    lblKeineBestellungen->hide();
    // The same stretch as the order list, because this label takes the list's place when there is
    // nothing to show.
    layout->addWidget(lblKeineBestellungen, 3);

    lblPositionen = new QLabel(QStringLiteral("Positionen"), this);
    lblPositionen->setObjectName(QStringLiteral("lblPositionen"));
    layout->addWidget(lblPositionen);
    lvwPositionen = makeList(this, "lvwPositionen");
    lvwPositionen->setModel(m_positions);
    // A view does not own its delegate, so the parent given here is what deletes it.
    lvwPositionen->setItemDelegate(new PositionDelegate(lvwPositionen));
    setWidths<OrderPositionsModel>(lvwPositionen);
    layout->addWidget(lvwPositionen, 2);

    lblHinweis = new QLabel(OrderPositionsModel::articlePriceNote(), this);
    lblHinweis->setObjectName(QStringLiteral("lblHinweis"));
    QFont noteFont = lblHinweis->font();
    noteFont.setItalic(true);
    lblHinweis->setFont(noteFont);
    // Keeps its place while hidden, so the lists do not jump from order to order.
    QSizePolicy notePolicy = lblHinweis->sizePolicy();
    notePolicy.setRetainSizeWhenHidden(true);
    lblHinweis->setSizePolicy(notePolicy);
    lblHinweis->hide();
    layout->addWidget(lblHinweis);

    auto *buttons = new QHBoxLayout;
    cmdStornieren = makeButton(this, "cmdStornieren", QStringLiteral("Bestellung &stornieren"));
    cmdDrucken = makeButton(this, "cmdDrucken", QStringLiteral("&Drucken..."));
    cmdPdfSpeichern = makeButton(this, "cmdPdfSpeichern", QStringLiteral("Als &PDF speichern..."));
    cmdSchliessen = makeButton(this, "cmdSchliessen", QStringLiteral("Schließen"));
    buttons->addWidget(cmdStornieren);
    buttons->addStretch(1);
    buttons->addWidget(cmdDrucken);
    buttons->addWidget(cmdPdfSpeichern);
    buttons->addSpacing(12);
    buttons->addWidget(cmdSchliessen);
    layout->addLayout(buttons);

    auto *print = new QAction(this);
    print->setObjectName(QStringLiteral("actDrucken"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Added to the window so that Ctrl+P works without a menu. The action is not disabled along
    // with the buttons; printSelected itself returns when no order is selected.
    addAction(print);

    connect(cmdStornieren, &QPushButton::clicked, this, &frmBestellungen::cancelSelected);
    connect(cmdDrucken, &QPushButton::clicked, this, &frmBestellungen::printSelected);
    connect(print, &QAction::triggered, this, &frmBestellungen::printSelected);
    connect(cmdPdfSpeichern, &QPushButton::clicked, this, &frmBestellungen::savePdfSelected);
    connect(cmdSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after setModel, which gives the view a new selection model; a connection to an
    // earlier one would not see the rows change.
    connect(lvwBestellungen->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &frmBestellungen::showSelectedOrder);
    // Enter on an order: into its lines.
    connect(lvwBestellungen, &QTreeView::activated, this, [this](const QModelIndex &index) {
        if (!index.isValid() || m_positions->rowCount() == 0)
            return;
        lvwPositionen->setFocus();
        lvwPositionen->setCurrentIndex(m_positions->index(0, 0));
    });
    connect(txtSuche, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Filter first: the sentence and the selection that follow depend on the rows left over.
        m_filter->setFilterText(text);
        showOrderCount();
    });
    // An exception must not pass through Qt's event loop, so it is caught and reported here. If
    // reading fails, the previous orders stay in the list, because load replaces them only after
    // the read.
    const auto periodChanged = [this] {
        try {
            load();
        } catch (...) {
            ErrorReport::show(this, std::current_exception());
        }
    };
    connect(dtpVon, &QDateEdit::dateChanged, this, periodChanged);
    connect(dtpBis, &QDateEdit::dateChanged, this, periodChanged);

    resize(820, 600);
}

void frmBestellungen::BestellungenDesKunden(qint32 idKunde, const QString &kundeDisplay)
{
    // Nothing is caught here: a failed read goes to the caller, and exec is not reached.
    prepareCustomer(idKunde, kundeDisplay);
    exec();
}

void frmBestellungen::AlleBestellungen()
{
    prepareAll();
    exec();
}

void frmBestellungen::prepareCustomer(qint32 idKunde, const QString &kundeDisplay)
{
    // Set before load, which takes the presence of a customer number as the choice between the two
    // queries.
    m_idKunde = idKunde;
    setWindowTitle(QStringLiteral("Bestellungen des Kunden"));
    lblKunde->setText(
        kundeDisplay.isEmpty() ? QStringLiteral("Kunde %1").arg(idKunde) : kundeDisplay);
    lblKunde->show();
    m_periodRow->hide();
    // The heading already names the customer, so the column would repeat one name in each row.
    lvwBestellungen->setColumnHidden(OrderListModel::Kunde, true);
    load();
    lvwBestellungen->setFocus();
}

void frmBestellungen::prepareAll(QDate from, QDate to)
{
    // Without a customer number, load and the sentences for an empty list go by the period.
    m_idKunde.reset();
    setWindowTitle(QStringLiteral("Alle Bestellungen"));
    lblKunde->hide();
    m_periodRow->show();
    lvwBestellungen->setColumnHidden(OrderListModel::Kunde, false);
    {
        // Each setDate would otherwise start a load of its own, the first with only one end of the
        // period set. The blockers end with this scope, and the one load below covers both dates.
        const QSignalBlocker blockFrom(dtpVon);
        const QSignalBlocker blockTo(dtpBis);
        const QDate today = QDate::currentDate();
        dtpBis->setDate(to.isValid() ? to : today);
        // Twelve calendar months back; where that day does not exist the month's last day is
        // taken, so 29 February becomes 28 February.
        dtpVon->setDate(from.isValid() ? from : today.addMonths(-12));
    }
    load();
    lvwBestellungen->setFocus();
}

void frmBestellungen::load()
{
    QList<ArchivedLine> lines;
    // A period that ends before it begins is not sent to the database; the list becomes empty and
    // showOrderCount explains why. With a customer set the dates do not count.
    const bool badPeriod = !m_idKunde && dtpVon->date() > dtpBis->date();
    if (!badPeriod) {
        Connection cn(m_setting);
        OrderArchive archive(cn);
        lines = m_idKunde ? archive.linesOfCustomer(*m_idKunde)
                          : archive.linesBetween(dtpVon->date(), dtpBis->date());
        cn.close();
    }
    // Taken before setOrders, since the model reset clears the current row. It is a copy, so its
    // number is still there to look for afterwards.
    const std::optional<StoredOrder> selected = selectedOrder();
    m_orders->setOrders(StoredOrder::fromLines(lines));
    showOrderCount();
    // Keeps the user on the same order after a reload. If it is gone or filtered out, the first
    // row in the view's present sort order is selected instead.
    if (!selected || !selectOrder(selected->bestellungsNr)) {
        if (m_filter->rowCount() > 0)
            lvwBestellungen->setCurrentIndex(m_filter->index(0, 0));
    }
    showSelectedOrder();
}

void frmBestellungen::showOrderCount()
{
    QString sentence;
    // Counts the rows left by the filter, so a search without a match leads here as well as an
    // empty period.
    if (m_filter->rowCount() == 0) {
        const QString from = dtpVon->date().toString(QStringLiteral("dd.MM.yyyy"));
        const QString to = dtpBis->date().toString(QStringLiteral("dd.MM.yyyy"));
        if (m_idKunde)
            sentence = QStringLiteral("Für diesen Kunden sind keine Bestellungen gespeichert.");
        else if (dtpVon->date() > dtpBis->date())
            sentence = QStringLiteral("Das Datum bei „Von“ (%1) liegt nach dem bei „Bis“ (%2). "
                                      "Bitte wählen Sie einen gültigen Zeitraum.")
                           .arg(from, to);
        else if (m_orders->rowCount() == 0)
            sentence
                = QStringLiteral("Vom %1 bis zum %2 gibt es keine Bestellungen.").arg(from, to);
        else
            sentence = QStringLiteral("Keine Bestellung vom %1 bis zum %2 passt zu „%3“.")
                           .arg(from, to, KundoraError::echo(txtSuche->text()));
    }
    lblKeineBestellungen->setText(sentence);
    // The label and the list trade places: an empty sentence stands for a filled list.
    lblKeineBestellungen->setVisible(!sentence.isEmpty());
    lvwBestellungen->setVisible(sentence.isEmpty());
    // After a reset, or when the filter lets rows back in, there may be no current row; the
    // commands need one.
    if (sentence.isEmpty() && !lvwBestellungen->currentIndex().isValid())
        lvwBestellungen->setCurrentIndex(m_filter->index(0, 0));
    // A model reset sends no currentRowChanged, so the lower part is brought up to date directly.
    showSelectedOrder();
}

std::optional<StoredOrder> frmBestellungen::selectedOrder() const
{
    const QModelIndex current = lvwBestellungen->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    // The view's row is the filter's: sorted another way, its row 0 may be row 4 of the order
    // model.
    return m_orders->orderAt(m_filter->mapToSource(current).row());
}

bool frmBestellungen::selectOrder(qint16 bestellungsNr)
{
    // Fails in two ways: the order is not loaded, or it is loaded but the filter hides it, in
    // which case the mapped index is invalid. The selection is left alone in both.
    const int row = m_orders->rowOf(bestellungsNr);
    if (row < 0)
        return false;
    const QModelIndex index = m_filter->mapFromSource(m_orders->index(row, 0));
    if (!index.isValid())
        return false;
    lvwBestellungen->setCurrentIndex(index);
    return true;
}

void frmBestellungen::showSelectedOrder()
{
    // The one place that fits the lower list, its caption, the note and the buttons to the
    // selection, so that they cannot show different orders.
    const std::optional<StoredOrder> order = selectedOrder();
    if (order) {
        m_positions->setOrder(*order);
        lblPositionen->setText(
            QStringLiteral("Positionen der Bestellung %1 vom %2")
                .arg(order->bestellungsNr)
                .arg(order->bestellDatum.toString(QStringLiteral("dd.MM.yyyy"))));
    } else {
        m_positions->clear();
        lblPositionen->setText(QStringLiteral("Positionen"));
    }
    lblHinweis->setVisible(order && order->priceFromArticle);
    for (QPushButton *button : { cmdStornieren, cmdDrucken, cmdPdfSpeichern })
        button->setEnabled(order.has_value());
}

void frmBestellungen::cancelSelected()
{
    // A copy, still needed for the number and the lines after the row has gone from the list.
    const std::optional<StoredOrder> order = selectedOrder();
    if (!order)
        return;
    // All four values go into one arg call, so a percent sign and digit in a customer's name is
    // not taken for a placeholder.
    const QString question
        = QStringLiteral("Soll die Bestellung %1 von %2 über %3 € brutto storniert werden?\n\n"
                         "Alle %4 Positionen der Bestellung werden gelöscht.")
              .arg(QString::number(order->bestellungsNr),
                  order->kunde().isEmpty() ? QStringLiteral("Kunde %1").arg(order->idKunde)
                                           : order->kunde(),
                  amount(order->sums.brutto), QString::number(order->lines.size()));
    // Anything but Yes, including closing the box, leaves the order alone.
    if (MessageBox::question(
            this, question, QStringLiteral("Bestellung stornieren"), QMessageBox::No)
        != QMessageBox::Yes)
        return;

    OrderArchive::CancelOutcome outcome = OrderArchive::CancelOutcome::Cancelled;
    try {
        // Opened only after the answer, so no connection is held while the question is on screen.
        Connection cn(m_setting);
        // The lines go along as the window showed them, not just the number; the outcome tells
        // whether the stored order had changed since.
        outcome = OrderArchive(cn).cancel(order->bestellungsNr, order->lines, m_cancelHook);
        cn.close();
    } catch (...) {
        ErrorReport::show(this, std::current_exception());
        // The row stays in the list, as the order was not reported as cancelled.
        return;
    }
    if (outcome == OrderArchive::CancelOutcome::ChangedElsewhere) {
        MessageBox::information(this,
            QStringLiteral("Die Bestellung %1 wurde inzwischen an anderer Stelle geändert oder "
                           "storniert und deshalb hier nicht storniert. Die Liste zeigt jetzt "
                           "den aktuellen Stand.")
                .arg(order->bestellungsNr),
            QString(), QMessageBox::Warning);
        // Caught separately, since this read comes after the first try block and must not throw
        // out of the button's click either.
        try {
            load();
        } catch (...) {
            ErrorReport::show(this, std::current_exception());
        }
        return;
    }
    // The view's row, read before the removal moves the current row. With five orders and row 4
    // cancelled, the smaller of 4 and 3 selects the new last row; from the middle, the order that
    // moves up is selected.
    const int row = lvwBestellungen->currentIndex().row();
    m_orders->removeOrder(order->bestellungsNr);
    if (m_filter->rowCount() > 0)
        lvwBestellungen->setCurrentIndex(
            m_filter->index(std::min(row, m_filter->rowCount() - 1), 0));
    // Puts the sentence in the list's place when the last visible order has gone.
    showOrderCount();
}

void frmBestellungen::printSelected()
{
    const std::optional<StoredOrder> order = selectedOrder();
    if (!order)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Page size and name are set before the dialog, which works on this same printer; whatever is
    // chosen there applies to the rendering below.
    printer.setDocName(QStringLiteral("Auftragsbestätigung %1").arg(order->bestellungsNr));
    bool go = false;
    if (printerSetupSeam()) {
        go = printerSetupSeam()(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        go = dialog.exec() == QDialog::Accepted;
    }
    if (!go)
        return;
    // A result of 0 is treated as nothing printed and reported to the user.
    if (OrderConfirmation(*order).render(printer) == 0)
        MessageBox::error(this,
            QStringLiteral("Die Bestellung %1 konnte nicht gedruckt werden: Der Drucker ist "
                           "nicht bereit.")
                .arg(order->bestellungsNr));
}

void frmBestellungen::savePdfSelected()
{
    const std::optional<StoredOrder> order = selectedOrder();
    if (!order)
        return;
    // Falls back to the home folder on a system that names no documents folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString proposed
        = QDir(folder).filePath(OrderConfirmation::proposedFileName(order->bestellungsNr));
    QString path = fileChooserSeam()
        ? fileChooserSeam()(proposed)
        : QFileDialog::getSaveFileName(this, QStringLiteral("Als PDF speichern"), proposed,
            QStringLiteral("PDF-Dateien (*.pdf)"));
    // An empty path means the choice was cancelled, so nothing is written and no message appears.
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString problem;
    // The text for the user comes from writePdf itself, through problem.
    if (!OrderConfirmation(*order).writePdf(path, &problem))
        MessageBox::error(this, problem);
}
