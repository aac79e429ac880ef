#pragma once

#include <QStyledItemDelegate>

// Paints a cell of the customer list as the style's own delegate does, with a single line of
// text drawn directly instead of through a full text layout: the list holds short one-line
// texts, and laying each out for wrapping made painting a screenful of rows the largest part
// of opening a full list.
class CustomerListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
};
