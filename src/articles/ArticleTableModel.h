#pragma once

#include "data/ArticleStore.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <vector>

// The articles of the article window: all of them in memory, shown through the search
// (ArticleSearch) in the order of a column. Each article's texts are folded once: the number
// when the list is filled, for its first order, the rest at the first search or sort by them,
// so a key typed or a header clicked compares without folding again.
class ArticleTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Nummer, Name, Kategorie, NettoPreis, Mwst, ColumnCount };
    static constexpr int IdRole = Qt::UserRole;

    explicit ArticleTableModel(QObject *parent = nullptr);

    // Keeps the search text and the order; articles that sort alike keep the order given.
    void setArticles(QList<ArticleRow> articles);
    void setSearchText(const QString &text);
    QString searchText() const { return m_searchText; }
    int totalCount() const { return int(m_rows.size()); }

    const ArticleRow &articleAt(int row) const;
    // The row that shows the article, -1 when the search hides it or there is none.
    int rowOfId(qint32 id) const;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Ties keep the order the articles were given in.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static QString title(int column);
    static Qt::Alignment alignment(int column);
    static double width(int column); // twips

private:
    struct Row
    {
        ArticleRow article;
        QString foldedNummer;
        QString folded; // ArticleSearch::haystack, once ensureSearchTexts() has run
        qsizetype nameStart = 0;
        qsizetype kategorieStart = 0;
    };
    void ensureSearchTexts();
    QStringView foldedText(const Row &row, int column) const;
    bool lessThan(const Row &a, const Row &b) const;
    void order();
    void filter();

    std::vector<Row> m_rows;
    std::vector<int> m_sorted; // every row, in the current order
    std::vector<int> m_shown; // the rows that match the search, in that order
    QString m_searchText;
    bool m_searchTexts = false; // every row's folded holds its haystack
    int m_sortColumn = Nummer;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
