#pragma once

#include "collection/SortableCollection.h"
#include "data/ConnectionSetting.h"

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class ClockStatusBar;
class CustomerListFirstLoad;
class frmAdressenPflegen;
class InteropUserControl;
class QAction;
class QMenu;
class frmNeueBestellung;
struct Customer;
struct DatabaseStatus;

// The program's only top-level window: the customer list, the status bar and the menus that
// lead to everything else.
class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    // Every command and dialog of the window works on the database of the setting.
    explicit frmMain(const ConnectionSetting &setting, QWidget *parent = nullptr);
    // With the first page of the list read ahead while the window is built, when it was read
    // for the window's setting.
    frmMain(const ConnectionSetting &setting, std::unique_ptr<CustomerListFirstLoad> firstLoad,
        QWidget *parent = nullptr);
    ~frmMain() override;

    // Runs one command; an error ends the command with a message box, never the program.
    void runCommand(const std::function<void()> &command);

    InteropUserControl *customerList() const { return m_customerList; }
    ClockStatusBar *statusPanels() const { return m_statusBar; }
    // The one address editor of the program run, made at its first use.
    frmAdressenPflegen *addressEditor();

    const ConnectionSetting &connectionSetting() const { return m_setting; }
    // Works from now on with the database of the setting, once it has passed the start-up
    // step: the dialogs are made anew for it, the list is reloaded, the choice is kept for the
    // next start and heads the recent ones. A database that fails the step leaves the one in
    // use as it was and is told in a box. True when switched.
    bool switchDatabase(const ConnectionSetting &setting);
    // An existing SQLite file; a missing one is told, never made.
    bool openDatabaseFile(const QString &path);
    // "Zuletzt verwendet", filled from the settings; and the menu under the list's
    // "Andere Datenbank wählen...".
    QMenu *recentMenu() const { return m_recentMenu; }
    QMenu *chooseDatabaseMenu() const { return m_chooseMenu; }
    // The customer picked last in the list; what "Neue Bestellung" works for.
    qint32 currentCustomerId() const { return AktuelleIDKunde; }
    const QString &currentCustomerDisplay() const { return AktuelleKundeDisplay; }
    const SortableCollection &customerCollection() const { return KundenSammlung; }
    // The list's context menu, for the customer right-clicked last.
    QMenu *customerMenu() const { return m_customerMenu; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createMenus();
    QAction *addEntry(QMenu *menu, const QString &name, const QString &caption,
        const QKeySequence &shortcut = QKeySequence());
    void Form_Load();
    void customerList_CustomerSelected(const Customer &customer);
    void mnuProgrammBeenden_Click();
    void mnuDatenbankOeffnen_Click();
    void mnuNeueDatenbank_Click();
    void mnuVerbindungZumServer_Click();
    void fillRecentMenu();
    void showDatabase(bool readOnly);
    QString fileFolder() const;
    void mnuWaehrungsRechner_Click();
    void mnuTestdatenGenerieren_Click();
    void mnuNeueBestellung_Click();
    void mnuBestellungenDesKunden_Click();
    void mnuAlleBestellungen_Click();
    void mnuArtikel_Click();
    void showCustomerMenu(const QPoint &globalPos);
    void mnuNeueAdresse_Click();
    void mnuAdresseBearbeiten_Click();
    void mnuAdresseLoeschen_Click();
    void mnuNachNameSortieren_Click();
    void mnuNachDatumSortieren_Click();
    void showCustomersSorted(bool byName);

    ConnectionSetting m_setting;
    qint32 AktuelleIDKunde = 0;
    QString AktuelleKundeDisplay;
    // Filled with all customers by the two sort commands of "Ansicht".
    SortableCollection KundenSammlung;
    InteropUserControl *m_customerList;
    ClockStatusBar *m_statusBar;
    std::unique_ptr<frmAdressenPflegen> m_adressenPflegen; // a child of the window
    bool m_loaded = false;
    QMenu *m_customerMenu = nullptr; // the list's context menu
    QMenu *m_recentMenu = nullptr;
    QMenu *m_chooseMenu = nullptr;
    // Passwords the user typed for a server, for this program run only.
    QHash<QString, QString> m_passwords;
    std::unique_ptr<CustomerListFirstLoad> m_firstLoad;
    // The one order dialog of the program run, made at its first use.
    std::unique_ptr<frmNeueBestellung> m_frmNeueBestellung;
};
