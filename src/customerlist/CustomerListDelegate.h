#pragma once

#include <QHash>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

class CustomerListTextAhead;

// Paints a cell of the customer list as the style's own delegate does, with a single line of
// text drawn directly instead of through a full text layout: the list holds short one-line
// texts, and laying each out for wrapping made painting a screenful of rows the largest part
// of opening a full list.
class CustomerListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~CustomerListDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

    // Texts drawn ahead, copied where they fit (see CustomerListTextAhead); null for none.
    void setTextAhead(std::shared_ptr<const CustomerListTextAhead> textAhead);
    const CustomerListTextAhead *textAhead() const { return m_textAhead.get(); }

private:
    std::optional<QColor> plainBackground(
        const QStyleOptionViewItem &item, QPalette::ColorGroup group) const;

    std::shared_ptr<const CustomerListTextAhead> m_textAhead;
    // For each kind of item, the plain colour its style paints under the text, if it does.
    mutable QHash<int, std::optional<QColor>> m_plainBackgrounds;
};
