#pragma once

#include "data/OrderBook.h"

#include <QAbstractTableModel>
#include <QList>

// The articles of the order dialog: one row per Artikel row, keyed "K" + IDArtikel. Prices are
// formatted when shown, so a list of 32,767 articles is ready at once.
class ArticleListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Nummer, Name, Kategorie, NettoPreis, Mwst, ColumnCount };
    static constexpr int KeyRole = Qt::UserRole;

    explicit ArticleListModel(QObject *parent = nullptr);

    void setArticles(QList<ArticleRow> articles);
    // Keeps the rows the text finds (ArticleSearch, as in the article window); an empty text
    // shows every article.
    void setFilter(const QString &text);
    const ArticleRow &articleAt(int row) const { return m_articles.at(sourceRow(row)); }
    // The row of the key, -1 when there is none.
    int rowOfKey(const QString &key) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString title(int column);
    // Left for text, right for amounts and rates, for header and cells alike.
    static Qt::Alignment alignment(int column);
    // Widths in twips.
    static double width(int column);

private:
    qsizetype sourceRow(int row) const { return m_filtered ? m_shown.at(row) : row; }

    QList<ArticleRow> m_articles;
    // Per article the texts searched, folded once (ArticleSearch::haystack).
    QList<QString> m_searchTexts;
    QString m_filter; // case-folded
    bool m_filtered = false;
    QList<qsizetype> m_shown; // the articles' rows shown, while filtered
};
