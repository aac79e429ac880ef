/*
 * Serves a table of articles to Qt views and narrows it by a search text. setArticles() stores the
 * rows and folds one search text per article; setFilter() then fills m_shown with the indices of
 * the matching articles and leaves the articles in place. Row numbers pass through articleAt(),
 * which maps a shown row to its article, so a row number holds only until either setter resets the
 * model.
 */
#include "orders/ArticleListModel.h"

#include "articles/ArticleSearch.h"
#include "orders/ListColumns.h"

#include <QLocale>

namespace {
const ListColumns<ArticleListModel::ColumnCount> Columns({ {
    { u"Nummer", Qt::AlignLeft, 1200 },
    { u"Name", Qt::AlignLeft, 2000 },
    { u"Kategorie", Qt::AlignLeft, 1500 },
    { u"Netto-Preis", Qt::AlignRight, 1000 },
    { u"Mwst.", Qt::AlignRight, 800 },
} });
// the article's cells last, in the order articleCellText() knows them
static_assert(ArticleListModel::Kategorie == ArticleListModel::Name + 1
    && ArticleListModel::NettoPreis == ArticleListModel::Name + 2
    && ArticleListModel::Mwst == ArticleListModel::Name + 3
    && ArticleListModel::ColumnCount == ArticleListModel::Name + 4);
} // namespace

ArticleListModel::ArticleListModel(QObject *parent)
    : QAbstractTableModel(parent)
{ }

void ArticleListModel::setArticles(QList<ArticleRow> articles)
{
    beginResetModel();
    m_articles = std::move(articles);
    m_searchTexts.clear();
    m_searchTexts.reserve(m_articles.size());
    for (const ArticleRow &article : m_articles) {
        m_searchTexts.append(ArticleSearch::haystack(article));
    }
    // The indices in m_shown point into the replaced list, so the filter goes with them; a caller
    // that wants it kept must call setFilter() again.
    m_filtered = false;
    m_filter.clear();
    m_shown.clear();
    endResetModel();
}

void ArticleListModel::setFilter(const QString &text)
{
    const QString folded = ArticleSearch::needle(text);
    if (folded == m_filter)
        return;
    beginResetModel();
    // Typing on narrows what is shown already; anything else searches every article.
    const bool narrowing = m_filtered && folded.contains(m_filter);
    // Filled apart from m_shown, because a narrowing search still reads the old list.
    QList<qsizetype> shown;
    if (!folded.isEmpty()) {
        const auto search = [&](qsizetype row) {
            if (ArticleSearch::matches(m_searchTexts.at(row), folded))
                shown.append(row);
        };
        // With "ab" in force, "abc" looks only at the rows in m_shown, while "b" starts over from
        // all articles. Both loops keep the order of the rows.
        if (narrowing) {
            for (const qsizetype row : std::as_const(m_shown))
                search(row);
        } else {
            for (qsizetype row = 0; row < m_articles.size(); ++row)
                search(row);
        }
    }
    m_filter = folded;
    m_filtered = !folded.isEmpty();
    m_shown = std::move(shown);
    endResetModel();
}

int ArticleListModel::rowOfKey(const QString &key) const
{
    // Searches the shown rows only, so an article hidden by the filter gives -1 too.
    for (int row = 0; row < rowCount(); ++row) {
        if (articleAt(row).key() == key)
            return row;
    }
    return -1;
}

int ArticleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_filtered ? m_shown.size() : m_articles.size());
}

int ArticleListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArticleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const ArticleRow &article = articleAt(index.row());
    if (role == KeyRole)
        return article.key();
    if (role == Qt::TextAlignmentRole)
        return Columns.alignmentRole(index.column());
    if (role != Qt::DisplayRole)
        return QVariant();
    // Nummer stands before Name, so its offset would be -1, which articleCellText() answers with
    // an invalid value.
    if (index.column() == Nummer)
        return article.nummer;
    return articleCellText(article, index.column() - Name, QLocale());
}

QVariant ArticleListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return Columns.headerData(*this, section, orientation, role);
}

QString ArticleListModel::title(int column)
{
    return Columns.title(column);
}

Qt::Alignment ArticleListModel::alignment(int column)
{
    return Columns.alignment(column);
}

double ArticleListModel::width(int column)
{
    return Columns.width(column);
}
