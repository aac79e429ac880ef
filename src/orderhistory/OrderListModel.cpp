/*
 * Presents the loaded orders as a flat table and narrows that table by a search text. The list is
 * replaced as a whole or loses single rows, each time between the begin and end calls that keep
 * attached proxies and views in step. A cell can be asked for as display text or as the value to
 * sort by. The proxy decides on a row from the order itself, not from the cell text; once sorted
 * or filtered, its row numbers must be mapped before they are used on the list.
 */
#include "orderhistory/OrderListModel.h"

#include "orders/ListColumns.h"

#include <QLocale>

namespace {
// Looked up by column number, so the entries must keep the order of the Column enum.
const ListColumns<OrderListModel::ColumnCount> Columns({ {
    { u"Bestellungs-Nr", Qt::AlignRight, 1650 },
    { u"Bestelldatum", Qt::AlignLeft, 1700 },
    { u"Kunde", Qt::AlignLeft, 2600 },
    { u"Positionen", Qt::AlignRight, 1300 },
    { u"Netto", Qt::AlignRight, 1400 },
    { u"Mwst.", Qt::AlignRight, 1200 },
    { u"Brutto", Qt::AlignRight, 1400 },
} });
}

OrderListModel::OrderListModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void OrderListModel::setOrders(QList<StoredOrder> orders)
{
    beginResetModel();
    m_orders = std::move(orders);
    endResetModel();
}

int OrderListModel::rowOf(qint16 bestellungsNr) const
{
    // The row found is one of this model; a proxy may show the order in another row or not at all.
    for (qsizetype row = 0; row < m_orders.size(); ++row) {
        if (m_orders.at(row).bestellungsNr == bestellungsNr)
            return int(row);
    }
    return -1;
}

void OrderListModel::removeOrder(qint16 bestellungsNr)
{
    const int row = rowOf(bestellungsNr);
    // An unknown number leaves before beginRemoveRows, which must be given a row that exists.
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_orders.removeAt(row);
    endRemoveRows();
}

int OrderListModel::rowCount(const QModelIndex &parent) const
{
    // A row has no children; without the 0 a tree view would find the whole list again below each
    // order.
    return parent.isValid() ? 0 : int(m_orders.size());
}

int OrderListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OrderListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return Columns.alignmentRole(index.column());
    if (role != Qt::DisplayRole && role != SortRole)
        return QVariant();
    const StoredOrder &order = m_orders.at(index.row());
    const bool display = role == Qt::DisplayRole;
    const QLocale locale;
    // Sorting gets the whole number of ten-thousandths: 12,50 goes out as 125000, and 200,00 sorts
    // below 1.000,00, which as text it would not. The return type is spelled out because the two
    // branches return different types.
    const auto amount = [&](Currency value) -> QVariant {
        if (display)
            return value.toString(locale, 2);
        return qlonglong(value.tenThousandths());
    };
    switch (index.column()) {
    case Nummer:
        return display ? QVariant(QString::number(order.bestellungsNr))
                       : QVariant(int(order.bestellungsNr));
    case Datum:
        if (display)
            return order.bestellDatum.toString(QStringLiteral("dd.MM.yyyy"));
        return order.bestellDatum;
    case Kunde:
        return order.kunde();
    case Positionen:
        return display ? QVariant(locale.toString(order.lines.size()))
                       : QVariant(qlonglong(order.lines.size()));
    case Netto:
        return amount(order.sums.netto);
    case Mwst:
        return amount(order.sums.steuer);
    case Brutto:
        return amount(order.sums.brutto);
    default:
        break;
    }
    return QVariant();
}

QVariant OrderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return Columns.headerData(*this, section, orientation, role);
}

QString OrderListModel::title(int column)
{
    return Columns.title(column);
}

double OrderListModel::width(int column)
{
    return Columns.width(column);
}

OrderFilterModel::OrderFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(OrderListModel::SortRole);
    // Case and locale matter for the customer's name alone; the other columns give numbers or
    // dates for SortRole.
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
}

void OrderFilterModel::setFilterText(const QString &text)
{
    // Trimmed before the comparison, so a blank typed after a word does not filter again.
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateRowsFilter();
}

bool OrderFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty() || sourceParent.isValid())
        return true;
    const auto *orders = qobject_cast<const OrderListModel *>(sourceModel());
    if (!orders)
        return true;
    const StoredOrder &order = orders->orderAt(sourceRow);
    // "12" finds 12 and 1234 but not 312. The number is written without group separators, as the
    // list shows it.
    return QString::number(order.bestellungsNr).startsWith(m_text)
        || order.kunde().contains(m_text, Qt::CaseInsensitive);
}
