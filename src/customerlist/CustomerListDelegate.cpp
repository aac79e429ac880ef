#include "customerlist/CustomerListDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace {

// Where the style puts the text of an item. When the whole cell is shown as selected, the
// styles give the text the whole cell, so they need not measure it first: that would lay out
// every text once more. A style that gives no area to an item without text is asked again.
QRect textArea(const QStyle *style, QStyleOptionViewItem &item)
{
    if (item.showDecorationSelected) {
        item.features &= ~QStyleOptionViewItem::HasDisplay;
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        item.features |= QStyleOptionViewItem::HasDisplay;
        if (!area.isEmpty())
            return area;
    }
    return style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
}

} // namespace

void CustomerListDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Anything beyond plain text is the style's business.
    if (item.features
        & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
            | QStyleOptionViewItem::WrapText)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = item.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    painter->save();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
    if (!item.text.isEmpty()) {
        // The margins and colours the style uses for the text of an item.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = textArea(style, item).adjusted(margin, 0, -margin, 0);
        QPalette::ColorGroup group
            = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(item.palette.color(group,
            (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(item.font);
        if (item.displayAlignment == (Qt::AlignLeft | Qt::AlignVCenter)
            && item.direction == Qt::LeftToRight) {
            // One line needs no layout: measured once (the text itself when it fits) and
            // placed where the layout puts it.
            const QFontMetricsF metrics(item.font, painter->device());
            const QString text
                = metrics.elidedText(item.text, item.textElideMode, textRect.width());
            const qreal top
                = textRect.top() + (textRect.height() - (metrics.ascent() + metrics.descent())) / 2;
            painter->drawText(QPointF(textRect.left(), top + metrics.ascent()), text);
        } else {
            const QString text
                = item.fontMetrics.elidedText(item.text, item.textElideMode, textRect.width());
            painter->drawText(textRect, int(item.displayAlignment) | Qt::TextSingleLine, text);
        }
    }
    if (item.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(item);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &item, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group
            = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = item.palette.color(
            group, (item.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}
