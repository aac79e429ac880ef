#include "customerlist/CustomerListDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

void CustomerListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Anything beyond plain text is the style's business.
    if (item.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) {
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
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget)
                                   .adjusted(margin, 0, -margin, 0);
        QPalette::ColorGroup group = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(item.palette.color(
            group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(item.font);
        const QFontMetricsF metrics(item.font, painter->device());
        const qreal width = metrics.horizontalAdvance(item.text);
        if (width <= textRect.width() && item.displayAlignment == (Qt::AlignLeft | Qt::AlignVCenter)
            && item.direction == Qt::LeftToRight) {
            // What fits needs neither eliding nor a layout: placed where the layout puts it.
            const qreal top = textRect.top() + (textRect.height() - (metrics.ascent() + metrics.descent())) / 2;
            painter->drawText(QPointF(textRect.left(), top + metrics.ascent()), item.text);
        } else {
            const QString text = item.fontMetrics.elidedText(item.text, item.textElideMode, textRect.width());
            painter->drawText(textRect, int(item.displayAlignment) | Qt::TextSingleLine, text);
        }
    }
    if (item.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(item);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &item, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group = (item.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = item.palette.color(
            group, (item.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}
