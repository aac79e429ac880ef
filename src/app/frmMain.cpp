#include "app/frmMain.h"

#include "app/ClockStatusBar.h"
#include "collection/CustomerSorting.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "currency/CurrencyCalculator.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/Twips.h"
#include "demodata/frmTestdatenGenerieren.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>

frmMain::frmMain(QWidget *parent)
    : QMainWindow(parent)
    , InteropUserControl1(new InteropUserControl(this))
    , StatusBar1(new ClockStatusBar(this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kundora"));
    InteropUserControl1->setObjectName(QStringLiteral("InteropUserControl1"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    createMenus();
    // The list fills the space between menu bar and status bar, so its last rows are never
    // hidden behind the status bar.
    setCentralWidget(InteropUserControl1);
    setStatusBar(StatusBar1);
    resize(Twips::size(10035, 6570));

    connect(InteropUserControl1, &InteropUserControl::CustomerSelected, this,
        &frmMain::InteropUserControl1_CustomerSelected);
}

frmMain::~frmMain() = default;

void frmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar1"));
    const auto newMenu = [bar](const QString &name, const QString &caption) {
        QMenu *menu = bar->addMenu(caption);
        menu->setObjectName(name);
        return menu;
    };

    QMenu *mnuDatei = newMenu(QStringLiteral("mnuDatei"), tr("&Datei"));
    QAction *mnuTestdatenGenerieren = addEntry(mnuDatei, QStringLiteral("mnuTestdatenGenerieren"),
        tr("&Testdaten generieren..."), QKeySequence(Qt::CTRL | Qt::Key_T));
    mnuDatei->addSeparator()->setObjectName(QStringLiteral("mnuSep01"));
    QAction *mnuProgrammBeenden
        = addEntry(mnuDatei, QStringLiteral("mnuProgrammBeenden"), tr("Programm be&enden"));

    QMenu *mnuBearbeiten = newMenu(QStringLiteral("mnuBearbeiten"), tr("&Bearbeiten"));
    addEntry(mnuBearbeiten, QStringLiteral("mnuNeueAdresse"), tr("&Neue Adresse"),
        QKeySequence(Qt::CTRL | Qt::Key_N));
    addEntry(mnuBearbeiten, QStringLiteral("mnuAdresseBearbeiten"), tr("&Adresse &bearbeiten"),
        QKeySequence(Qt::CTRL | Qt::Key_B));
    addEntry(mnuBearbeiten, QStringLiteral("mnuAdresseLoeschen"), tr("&Adresse &löschen"),
        QKeySequence(Qt::CTRL | Qt::Key_L));

    QMenu *mnuAnsicht = newMenu(QStringLiteral("mnuAnsicht"), tr("&Ansicht"));
    QAction *mnuNachNameSortieren = addEntry(
        mnuAnsicht, QStringLiteral("mnuNachNameSortieren"), tr("Kunden nach Namen sortieren"));
    QAction *mnuNachDatumSortieren = addEntry(mnuAnsicht, QStringLiteral("mnuNachDatumSortieren"),
        tr("Kunden nach Geburtsdatum sortieren"));

    QMenu *mnuBestellungen = newMenu(QStringLiteral("mnuBestellungen"), tr("Beste&llungen"));
    addEntry(mnuBestellungen, QStringLiteral("mnuNeueBestellung"), tr("&Neue Bestellung"));

    QMenu *mnuExtras = newMenu(QStringLiteral("mnuExtras"), tr("E&xtras"));
    QAction *mnuWaehrungsRechner
        = addEntry(mnuExtras, QStringLiteral("mnuWährungsRechner"), tr("&Währungsrechner..."));

    connect(mnuTestdatenGenerieren, &QAction::triggered, this,
        [this] { runCommand([this] { mnuTestdatenGenerieren_Click(); }); });
    connect(mnuProgrammBeenden, &QAction::triggered, this,
        [this] { runCommand([this] { mnuProgrammBeenden_Click(); }); });
    connect(mnuWaehrungsRechner, &QAction::triggered, this,
        [this] { runCommand([this] { mnuWaehrungsRechner_Click(); }); });
    connect(mnuNachNameSortieren, &QAction::triggered, this,
        [this] { runCommand([this] { mnuNachNameSortieren_Click(); }); });
    connect(mnuNachDatumSortieren, &QAction::triggered, this,
        [this] { runCommand([this] { mnuNachDatumSortieren_Click(); }); });
}

QAction *frmMain::addEntry(
    QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut)
{
    QAction *entry = menu->addAction(caption);
    entry->setObjectName(name);
    entry->setShortcut(shortcut);
    return entry;
}

void frmMain::runCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (...) {
        ErrorReport::show(this, std::current_exception());
    }
}

void frmMain::showEvent(QShowEvent *event)
{
    // Qt sends the first show event before the window appears on screen: the list is filled
    // when the user first sees it.
    if (!m_loaded) {
        m_loaded = true;
        runCommand([this] { Form_Load(); });
    }
    QMainWindow::showEvent(event);
}

void frmMain::Form_Load()
{
    // Place and size of the list belong to the window's layout.
    InteropUserControl1->setConnectionString(ConnectionSetting::current());
    // The schema step once at start; the list and every command after it only open connections.
    // A refused database is told once; the list still loads, so that it shows the fault and
    // offers to try again once the database can be reached.
    try {
        const DatabaseStatus status = Connection::prepareDatabase(ConnectionSetting::current());
        StatusBar1->textPanel()->setText(status.readOnly ? tr("nur lesen") : QString());
    } catch (...) {
        ErrorReport::show(this, std::current_exception());
    }
    InteropUserControl1->LoadCustomers();
}

void frmMain::InteropUserControl1_CustomerSelected(const Customer &customer)
{
    AktuelleIDKunde = customer.IDKunde;
    QStringList names;
    if (!customer.Nachname.isEmpty())
        names.append(customer.Nachname);
    if (!customer.Vorname.isEmpty())
        names.append(customer.Vorname);
    AktuelleKundeDisplay = names.join(QStringLiteral(", "));
}

void frmMain::mnuProgrammBeenden_Click()
{
    close();
}

void frmMain::mnuWaehrungsRechner_Click()
{
    // A new calculator each time, so that nothing carries over from one use to the next.
    CurrencyCalculator calculator;
    calculator.Start(1);
}

void frmMain::mnuTestdatenGenerieren_Click()
{
    // Reloaded also after a failed run: the list shows what the tables hold now.
    try {
        frmTestdatenGenerieren dialog(this);
        dialog.TestdatenGenerieren();
    } catch (...) {
        InteropUserControl1->LoadCustomers();
        throw;
    }
    InteropUserControl1->LoadCustomers();
}

void frmMain::mnuNachNameSortieren_Click()
{
    showCustomersSorted(true);
}

void frmMain::mnuNachDatumSortieren_Click()
{
    showCustomersSorted(false);
}

void frmMain::showCustomersSorted(bool byName)
{
    CustomerSorting::Outcome outcome;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        outcome = CustomerSorting::sortCustomers(KundenSammlung, ConnectionSetting::current(),
            byName ? CustomerSorting::By::Name : CustomerSorting::By::Date);
    }
    if (!outcome.sorted) {
        const QLocale locale;
        MessageBox::information(this,
            tr("Es sind %1 Kunden gespeichert, sortieren lassen sich höchstens %2. "
               "Die Kundenliste bleibt, wie sie war.")
                .arg(locale.toString(outcome.customers),
                    locale.toString(int(SortableCollection::MaxEntries))),
            QString(), QMessageBox::Warning);
        return;
    }
    InteropUserControl1->showInOrder(outcome.keys);
}
