#include "orders/ArticleListModel.h"

#include <QLocale>

ArticleListModel::ArticleListModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void ArticleListModel::setArticles(QList<ArticleRow> articles)
{
    beginResetModel();
    m_articles = std::move(articles);
    endResetModel();
}

int ArticleListModel::rowOfKey(const QString &key) const
{
    for (qsizetype row = 0; row < m_articles.size(); ++row) {
        if (m_articles.at(row).key() == key)
            return int(row);
    }
    return -1;
}

int ArticleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_articles.size());
}

int ArticleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArticleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const ArticleRow &article = m_articles.at(index.row());
    if (role == KeyRole)
        return article.key();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(index.column()) | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case Nummer:
        return article.nummer;
    case Name:
        return article.name;
    case Kategorie:
        return article.kategorie;
    case NettoPreis:
        return article.nettoPreis ? article.nettoPreis->toString(QLocale(), 2) : QString();
    case Mwst:
        return article.mwst ? QString::number(*article.mwst) : QString();
    default:
        break;
    }
    return QVariant();
}

QVariant ArticleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(section) | Qt::AlignVCenter);
    return QVariant();
}

QString ArticleListModel::title(int column)
{
    switch (column) {
    case Nummer:
        return QStringLiteral("Nummer");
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

Qt::Alignment ArticleListModel::alignment(int column)
{
    return column == NettoPreis || column == Mwst ? Qt::AlignRight : Qt::AlignLeft;
}

double ArticleListModel::width(int column)
{
    switch (column) {
    case Nummer:
        return 1200;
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
