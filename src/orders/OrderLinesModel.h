#pragma once

#include "orders/OrderDraft.h"

#include <QAbstractTableModel>

// The lines of the order being entered, numbered from 1 in the Pos column.
class OrderLinesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Pos, Stueck, Name, Kategorie, NettoPreis, Mwst, ColumnCount };

    explicit OrderLinesModel(QObject *parent = nullptr);

    const OrderDraft &draft() const { return m_draft; }
    // As OrderDraft::add and remove, telling the views.
    std::optional<QString> add(const ArticleRow &article, qint32 stueck);
    void remove(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString title(int column);
    static Qt::Alignment alignment(int column);
    static double width(int column); // twips

Q_SIGNALS:
    // After every change of the lines.
    void linesChanged();

private:
    OrderDraft m_draft;
};
