/*
 * Builds the main window around the customer list and runs the menu commands, each inside
 * runCommand(), which turns an exception into an error box. The connection setting is the state
 * they share: dialogs and reads are given it, and switchDatabase() replaces it only once the new
 * database has been prepared, then drops what was made for the old one. The first show starts the
 * list's first read, or takes over one begun before the window existed. After an address is added,
 * edited or deleted the list is read again, so it follows the tables rather than the dialogs.
 */
#include "app/frmMain.h"

#include "addresses/CustomerRemoval.h"
#include "addresses/frmAdressenPflegen.h"
#include "app/BackupCommands.h"
#include "app/ClockStatusBar.h"
#include "app/frmServerVerbindung.h"
#include "articles/frmArtikel.h"
#include "collection/CustomerSorting.h"
#include "currency/CurrencyCalculator.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/DatabaseTask.h"
#include "data/KundoraError.h"
#include "data/RecentDatabases.h"
#include "demodata/frmTestdatenGenerieren.h"
#include "exchange/CsvCommands.h"
#include "orderhistory/frmBestellungen.h"
#include "orders/frmNeueBestellung.h"
#include "ui/DatabaseNotice.h"
#include "ui/ErrorReport.h"
#include "ui/FileDialog.h"
#include "ui/MenuAccessLetters.h"
#include "ui/MessageBox.h"
#include "ui/SortKeyNotice.h"
#include "ui/Twips.h"
#include "ui/WaitNotice.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace {

// The key under which m_passwords holds a server's password. Storing and looking up both go
// through here, so they agree, and two users of one server keep separate entries. The line breaks
// keep the fields apart: host "db1" with port 5432 and host "db" with port 15432 would otherwise
// run together into the same text.
QString passwordKey(const ConnectionSetting &setting)
{
    const ConnectionSetting server = setting.forRecentList();
    return QStringLiteral("%1\n%2\n%3\n%4")
        .arg(server.host)
        .arg(server.port)
        .arg(server.catalog, server.user);
}

} // namespace

// Without a read made ahead; Form_Load() then starts its own.
frmMain::frmMain(const ConnectionSetting &setting, QWidget *parent)
    : frmMain(setting, nullptr, parent)
{ }

// Builds and connects only. No read of the customers is started here; that waits for the first
// show event. firstLoad may be null.
frmMain::frmMain(const ConnectionSetting &setting, std::unique_ptr<CustomerListFirstLoad> firstLoad,
    QWidget *parent)
    : QMainWindow(parent)
    , m_setting(setting)
    , m_customerList(new InteropUserControl(this))
    , m_statusBar(new ClockStatusBar(this))
    , m_firstLoad(std::move(firstLoad))
{
    setObjectName(QStringLiteral("frmMain"));
    setProperty(DatabaseNotice::EndsProgram, true);
    WaitNotice::install();
    SortKeyNotice::install();
    m_customerList->setObjectName(QStringLiteral("InteropUserControl1"));
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    createMenus();
    // The list fills the space between menu bar and status bar, so its last rows are never
    // hidden behind the status bar.
    setCentralWidget(m_customerList);
    setStatusBar(m_statusBar);
    resize(Twips::size(10035, 6570));
    // A long path in the third panel must not widen the window; its tooltip has it whole.
    m_statusBar->textPanel()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Whether the database is read-only is not known before it has been prepared, so the plain
    // text is shown for now.
    showDatabase(false);

    connect(m_customerList, &InteropUserControl::CustomerSelected, this,
        &frmMain::customerList_CustomerSelected);
    // The customer in the signal goes unused: the menu's commands find out for themselves which
    // customer they are for.
    connect(m_customerList, &InteropUserControl::CustomerMenuRequested, this,
        [this](const Customer &, const QPoint &globalPos) { showCustomerMenu(globalPos); });
    // Double-click or Enter on a row edits that customer, as "Adresse bearbeiten" does.
    connect(m_customerList, &InteropUserControl::CustomerActivated, this,
        [this] { runCommand([this] { mnuAdresseBearbeiten_Click(); }); });
    connect(
        m_customerList, &InteropUserControl::OtherDatabaseRequested, this, [this](QWidget *button) {
            fillRecentMenu();
            // Not exec(): the menu works through the event loop, so tests can pick its entries.
            m_chooseMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
}

// Defined here because the unique_ptr members need the complete types of what they delete, and the
// includes above supply them.
frmMain::~frmMain() = default;

// Makes the entries first and connects them afterwards. The object names are more than labels: the
// test driver finds entries by them, so renaming one breaks its commands without any compile
// error.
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
    QAction *mnuDatensicherungErstellen = addEntry(
        mnuDatei, QStringLiteral("mnuDatensicherungErstellen"), tr("Daten&sicherung erstellen..."));
    QAction *mnuDatensicherungZurueckspielen = addEntry(mnuDatei,
        QStringLiteral("mnuDatensicherungZurückspielen"), tr("Datensicherung &zurückspielen..."));
    QMenu *mnuExportieren = mnuDatei->addMenu(tr("&Exportieren"));
    mnuExportieren->setObjectName(QStringLiteral("mnuExportieren"));
    // The submenu and the entry that opens it are two objects. Both get the name, so a search for
    // a menu and a search for an action each find theirs.
    mnuExportieren->menuAction()->setObjectName(QStringLiteral("mnuExportieren"));
    QAction *mnuKundenExportieren
        = addEntry(mnuExportieren, QStringLiteral("mnuKundenExportieren"), tr("&Kunden..."));
    QAction *mnuArtikelExportieren
        = addEntry(mnuExportieren, QStringLiteral("mnuArtikelExportieren"), tr("&Artikel..."));
    QMenu *mnuImportieren = mnuDatei->addMenu(tr("&Importieren"));
    mnuImportieren->setObjectName(QStringLiteral("mnuImportieren"));
    mnuImportieren->menuAction()->setObjectName(QStringLiteral("mnuImportieren"));
    QAction *mnuKundenImportieren
        = addEntry(mnuImportieren, QStringLiteral("mnuKundenImportieren"), tr("&Kunden..."));
    QAction *mnuArtikelImportieren
        = addEntry(mnuImportieren, QStringLiteral("mnuArtikelImportieren"), tr("&Artikel..."));
    QAction *mnuDatenbankOeffnen = addEntry(mnuDatei, QStringLiteral("mnuDatenbankOeffnen"),
        tr("Datenbank ö&ffnen..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QAction *mnuNeueDatenbank
        = addEntry(mnuDatei, QStringLiteral("mnuNeueDatenbank"), tr("&Neue Datenbank..."));
    QAction *mnuVerbindungZumServer = addEntry(
        mnuDatei, QStringLiteral("mnuVerbindungZumServer"), tr("&Verbindung zum Server..."));
    m_recentMenu = mnuDatei->addMenu(tr("&Zuletzt verwendet"));
    m_recentMenu->setObjectName(QStringLiteral("mnuZuletztVerwendet"));
    m_recentMenu->menuAction()->setObjectName(QStringLiteral("mnuZuletztVerwendet"));
    // A missing file's path is told by its tooltip.
    m_recentMenu->setToolTipsVisible(true);
    // Refilled at each opening, since files may have come or gone in the meantime. The call below
    // fills it once now, so that its entries exist before it is first opened.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &frmMain::fillRecentMenu);
    fillRecentMenu();
    mnuDatei->addSeparator()->setObjectName(QStringLiteral("mnuSep01"));
    QAction *mnuProgrammBeenden
        = addEntry(mnuDatei, QStringLiteral("mnuProgrammBeenden"), tr("Programm be&enden"));

    QMenu *mnuBearbeiten = newMenu(QStringLiteral("mnuBearbeiten"), tr("&Bearbeiten"));
    QAction *mnuNeueAdresse = addEntry(mnuBearbeiten, QStringLiteral("mnuNeueAdresse"),
        tr("&Neue Adresse"), QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction *mnuAdresseBearbeiten = addEntry(mnuBearbeiten, QStringLiteral("mnuAdresseBearbeiten"),
        tr("&Adresse &bearbeiten"), QKeySequence(Qt::CTRL | Qt::Key_B));
    QAction *mnuAdresseLoeschen = addEntry(mnuBearbeiten, QStringLiteral("mnuAdresseLoeschen"),
        tr("&Adresse &löschen"), QKeySequence(Qt::CTRL | Qt::Key_L));
    // Both "Adresse" entries underline a second letter of their own.
    MenuAccessLetters::install(mnuBearbeiten);

    QMenu *mnuAnsicht = newMenu(QStringLiteral("mnuAnsicht"), tr("&Ansicht"));
    QAction *mnuNachNameSortieren = addEntry(
        mnuAnsicht, QStringLiteral("mnuNachNameSortieren"), tr("Kunden nach Namen sortieren"));
    QAction *mnuNachDatumSortieren = addEntry(mnuAnsicht, QStringLiteral("mnuNachDatumSortieren"),
        tr("Kunden nach Geburtsdatum sortieren"));

    QMenu *mnuBestellungen = newMenu(QStringLiteral("mnuBestellungen"), tr("Beste&llungen"));
    QAction *mnuNeueBestellung
        = addEntry(mnuBestellungen, QStringLiteral("mnuNeueBestellung"), tr("&Neue Bestellung"));
    QAction *mnuBestellungenDesKunden
        = addEntry(mnuBestellungen, QStringLiteral("mnuBestellungenDesKunden"),
            tr("Bestellungen des &Kunden..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction *mnuAlleBestellungen = addEntry(
        mnuBestellungen, QStringLiteral("mnuAlleBestellungen"), tr("&Alle Bestellungen..."));

    QMenu *mnuStammdaten = newMenu(QStringLiteral("mnuStammdaten"), tr("&Stammdaten"));
    QAction *mnuArtikel = addEntry(mnuStammdaten, QStringLiteral("mnuArtikel"), tr("&Artikel..."),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));

    QMenu *mnuExtras = newMenu(QStringLiteral("mnuExtras"), tr("E&xtras"));
    QAction *mnuWaehrungsRechner
        = addEntry(mnuExtras, QStringLiteral("mnuWährungsRechner"), tr("&Währungsrechner..."));

    connect(mnuTestdatenGenerieren, &QAction::triggered, this,
        [this] { runCommand([this] { mnuTestdatenGenerieren_Click(); }); });
    connect(mnuDatensicherungErstellen, &QAction::triggered, this,
        [this] { runCommand([this] { BackupCommands::createBackup(this, m_setting); }); });
    connect(mnuDatensicherungZurueckspielen, &QAction::triggered, this, [this] {
        runCommand([this] { BackupCommands::restoreBackup(this, m_setting, m_customerList); });
    });
    connect(mnuKundenExportieren, &QAction::triggered, this, [this] {
        runCommand([this] { CsvCommands::exportCustomers(this, m_setting, m_customerList); });
    });
    connect(mnuArtikelExportieren, &QAction::triggered, this,
        [this] { runCommand([this] { CsvCommands::exportArticles(this, m_setting); }); });
    connect(mnuKundenImportieren, &QAction::triggered, this, [this] {
        runCommand([this] { CsvCommands::importCustomers(this, m_setting, m_customerList); });
    });
    connect(mnuArtikelImportieren, &QAction::triggered, this,
        [this] { runCommand([this] { CsvCommands::importArticles(this, m_setting); }); });
    connect(mnuProgrammBeenden, &QAction::triggered, this,
        [this] { runCommand([this] { mnuProgrammBeenden_Click(); }); });
    connect(mnuDatenbankOeffnen, &QAction::triggered, this,
        [this] { runCommand([this] { mnuDatenbankOeffnen_Click(); }); });
    connect(mnuNeueDatenbank, &QAction::triggered, this,
        [this] { runCommand([this] { mnuNeueDatenbank_Click(); }); });
    connect(mnuVerbindungZumServer, &QAction::triggered, this,
        [this] { runCommand([this] { mnuVerbindungZumServer_Click(); }); });

    // Under the list's "Andere Datenbank wählen...": the same ways to another database.
    m_chooseMenu = new QMenu(this);
    m_chooseMenu->setObjectName(QStringLiteral("mnuAndereDatenbank"));
    // These are the File menu's own actions, not copies: one connection serves both places, and a
    // change to an entry shows in both.
    m_chooseMenu->addAction(mnuDatenbankOeffnen);
    m_chooseMenu->addAction(mnuNeueDatenbank);
    m_chooseMenu->addAction(mnuVerbindungZumServer);
    // One menu hung into two parents; its aboutToShow signal refills it whichever way it is
    // opened.
    m_chooseMenu->addMenu(m_recentMenu);
    connect(mnuWaehrungsRechner, &QAction::triggered, this,
        [this] { runCommand([this] { mnuWaehrungsRechner_Click(); }); });
    connect(mnuArtikel, &QAction::triggered, this,
        [this] { runCommand([this] { mnuArtikel_Click(); }); });
    connect(mnuNeueBestellung, &QAction::triggered, this,
        [this] { runCommand([this] { mnuNeueBestellung_Click(); }); });
    connect(mnuBestellungenDesKunden, &QAction::triggered, this,
        [this] { runCommand([this] { mnuBestellungenDesKunden_Click(); }); });
    connect(mnuAlleBestellungen, &QAction::triggered, this,
        [this] { runCommand([this] { mnuAlleBestellungen_Click(); }); });

    // The list's context menu: the same commands, for the customer under the pointer.
    m_customerMenu = new QMenu(this);
    m_customerMenu->setObjectName(QStringLiteral("mnuKundeKontext"));
    // Takes the handler as a member function pointer, so a context entry runs the same code as its
    // counterpart in the menu bar, inside runCommand() too.
    const auto addContextEntry
        = [this](const char *name, const QString &caption, void (frmMain::*command)()) {
              QAction *entry = m_customerMenu->addAction(caption);
              entry->setObjectName(QString::fromUtf8(name));
              connect(entry, &QAction::triggered, this,
                  [this, command] { runCommand([this, command] { (this->*command)(); }); });
          };
    addContextEntry(
        "mnuKontextNeueBestellung", tr("&Neue Bestellung"), &frmMain::mnuNeueBestellung_Click);
    addContextEntry("mnuKontextBestellungenDesKunden", tr("Bestellungen des &Kunden..."),
        &frmMain::mnuBestellungenDesKunden_Click);
    addContextEntry("mnuKontextAdresseBearbeiten", tr("Adresse &bearbeiten"),
        &frmMain::mnuAdresseBearbeiten_Click);
    addContextEntry(
        "mnuKontextAdresseLoeschen", tr("Adresse &löschen"), &frmMain::mnuAdresseLoeschen_Click);
    connect(mnuNeueAdresse, &QAction::triggered, this,
        [this] { runCommand([this] { mnuNeueAdresse_Click(); }); });
    connect(mnuAdresseBearbeiten, &QAction::triggered, this,
        [this] { runCommand([this] { mnuAdresseBearbeiten_Click(); }); });
    connect(mnuAdresseLoeschen, &QAction::triggered, this,
        [this] { runCommand([this] { mnuAdresseLoeschen_Click(); }); });
    connect(mnuNachNameSortieren, &QAction::triggered, this,
        [this] { runCommand([this] { mnuNachNameSortieren_Click(); }); });
    connect(mnuNachDatumSortieren, &QAction::triggered, this,
        [this] { runCommand([this] { mnuNachDatumSortieren_Click(); }); });
}

// The menu owns the new action and deletes it with itself. An empty key sequence binds no key.
QAction *frmMain::addEntry(
    QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut)
{
    QAction *entry = menu->addAction(caption);
    entry->setObjectName(name);
    entry->setShortcut(shortcut);
    return entry;
}

// Ends every exception of a command here, with this window as the box's parent, instead of letting
// it reach Qt's event loop. Handlers may therefore throw freely, and those that must tidy up first
// catch, reload and rethrow.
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
        // Set before Form_Load(), not after: that may open a box whose event loop delivers another
        // show event, and the load must not start twice. Later show events, as after hiding the
        // window, load nothing.
        m_loaded = true;
        runCommand([this] { Form_Load(); });
    }
    QMainWindow::showEvent(event);
}

void frmMain::Form_Load()
{
    // Place and size of the list belong to the window's layout.
    m_customerList->setConnectionString(m_setting);
    // The schema step once at start, on the thread of the list's first read; the list and every
    // command after it only open connections. What was read ahead serves only the setting it
    // was read for; without it the read starts now. A refused database is told once; the list
    // still loads, so that it shows the fault and offers to try again once the database can be
    // reached. A file is waited for a moment only: one that another program holds locked, or
    // that is still giving surnames their sort keys (under its progress box), goes on in its
    // thread while the window is on screen, and the list shows it once it is done. A server is
    // not waited for at all; the list shows what the step finds, also a cancel, which is the
    // user's own doing and needs no box.
    std::unique_ptr<CustomerListFirstLoad> firstLoad = std::move(m_firstLoad);
    // A read made for another setting is of no use here. It is handed to deleteWhenDone() rather
    // than destroyed by the unique_ptr, since it may still be at work.
    if (!firstLoad || firstLoad->setting() != m_setting) {
        if (firstLoad)
            firstLoad.release()->deleteWhenDone();
        firstLoad = std::make_unique<CustomerListFirstLoad>(m_setting, CustomerListModel::PageSize);
    }
    if (m_setting.isEmbedded()) {
        // A plain pointer, because ownership moves to the list at the end of this method while the
        // lambda may run later. It stays valid there: the lambda runs either right away or from
        // this object's own signal.
        CustomerListFirstLoad *pending = firstLoad.get();
        const auto told = [this, pending] {
            if (!pending->error())
                showDatabase(pending->status().readOnly);
            else if (!pending->wasCancelled())
                ErrorReport::show(this, pending->error());
        };
        // Just one of the two ways is taken. If the read ends within the wait, the result is told
        // now and the signal is never connected, so a fault does not bring up two boxes.
        if (pending->wait(DatabaseTask::QuietMilliseconds))
            told();
        else
            connect(pending, &CustomerListFirstLoad::finished, this, told);
    }
    // Must stay last: the move leaves firstLoad empty, and the wait and the connection above need
    // the object. From here on the list owns it.
    m_customerList->LoadCustomersFrom(std::move(firstLoad));
}

void frmMain::customerList_CustomerSelected(const Customer &customer)
{
    // Remembered for mnuBestellungenDesKunden_Click(), which works with this customer and not with
    // the list's selection at that time.
    AktuelleIDKunde = customer.IDKunde;
    QStringList names;
    if (!customer.Nachname.isEmpty())
        names.append(customer.Nachname);
    if (!customer.Vorname.isEmpty())
        names.append(customer.Vorname);
    // Empty parts were left out above, so no stray comma appears: "Meier" and "Anna" give "Meier,
    // Anna", and "Meier" alone stays "Meier".
    AktuelleKundeDisplay = names.join(QStringLiteral(", "));
}

void frmMain::mnuProgrammBeenden_Click()
{
    // The same way as the window's close button, close event included.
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
        // Made inside the try block so that the dialog is gone before the list is read again, on
        // success as well as after an exception.
        frmTestdatenGenerieren dialog(m_setting, this);
        dialog.TestdatenGenerieren();
    } catch (...) {
        m_customerList->LoadCustomers();
        // Passes the error on to runCommand(), which shows it once the reload has been asked for.
        throw;
    }
    m_customerList->LoadCustomers();
}

void frmMain::mnuNeueBestellung_Click()
{
    // Only for the customer the list shows selected: a filter may have hidden the one picked
    // before, and an order for a customer out of sight is a mistake waiting to happen.
    const std::optional<CustomerRow> selected = m_customerList->selectedCustomer();
    if (!selected) {
        MessageBox::information(this,
            tr("Bitte wählen Sie zuerst in der Kundenliste den Kunden aus, für den die "
               "Bestellung ist."));
        return;
    }
    // The name comes from the selected row, not from AktuelleKundeDisplay, so that it belongs to
    // the id passed below. A part of blanks only is left out.
    QStringList names;
    for (const QString &name : { selected->nachname.trimmed(), selected->vorname.trimmed() }) {
        if (!name.isEmpty())
            names.append(name);
    }
    const QString display = names.join(QStringLiteral(", "));
    // Made at first use and then kept for later orders, until switchDatabase() drops it.
    if (!m_frmNeueBestellung)
        m_frmNeueBestellung = std::make_unique<frmNeueBestellung>(m_setting, this);
    if (!m_frmNeueBestellung->NeueBestellung(selected->id, display))
        return;
    // There are three ends: false above means no notice at all, a number names the stored order,
    // and true without a number means that nothing was stored. QString::number() writes 1234
    // without a group separator, and the single arg() call leaves a "%1" inside a customer's name
    // as it is.
    if (const std::optional<qint16> number = m_frmNeueBestellung->storedNumber())
        m_statusBar->showNotice(
            tr("Bestellung %1 für %2 gespeichert.").arg(QString::number(*number), display));
    else
        m_statusBar->showNotice(
            tr("Die Bestellung hatte keine Positionen; es wurde nichts gespeichert."));
}

void frmMain::mnuBestellungenDesKunden_Click()
{
    // 0 means that no customer has been chosen yet, or that the one chosen was deleted or belonged
    // to the database used before.
    if (AktuelleIDKunde <= 0) {
        MessageBox::information(this,
            tr("Bitte wählen Sie zuerst in der Liste den Kunden aus, dessen Bestellungen Sie "
               "sehen möchten."));
        return;
    }
    // Made anew for each use, so it works with the setting now in force and switchDatabase() has
    // nothing to drop.
    frmBestellungen window(m_setting, this);
    window.BestellungenDesKunden(AktuelleIDKunde, AktuelleKundeDisplay);
}

void frmMain::mnuArtikel_Click()
{
    frmArtikel window(m_setting, this);
    window.ArtikelPflegen();
}

void frmMain::mnuAlleBestellungen_Click()
{
    frmBestellungen window(m_setting, this);
    window.AlleBestellungen();
}

void frmMain::showCustomerMenu(const QPoint &globalPos)
{
    // Not exec(): the menu works through the event loop, so tests can pick its entries.
    m_customerMenu->popup(globalPos);
}

// Makes the editor at the first call and returns the same one afterwards. This window keeps
// ownership and switchDatabase() destroys the editor, so callers must fetch it for each use and
// not hold on to the pointer.
frmAdressenPflegen *frmMain::addressEditor()
{
    if (!m_adressenPflegen)
        m_adressenPflegen = std::make_unique<frmAdressenPflegen>(m_setting, this);
    return m_adressenPflegen.get();
}

void frmMain::mnuNeueAdresse_Click()
{
    const qint32 key = addressEditor()->NeueAdresse();
    // No positive key means that no customer was added, so the list keeps its rows and its
    // selection.
    if (key <= 0)
        return;
    // Asked for before the box opens, since the box holds up this method until it is closed and
    // the list would lack the new customer for that long.
    m_customerList->LoadCustomersAndSelect(key);
    MessageBox::information(
        this, tr("Der Kunde wurde mit der ID ") + QString::number(key) + tr(" neu angelegt!"));
}

void frmMain::mnuAdresseBearbeiten_Click()
{
    // A copy of the row, so its id stays usable after the dialog, whatever happens to the list in
    // the meantime.
    const auto selected = m_customerList->selectedCustomer();
    if (!selected)
        return;
    // Also after a cancel: the customer may have been changed or deleted elsewhere meanwhile.
    try {
        addressEditor()->AdresseBearbeiten(selected->id);
    } catch (...) {
        // The reload stands on both paths, after an error as after a normal return; the rethrow
        // then leaves the error box to runCommand().
        m_customerList->LoadCustomersAndSelect(selected->id);
        throw;
    }
    m_customerList->LoadCustomersAndSelect(selected->id);
}

namespace {

// Gives "eine Bestellung" for 1 and "12 Bestellungen" for 12; with a German locale 1234 becomes
// "1.234 Bestellungen". It borrows frmMain::tr() because a free function has no translation
// context of its own.
QString ordersText(qint32 orders)
{
    return orders == 1 ? frmMain::tr("eine Bestellung")
                       : frmMain::tr("%1 Bestellungen").arg(QLocale().toString(orders));
}

} // namespace

// Asks, deletes and then repairs what the window remembers. The question is a callback into this
// window: CustomerRemoval supplies the customer's name and gets back whether to go on.
void frmMain::mnuAdresseLoeschen_Click()
{
    const auto selected = m_customerList->selectedCustomer();
    if (!selected)
        return;
    const qint32 key = selected->id;
    // Fetched before the removal, while the customer's row is still there to have a neighbour. 0
    // stands for none and leads to the plain reload at the end, as does a neighbour that cannot be
    // selected any more.
    const qint32 neighbour = m_customerList->neighbourOfSelected();
    const CustomerRemoval::Result result
        = CustomerRemoval(m_setting).remove(key, [this](const QString &name) {
              // Only Yes counts as consent; any other way out of the box gives false.
              return MessageBox::question(this,
                         tr("Soll der Kunde %1 wirklich gelöscht werden?").arg(name),
                         tr("Adresse löschen"), QMessageBox::No)
                  == QMessageBox::Yes;
          });
    switch (result.outcome) {
    // These two pass without a box. Whether the list has to change is decided below, by the result
    // itself.
    case CustomerRemoval::Outcome::Deleted:
    case CustomerRemoval::Outcome::Kept:
        break;
    case CustomerRemoval::Outcome::HasOrders:
        MessageBox::information(this,
            tr("Der Kunde %1 hat %2 und kann deshalb nicht gelöscht werden.")
                .arg(result.name, ordersText(result.orders)),
            QString(), QMessageBox::Warning);
        break;
    case CustomerRemoval::Outcome::NotFound:
        MessageBox::information(
            this, AddressStore::notFoundMessage(key), QString(), QMessageBox::Warning);
        break;
    }
    // If the customer is still in the list, rows, selection and remembered customer all stay as
    // they are.
    if (!result.leftTheList())
        return;
    // Forgotten only if it is the removed one; otherwise "Bestellungen des Kunden" would go on
    // asking for the orders of an id that is gone.
    if (AktuelleIDKunde == key) {
        AktuelleIDKunde = 0;
        AktuelleKundeDisplay.clear();
    }
    // Once the customer is gone, the list selects the one that took its place.
    if (neighbour == 0 || !m_customerList->LoadCustomersAndSelect(neighbour, key))
        m_customerList->LoadCustomers();
}

void frmMain::mnuNachNameSortieren_Click()
{
    showCustomersSorted(true);
}

void frmMain::mnuNachDatumSortieren_Click()
{
    showCustomersSorted(false);
}

// Sorting takes place outside the list, over KundenSammlung, and yields an order of keys. The list
// is touched only on success, so a refusal leaves it as it was.
void frmMain::showCustomersSorted(bool byName)
{
    CustomerSorting::Outcome outcome;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard ends with this block, which puts the cursor back before a message box can
        // open, and does so too if sorting throws.
        const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        outcome = CustomerSorting::sortCustomers(KundenSammlung, m_setting,
            byName ? CustomerSorting::By::Name : CustomerSorting::By::Date);
    }
    if (!outcome.sorted) {
        // Writes both counts with the locale's grouping: 40000 reads "40.000" in German.
        const QLocale locale;
        MessageBox::information(this,
            tr("Es sind %1 Kunden gespeichert, sortieren lassen sich höchstens %2. "
               "Die Kundenliste bleibt, wie sie war.")
                .arg(locale.toString(outcome.customers),
                    locale.toString(int(SortableCollection::MaxEntries))),
            QString(), QMessageBox::Warning);
        return;
    }
    m_customerList->showInOrder(outcome.keys);
}

// Takes everything but the read-only mark from m_setting, so a switch must replace m_setting
// before calling this.
void frmMain::showDatabase(bool readOnly)
{
    setWindowTitle(QStringLiteral("Kundora – ") + m_setting.shortName());
    // A file by its whole path: the panel has the room, and its tooltip shows what it cuts.
    const QString where = m_setting.isEmbedded()
        ? QDir::toNativeSeparators(QFileInfo(m_setting.sqlitePath()).absoluteFilePath())
        : m_setting.description();
    m_statusBar->setLastingText(readOnly ? tr("%1 – nur lesen").arg(where) : where, where);
}

// Moves the window to another database in an order that makes failure harmless: the new one is
// prepared first, and only then are the setting, the dialogs, the stored settings and the list
// changed. A KundoraError is told here and gives false, with the old database still in use. Any
// other exception leaves for runCommand(), with m_setting unchanged as well.
bool frmMain::switchDatabase(const ConnectionSetting &setting)
{
    ConnectionSetting next = setting;
    // A server setting that arrives without a password gets the one that worked earlier in this
    // run. If none is known it stays empty, and the attempt is made without it.
    if (!next.isEmbedded() && next.password.isEmpty())
        next.password = m_passwords.value(passwordKey(next));
    DatabaseStatus status;
    try {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Ends with the try block, so the wait cursor is gone before the catch branch opens its
        // box.
        const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        // The schema step of a server may wait for it: the window keeps going meanwhile.
        status = DatabaseTask::run([&next] { return Connection::prepareDatabase(next); });
    } catch (const KundoraError &error) {
        MessageBox::error(this,
            tr("%1\n\nKundora arbeitet weiter mit %2.")
                .arg(error.numberedMessage(), m_setting.description()),
            QString(), error.details());
        return false;
    }
    // Remembered only after the database could be prepared with it, so a mistyped password never
    // replaces one that works.
    if (!next.isEmbedded() && !next.password.isEmpty())
        m_passwords.insert(passwordKey(next), next.password);
    // The old setting is kept to the end, because the file it names is released only after nothing
    // here uses it any more.
    const ConnectionSetting previous = std::exchange(m_setting, next);
    // Each dialog keeps the setting it was made with; the next use makes it anew.
    m_adressenPflegen.reset();
    m_frmNeueBestellung.reset();
    m_firstLoad.reset();
    // Ids count within one database only: customer 7 of the old one may be somebody else in the
    // new one, or nobody.
    AktuelleIDKunde = 0;
    AktuelleKundeDisplay.clear();
    {
        // Written only now, so a database that could not be prepared is neither saved as the
        // current one nor added to the recent ones. The block closes this QSettings before
        // fillRecentMenu() reads through another.
        QSettings settings;
        m_setting.save(settings);
        RecentDatabases::add(settings, m_setting);
    }
    fillRecentMenu();
    showDatabase(status.readOnly);
    // Must come before the load, or the list would read from the database just left.
    m_customerList->setConnectionString(m_setting);
    m_customerList->LoadCustomers();
    // The file left behind is let go of, as at the end of a program run.
    if (previous.isEmbedded() && !previous.sameDatabase(m_setting))
        Connection::releaseDatabase(previous.sqlitePath());
    return true;
}

bool frmMain::openDatabaseFile(const QString &path)
{
    const QFileInfo file(path);
    // False for a folder as well as for a missing file. The check is needed because
    // mnuNeueDatenbank_Click() hands switchDatabase() just such an absent path to get a new file:
    // a deleted or mistyped one must not end in an empty database.
    if (!file.isFile()) {
        MessageBox::information(this,
            tr("Die Datei „%1“ gibt es nicht; bitte wählen Sie eine vorhandene Datei.")
                .arg(QDir::toNativeSeparators(path)),
            QString(), QMessageBox::Warning);
        return false;
    }
    ConnectionSetting next;
    // Made absolute, so the saved entry still means the same file when the program is next started
    // from another folder.
    next.sqliteFile = file.absoluteFilePath();
    return switchDatabase(next);
}

// Where the file dialogs open: beside the database in use, or in the home folder while a server is
// in use, which has no folder here.
QString frmMain::fileFolder() const
{
    if (m_setting.isEmbedded())
        return QFileInfo(m_setting.sqlitePath()).absolutePath();
    return QDir::homePath();
}

void frmMain::mnuDatenbankOeffnen_Click()
{
    const QString path = FileDialog::openFileName(this, tr("Datenbank öffnen"), fileFolder(),
        tr("Kundora-Datenbanken (*.sqlite *.db);;Alle Dateien (*)"));
    // An empty path means that the dialog was cancelled.
    if (!path.isEmpty())
        openDatabaseFile(path);
}

void frmMain::mnuNeueDatenbank_Click()
{
    QString path = FileDialog::saveFileName(
        this, tr("Neue Datenbank"), fileFolder(), tr("Kundora-Datenbanken (*.sqlite *.db)"), false);
    if (path.isEmpty())
        return;
    // "Laden" becomes "Laden.sqlite", while "Laden.db" keeps its ending. This comes before the
    // check for an existing file, which must see the final name: "Laden" may be free while
    // "Laden.sqlite" is taken.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sqlite");
    const QFileInfo file(path);
    // exists(), unlike isFile(), also catches a folder of that name.
    if (file.exists()) {
        MessageBox::information(this,
            tr("Die Datei „%1“ gibt es schon. Kundora überschreibt keine Datei; bitte wählen "
               "Sie einen neuen Namen oder öffnen Sie die Datei mit „Datenbank öffnen“.")
                .arg(QDir::toNativeSeparators(path)),
            QString(), QMessageBox::Warning);
        return;
    }
    ConnectionSetting next;
    next.sqliteFile = file.absoluteFilePath();
    // The result is not needed: after a failure switchDatabase() has already told the user and
    // kept the old database.
    switchDatabase(next);
}

void frmMain::mnuVerbindungZumServer_Click()
{
    // Starts from the server in use, else from the one used last.
    ConnectionSetting start = m_setting;
    if (start.isEmbedded()) {
        const QList<ConnectionSetting> recent = RecentDatabases::read(QSettings());
        // Takes the first server in the list's order. If there is none, start stays the file
        // setting and the dialog is given that.
        const auto server = std::find_if(recent.cbegin(), recent.cend(),
            [](const ConnectionSetting &entry) { return !entry.isEmbedded(); });
        if (server != recent.cend())
            start = *server;
    }
    // Fills in the password used earlier in this run, so it need not be typed again.
    if (!start.isEmbedded() && start.password.isEmpty())
        start.password = m_passwords.value(passwordKey(start));
    frmServerVerbindung dialog(start, this);
    // No value means that no server was chosen, and the window stays with its database.
    if (const auto chosen = dialog.VerbindungWaehlen())
        switchDatabase(*chosen);
}

void frmMain::fillRecentMenu()
{
    // Not clear(): the entry that brought us here may still be at work.
    for (QAction *old : m_recentMenu->actions()) {
        // Taken out at once, so that old and new entries do not stand side by side; the object
        // itself lives on until control is back in the event loop.
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    const QList<ConnectionSetting> recent = RecentDatabases::read(QSettings());
    if (recent.isEmpty()) {
        // A disabled line keeps the submenu from being empty and tells why there is nothing to
        // pick.
        QAction *none = m_recentMenu->addAction(tr("(noch keine)"));
        none->setObjectName(QStringLiteral("mnuZuletztLeer"));
        none->setEnabled(false);
        return;
    }
    int number = 0;
    for (const ConnectionSetting &entry : recent) {
        ++number;
        // The number serves as access key and as part of the object name: the first entry begins
        // with "&1" and is called mnuZuletzt1.
        QAction *action
            = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number).arg(entry.shortName()));
        action->setObjectName(QStringLiteral("mnuZuletzt%1").arg(number));
        action->setToolTip(
            entry.isEmbedded() ? QDir::toNativeSeparators(entry.sqliteFile) : entry.description());
        if (entry.isEmbedded()) {
            // A missing file stays listed but cannot be picked, and becomes available again at a
            // later opening once the file is back. openDatabaseFile() checks once more, as the
            // file may vanish while the menu is open.
            action->setEnabled(QFileInfo(entry.sqliteFile).isFile());
            // The path is captured by value, and so is the setting in the server branch, because
            // entry refers into a local list that is gone by the time the user picks something.
            connect(action, &QAction::triggered, this, [this, path = entry.sqliteFile] {
                runCommand([this, path] { openDatabaseFile(path); });
            });
        } else {
            // A server is not tried out here, which could hold up the menu; switchDatabase() finds
            // out whether it can be reached and looks up its password.
            connect(action, &QAction::triggered, this,
                [this, entry] { runCommand([this, entry] { switchDatabase(entry); }); });
        }
    }
}
