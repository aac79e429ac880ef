#pragma once

#include "collection/SortableCollection.h"
#include "data/ConnectionSetting.h"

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
    frmAdressenPflegen *m_adressenPflegen = nullptr; // a child of the window
    bool m_loaded = false;
    QMenu *m_customerMenu = nullptr; // the list's context menu
    std::unique_ptr<CustomerListFirstLoad> m_firstLoad;
    // The one order dialog of the program run, made at its first use.
    std::unique_ptr<frmNeueBestellung> m_frmNeueBestellung;
};
