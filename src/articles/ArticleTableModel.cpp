#include "articles/ArticleTableModel.h"

#include "articles/ArticleInput.h"
#include "articles/ArticleSearch.h"

#include <QLocale>

#include <algorithm>
#include <numeric>

namespace {

struct ColumnInfo
{
    const char16_t *title;
    Qt::Alignment alignment;
    double width;
};

constexpr ColumnInfo Columns[ArticleTableModel::ColumnCount] = {
    { u"Artikelnummer", Qt::AlignLeft, 1800 },
    { u"Name", Qt::AlignLeft, 3000 },
    { u"Kategorie", Qt::AlignLeft, 2000 },
    { u"Netto-Preis", Qt::AlignRight, 1300 },
    { u"Mwst.", Qt::AlignRight, 800 },
};

bool known(int column)
{
    return column >= 0 && column < ArticleTableModel::ColumnCount;
}

} // namespace

ArticleTableModel::ArticleTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void ArticleTableModel::setArticles(QList<ArticleRow> articles)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(std::size_t(articles.size()));
    for (ArticleRow &article : articles) {
        Row row;
        row.foldedNummer = article.nummer.toCaseFolded();
        row.article = std::move(article);
        m_rows.push_back(std::move(row));
    }
    m_searchTexts = false;
    m_sorted.resize(m_rows.size());
    order();
    filter();
    endResetModel();
}

void ArticleTableModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    beginResetModel();
    m_searchText = text;
    filter();
    endResetModel();
}

void ArticleTableModel::sort(int column, Qt::SortOrder order)
{
    if (!known(column))
        return;
    beginResetModel();
    m_sortColumn = column;
    m_sortOrder = order;
    this->order();
    filter();
    endResetModel();
}

void ArticleTableModel::ensureSearchTexts()
{
    if (m_searchTexts)
        return;
    for (Row &row : m_rows) {
        row.folded = ArticleSearch::haystack(row.article);
        // Folding keeps the separators, so the texts are found again inside the haystack.
        row.nameStart = row.folded.indexOf(QChar(1)) + 1;
        row.kategorieStart = row.folded.indexOf(QChar(1), row.nameStart) + 1;
    }
    m_searchTexts = true;
}

QStringView ArticleTableModel::foldedText(const Row &row, int column) const
{
    const QStringView all(row.folded);
    switch (column) {
    case Nummer:
        return row.foldedNummer;
    case Name:
        return all.sliced(row.nameStart, row.kategorieStart - 1 - row.nameStart);
    default:
        break;
    }
    return all.sliced(row.kategorieStart);
}

bool ArticleTableModel::lessThan(const Row &a, const Row &b) const
{
    switch (m_sortColumn) {
    case NettoPreis:
        // Articles without a price first, as the empty texts of the other columns.
        return a.article.nettoPreis < b.article.nettoPreis;
    case Mwst:
        return a.article.mwst < b.article.mwst;
    default:
        break;
    }
    const int folded = foldedText(a, m_sortColumn).compare(foldedText(b, m_sortColumn));
    if (folded != 0)
        return folded < 0;
    return false;
}

void ArticleTableModel::order()
{
    // Stable from the order given (the store's, by key), so equal values keep it in both
    // directions.
    std::iota(m_sorted.begin(), m_sorted.end(), 0);
    if (m_sortColumn == Name || m_sortColumn == Kategorie)
        ensureSearchTexts();
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [this, descending](int a, int b) {
        const Row &first = m_rows[std::size_t(a)];
        const Row &second = m_rows[std::size_t(b)];
        return descending ? lessThan(second, first) : lessThan(first, second);
    });
}

void ArticleTableModel::filter()
{
    m_shown.clear();
    const QString needle = ArticleSearch::needle(m_searchText);
    if (needle.isEmpty()) {
        m_shown = m_sorted;
        return;
    }
    ensureSearchTexts();
    for (int row : m_sorted) {
        if (ArticleSearch::matches(m_rows[std::size_t(row)].folded, needle))
            m_shown.push_back(row);
    }
}

const ArticleRow &ArticleTableModel::articleAt(int row) const
{
    return m_rows.at(std::size_t(m_shown.at(std::size_t(row)))).article;
}

int ArticleTableModel::rowOfId(qint32 id) const
{
    for (std::size_t row = 0; row < m_shown.size(); ++row) {
        if (m_rows[std::size_t(m_shown[row])].article.id == id)
            return int(row);
    }
    return -1;
}

int ArticleTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int ArticleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArticleTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const ArticleRow &article = articleAt(index.row());
    switch (role) {
    case IdRole:
        return article.id;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(index.column()) | Qt::AlignVCenter);
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (index.column()) {
    case Nummer:
        return article.nummer;
    case Name:
        return article.name;
    case Kategorie:
        return article.kategorie;
    case NettoPreis:
        return article.nettoPreis ? ArticleInput::priceText(*article.nettoPreis, QLocale())
                                  : QString();
    default:
        break;
    }
    return article.mwst ? QStringLiteral("%1 %").arg(QLocale().toString(*article.mwst)) : QString();
}

QVariant ArticleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !known(section))
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return title(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(section) | Qt::AlignVCenter);
    return QVariant();
}

QString ArticleTableModel::title(int column)
{
    return known(column) ? QString::fromUtf16(Columns[column].title) : QString();
}

Qt::Alignment ArticleTableModel::alignment(int column)
{
    return known(column) ? Columns[column].alignment : Qt::AlignLeft;
}

double ArticleTableModel::width(int column)
{
    return known(column) ? Columns[column].width : 0;
}
