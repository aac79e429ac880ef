#pragma once

#include "orderhistory/StoredOrder.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>

// The orders of the orders window, one row per order number, newest first. Each column sorts
// by its value (SortRole), not by its text.
class OrderListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Nummer, Datum, Kunde, Positionen, Netto, Mwst, Brutto, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;

    explicit OrderListModel(QObject *parent = nullptr);

    void setOrders(QList<StoredOrder> orders);
    const QList<StoredOrder> &orders() const { return m_orders; }
    const StoredOrder &orderAt(int row) const { return m_orders.at(row); }
    // The row of the order, -1 when it is not shown.
    int rowOf(qint16 bestellungsNr) const;
    void removeOrder(qint16 bestellungsNr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString title(int column);
    static double width(int column); // twips

private:
    QList<StoredOrder> m_orders;
};

// The filter of the all-orders view: the order number begins with the text typed, or the
// customer's name contains it, whatever the case.
class OrderFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit OrderFilterModel(QObject *parent = nullptr);
    void setFilterText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
};
