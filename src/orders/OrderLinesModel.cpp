/*
 * Shows an OrderDraft as a table and reports its changes to the views. The model owns the draft
 * and hands it out only as const, so changes pass through add() and remove(), which wrap them in
 * Qt's begin and end calls and finish with linesChanged(). data() reads straight from the draft
 * and keeps no copy of the cells.
 */
#include "orders/OrderLinesModel.h"

#include "orders/ListColumns.h"

#include <QLocale>

namespace {
const ListColumns<OrderLinesModel::ColumnCount> Columns({ {
    { u"Pos", Qt::AlignLeft, 1200 },
    { u"Stück", Qt::AlignLeft, 600 },
    { u"Name", Qt::AlignLeft, 2000 },
    { u"Kategorie", Qt::AlignLeft, 1500 },
    { u"Netto-Preis", Qt::AlignRight, 1000 },
    { u"Mwst.", Qt::AlignRight, 800 },
} });
// the article's cells last, in the order articleCellText() knows them
static_assert(OrderLinesModel::Kategorie == OrderLinesModel::Name + 1
    && OrderLinesModel::NettoPreis == OrderLinesModel::Name + 2
    && OrderLinesModel::Mwst == OrderLinesModel::Name + 3
    && OrderLinesModel::ColumnCount == OrderLinesModel::Name + 4);
} // namespace

OrderLinesModel::OrderLinesModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

std::optional<QString> OrderLinesModel::add(const ArticleRow &article, qint32 stueck)
{
    // Asked before beginInsertRows(), because an announced insertion must take place; a refusal
    // thus leaves the views untouched.
    if (std::optional<QString> refusal = m_draft.refusal(article, stueck))
        return refusal;
    const int row = int(m_draft.size());
    beginInsertRows(QModelIndex(), row, row);
    // The result can be ignored, as the same check has just passed for these arguments.
    m_draft.add(article, stueck);
    endInsertRows();
    Q_EMIT linesChanged();
    return std::nullopt;
}

void OrderLinesModel::remove(int row)
{
    // OrderDraft throws for such an index; here a row like -1 is simply ignored.
    if (row < 0 || row >= m_draft.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_draft.removeKeepingPositions(row);
    endRemoveRows();
    // Renumbering waits for endRemoveRows(), so that dataChanged() speaks of rows the views
    // already know. Removing row 1 of 4 leaves rows 0 to 2, and rows 1 to 2 are reported; removing
    // the last row reports none.
    m_draft.renumber();
    // The lines below moved up, so their positions changed.
    if (row < m_draft.size())
        Q_EMIT dataChanged(
            index(row, Pos), index(int(m_draft.size()) - 1, Pos), { Qt::DisplayRole });
    // Sent last, so a listener that reads draft() finds the final positions.
    Q_EMIT linesChanged();
}

int OrderLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_draft.size());
}

int OrderLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant OrderLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return Columns.alignmentRole(index.column());
    if (role != Qt::DisplayRole)
        return QVariant();
    const OrderLine &line = m_draft.lines().at(index.row());
    const QLocale locale;
    // Pos and Stueck lie before Name and would give negative offsets, so they are answered here.
    // The locale may group digits: 12345 reads 12.345 in German.
    switch (index.column()) {
    case Pos:
        return locale.toString(line.pos);
    case Stueck:
        return locale.toString(line.stueck);
    default:
        break;
    }
    return articleCellText(line.article, index.column() - Name, locale);
}

QVariant OrderLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return Columns.headerData(*this, section, orientation, role);
}

QString OrderLinesModel::title(int column)
{
    return Columns.title(column);
}

Qt::Alignment OrderLinesModel::alignment(int column)
{
    return Columns.alignment(column);
}

double OrderLinesModel::width(int column)
{
    return Columns.width(column);
}
