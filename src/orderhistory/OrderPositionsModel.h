#pragma once

#include "orderhistory/StoredOrder.h"

#include <QAbstractTableModel>

// The lines of the order selected in the orders window. A price or rate taken from the
// article's current data, for want of one kept with the line, says so in FromArticleRole (the
// window shows it in italics) and in its tool tip.
class OrderPositionsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        Pos,
        Stueck,
        Artikelnummer,
        Name,
        Kategorie,
        Einzelpreis,
        Mwst,
        Netto,
        ColumnCount
    };

    static constexpr int FromArticleRole = Qt::UserRole + 1;

    explicit OrderPositionsModel(QObject *parent = nullptr);

    void setOrder(const StoredOrder &order);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString title(int column);
    static double width(int column); // twips
    // The one line the window shows when a price comes from the article.
    static QString articlePriceNote();

private:
    QList<ArchivedLine> m_lines;
};
