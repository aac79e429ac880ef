#pragma once

#include "data/ConnectionSetting.h"
#include "orderhistory/StoredOrder.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class OrderFilterModel;
class OrderListModel;
class OrderPositionsModel;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QPrinter;
class QPushButton;
class QTreeView;

// The orders window: the orders of one customer, or all orders of a period, one row per order
// number, with the lines of the selected order below. From here an order is cancelled, printed
// or saved as a PDF file. Shown modally; the window reads the database when it opens and after
// each change, on a connection of its own each time.
class frmBestellungen : public QDialog
{
    Q_OBJECT

public:
    explicit frmBestellungen(ConnectionSetting setting, QWidget *parent = nullptr);
    ~frmBestellungen() override;

    // Fill the window and show it modally until it is closed.
    void BestellungenDesKunden(qint32 idKunde, const QString &kundeDisplay);
    void AlleBestellungen();

    // What the two do before the window is shown, for tests that drive it without exec().
    // A failing database step throws before anything is shown.
    void prepareCustomer(qint32 idKunde, const QString &kundeDisplay);
    // The period from one day to the other; by default the last twelve months up to today.
    void prepareAll(QDate from = QDate(), QDate to = QDate());

    // The selected order, or none.
    std::optional<StoredOrder> selectedOrder() const;
    bool selectOrder(qint16 bestellungsNr);

    // The commands of the buttons. Cancelling asks first; printing and saving show Qt's print
    // dialog or a file dialog (through the seams below in tests).
    void cancelSelected();
    void printSelected();
    void savePdfSelected();

    // Test seams: instead of the print dialog, a function that sets the printer up and says
    // whether to print; instead of the file dialog, one that returns the chosen path (empty:
    // cancelled) for the proposed one.
    using PrinterSetup = std::function<bool(QPrinter &)>;
    using FileChooser = std::function<QString(const QString &proposed)>;
    static void setPrinterSetupForTests(PrinterSetup setup);
    static void setFileChooserForTests(FileChooser chooser);
    // Runs between the check and the delete of a cancel (tests widen races with it).
    void setCancelHookForTests(std::function<void()> hook) { m_cancelHook = std::move(hook); }

private:
    void buildWindow();
    void load();
    void showOrderCount();
    void showSelectedOrder();
    void setPeriodDefaults();

    ConnectionSetting m_setting;
    std::optional<qint32> m_idKunde; // empty: all orders of the period
    std::function<void()> m_cancelHook;

    OrderListModel *m_orders = nullptr;
    OrderFilterModel *m_filter = nullptr;
    OrderPositionsModel *m_positions = nullptr;

    QLabel *lblKunde = nullptr;
    QWidget *m_periodRow = nullptr;
    QDateEdit *dtpVon = nullptr;
    QDateEdit *dtpBis = nullptr;
    QLineEdit *txtSuche = nullptr;
    QTreeView *lvwBestellungen = nullptr;
    QLabel *lblKeineBestellungen = nullptr;
    QLabel *lblPositionen = nullptr;
    QTreeView *lvwPositionen = nullptr;
    QLabel *lblHinweis = nullptr;
    QPushButton *cmdStornieren = nullptr;
    QPushButton *cmdDrucken = nullptr;
    QPushButton *cmdPdfSpeichern = nullptr;
    QPushButton *cmdSchliessen = nullptr;
};
