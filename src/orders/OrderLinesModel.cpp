#include "orders/OrderLinesModel.h"

#include <QLocale>

OrderLinesModel::OrderLinesModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

std::optional<QString> OrderLinesModel::add(const ArticleRow &article, qint32 stueck)
{
    if (std::optional<QString> refusal = m_draft.refusal(article, stueck))
        return refusal;
    const int row = int(m_draft.size());
    beginInsertRows(QModelIndex(), row, row);
    m_draft.add(article, stueck);
    endInsertRows();
    Q_EMIT linesChanged();
    return std::nullopt;
}

void OrderLinesModel::remove(int row)
{
    if (row < 0 || row >= m_draft.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_draft.removeKeepingPositions(row);
    endRemoveRows();
    m_draft.renumber();
    // The lines below moved up, so their positions changed.
    if (row < m_draft.size())
        Q_EMIT dataChanged(
            index(row, Pos), index(int(m_draft.size()) - 1, Pos), { Qt::DisplayRole });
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
        return QVariant::fromValue(alignment(index.column()) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const OrderLine &line = m_draft.lines().at(index.row());
    const QLocale locale;
    switch (index.column()) {
    case Pos:
        return locale.toString(line.pos);
    case Stueck:
        return locale.toString(line.stueck);
    case Name:
        return line.article.name;
    case Kategorie:
        return line.article.kategorie;
    case NettoPreis:
        return line.article.nettoPreis ? line.article.nettoPreis->toString(locale, 2) : QString();
    case Mwst:
        return line.article.mwst ? QString::number(*line.article.mwst) : QString();
    default:
        break;
    }
    return QVariant();
}

QVariant OrderLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(section) | Qt::AlignVCenter);
    return QVariant();
}

QString OrderLinesModel::title(int column)
{
    switch (column) {
    case Pos:
        return QStringLiteral("Pos");
    case Stueck:
        return QStringLiteral("Stück");
    case Name:
        return QStringLiteral("Name");
    case Kategorie:
        return QStringLiteral("Kategorie");
    case NettoPreis:
        return QStringLiteral("Netto-Preis");
    case Mwst:
        return QStringLiteral("Mwst.");
    default:
        break;
    }
    return QString();
}

Qt::Alignment OrderLinesModel::alignment(int column)
{
    return column == NettoPreis || column == Mwst ? Qt::AlignRight : Qt::AlignLeft;
}

double OrderLinesModel::width(int column)
{
    switch (column) {
    case Pos:
        return 1200;
    case Stueck:
        return 600;
    case Name:
        return 2000;
    case Kategorie:
        return 1500;
    case NettoPreis:
        return 1000;
    case Mwst:
        return 800;
    default:
        break;
    }
    return 0;
}
