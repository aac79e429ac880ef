/*
 * Lists the lines of one order, copied in when the order is selected and dropped when none is.
 * Price, rate and net amount are not read straight from the line but come through StoredOrder's
 * rules, which fall back to the article's data where the line keeps no value. A test for the kept
 * value marks the cell, so that a delegate can draw it differently and the tool tip can explain
 * it.
 */
#include "orderhistory/OrderPositionsModel.h"

#include "orders/ListColumns.h"

#include <QLocale>

namespace {
// In the order of the Column enum, since title, width and alignment are fetched by column number.
const ListColumns<OrderPositionsModel::ColumnCount> Columns({ {
    { u"Pos", Qt::AlignRight, 600 },
    { u"Stück", Qt::AlignRight, 850 },
    { u"Artikelnummer", Qt::AlignLeft, 1700 },
    { u"Name", Qt::AlignLeft, 2600 },
    { u"Kategorie", Qt::AlignLeft, 1500 },
    { u"Einzelpreis", Qt::AlignRight, 1300 },
    { u"Mwst.", Qt::AlignRight, 800 },
    { u"Netto", Qt::AlignRight, 1400 },
} });
}

OrderPositionsModel::OrderPositionsModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

QString OrderPositionsModel::articlePriceNote()
{
    return QStringLiteral("Preis aus dem aktuellen Artikelstamm");
}

void OrderPositionsModel::setOrder(const StoredOrder &order)
{
    beginResetModel();
    m_lines = order.lines;
    endResetModel();
}

void OrderPositionsModel::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

int OrderPositionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int OrderPositionsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OrderPositionsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return Columns.alignmentRole(index.column());
    const ArchivedLine &line = m_lines.at(index.row());
    // Decided per cell: a line may keep its price but not its rate, and then the rate alone is
    // marked. The net amount carries no mark, even when it rests on such a value.
    const bool fromArticle = (index.column() == Einzelpreis && !line.einzelpreis)
        || (index.column() == Mwst && !line.mwstSatz);
    if (role == FromArticleRole)
        return fromArticle;
    if (role == Qt::ToolTipRole && fromArticle)
        return articlePriceNote();
    if (role != Qt::DisplayRole)
        return QVariant();
    const QLocale locale;
    switch (index.column()) {
    case Pos:
        // Counted from the row, starting at 1, not read from the line.
        return locale.toString(index.row() + 1);
    case Stueck:
        return locale.toString(line.stueck);
    case Artikelnummer:
        return line.artikelnummer;
    case Name:
        return line.artikelname;
    case Kategorie:
        return line.kategorie;
    case Einzelpreis: {
        // With no price in either place the cell stays empty, while the net amount is still
        // calculated, from a default Currency.
        const std::optional<Currency> price = StoredOrder::einzelpreis(line);
        return price ? StoredOrder::unitPriceText(*price, locale) : QString();
    }
    case Mwst: {
        // The test is for a missing rate, not for zero: a rate of 0 shows as "0 %".
        const std::optional<qint16> rate = StoredOrder::mwst(line);
        return rate ? QStringLiteral("%1 %").arg(*rate) : QString();
    }
    case Netto:
        return StoredOrder::priced(line).netto().toString(locale, 2);
    default:
        break;
    }
    return QVariant();
}

QVariant OrderPositionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return Columns.headerData(*this, section, orientation, role);
}

QString OrderPositionsModel::title(int column)
{
    return Columns.title(column);
}

double OrderPositionsModel::width(int column)
{
    return Columns.width(column);
}
