#pragma once

#include "customerlist/Customer.h"
#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QList>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CustomerListFirstLoad;
class CustomerListModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QTableView;
class QThread;

// The customer list that fills the main window: a filter field, the sortable list of all
// customers, and in place of the list a message when the database cannot be reached.
class InteropUserControl : public QWidget
{
    Q_OBJECT

public:
    // How long typing must pause before the list is narrowed.
    static constexpr int FilterDelayMs = 150;

    explicit InteropUserControl(QWidget *parent = nullptr);
    ~InteropUserControl() override;

    void setConnectionString(const ConnectionSetting &setting);
    ConnectionSetting ConnectionString() const { return m_setting; }

    // Reads the customers anew; database trouble is shown in the list area, never thrown.
    // A server is first reached from a thread of its own, so the window never waits for a
    // server that does not answer; meanwhile the list says whom it is connecting to.
    void LoadCustomers();
    // The same, from what was read ahead for this setting while the window was built; while
    // that is still at work the list says whom it is connecting to, as above.
    void LoadCustomersFrom(std::unique_ptr<CustomerListFirstLoad> firstLoad);
    bool isConnecting() const { return m_probe != nullptr || m_firstLoad != nullptr; }

    // Reads the customers anew and selects the one with the key, also when the filter would
    // leave it out (the filter is then cleared). False when it is not there at all. removed:
    // a customer just deleted, which helps to place the one selected without counting.
    bool LoadCustomersAndSelect(qint32 key, qint32 removed = 0);

    // The highlighted customer; none when no row is selected.
    std::optional<CustomerRow> selectedCustomer() const;
    // The customer below the selected one, else the one above it; 0 when there is none. What
    // the list selects once the selected customer is gone.
    qint32 neighbourOfSelected() const;
    // Shows the customers in this order of their keys until the user sorts by a column or the
    // list is loaded anew.
    void showInOrder(const QList<qint32> &keys);

    CustomerListModel *model() const { return m_model; }

    // The width a column never goes below unless the user makes it narrower; the sorted
    // column's has room for the sort arrow. A list wider than the columns need shares the rest
    // among the columns the user has not sized (ColumnShares); the user's own widths are kept
    // in the settings for the next start.
    int columnMinimumWidth(int column) const;

Q_SIGNALS:
    void CustomerSelected(const Customer &customer);
    // Double-click or Enter on a row: the user wants to open that customer.
    void CustomerActivated(const Customer &customer);
    // Right click on a row, or the menu key: the row is now the selected one, and its menu is
    // wanted at the global position.
    void CustomerMenuRequested(const Customer &customer, const QPoint &globalPos);
    // "Andere Datenbank wählen..." on the failure page; the button, to place a menu under it.
    void OtherDatabaseRequested(QWidget *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter();
    void showList();
    void showFailure(const QString &message, const QString &details);
    void showConnecting();
    void startProbe();
    void firstLoadDone();
    void runAfterPaint();
    void probeDone(
        const ConnectionSetting &setting, const QString &message, const QString &details);
    void loadNow();
    void updateCount();
    void updateSortIndicator();
    void shareColumnWidths();
    void sectionResized(int column, int oldSize, int newSize);
    void reportCurrent(const QModelIndex &current);
    void activate(const QModelIndex &index);
    void requestMenu(const QPoint &pos);
    int selectedRow() const;

    ConnectionSetting m_setting;
    CustomerListModel *m_model;
    QLineEdit *m_filter;
    QLabel *m_count;
    QStackedWidget *m_pages;
    QTableView *m_view;
    QLabel *m_failure;
    QLabel *m_details;
    QPushButton *m_showDetails;
    QPushButton *m_retry;
    QPushButton *m_chooseOther;
    QLabel *m_connecting;
    QLabel *m_emptyHint;
    QTimer m_filterDelay;
    // What waits for the list's next paint, at most this long.
    std::function<void()> m_afterPaint;
    QTimer m_afterPaintDelay;
    static constexpr int AfterPaintMs = 100;
    QList<int> m_minimumWidths;
    QList<int> m_sortedMinimumWidths;
    QList<int> m_userWidths;
    QWidget *m_listViewport = nullptr;
    QWidget *m_headerViewport = nullptr;
    bool m_sharingWidths = false;
    bool m_headerPressed = false;
    // End pressed while the filter's rows were counted, with its modifiers: pressed again once
    // the count is there.
    std::optional<Qt::KeyboardModifiers> m_endWhenCounted;
    std::unique_ptr<QThread> m_probe;
    std::unique_ptr<CustomerListFirstLoad> m_firstLoad;
};
