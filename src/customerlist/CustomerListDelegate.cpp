#include "customerlist/CustomerListDelegate.h"

#include "customerlist/CustomerListTextAhead.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <optional>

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

CustomerListDelegate::~CustomerListDelegate() = default;

void CustomerListDelegate::setTextAhead(std::shared_ptr<const CustomerListTextAhead> textAhead)
{
    m_textAhead = std::move(textAhead);
    m_plainBackgrounds.clear();
}

// The colour under an item's text, where the view and the style paint one plain colour there:
// tried once for each kind of item, on an image of its size. A style that paints a gradient,
// a frame or rounded corners gets no copies.
std::optional<QColor> CustomerListDelegate::plainBackground(
    const QStyleOptionViewItem &item, QPalette::ColorGroup group) const
{
    const bool selected = item.state & QStyle::State_Selected;
    const bool alternate = item.features & QStyleOptionViewItem::Alternate;
    // A selection of the text alone would need the text's own area; the mouse may animate.
    if ((selected && !item.showDecorationSelected) || (item.state & QStyle::State_MouseOver)
        || item.backgroundBrush.style() != Qt::NoBrush)
        return std::nullopt;
    const int kind = int(group) * 4 + (selected ? 2 : 0) + (alternate ? 1 : 0);
    if (const auto known = m_plainBackgrounds.constFind(kind); known != m_plainBackgrounds.cend())
        return *known;

    const QColor colour = item.palette.color(group,
        selected        ? QPalette::Highlight
            : alternate ? QPalette::AlternateBase
                        : QPalette::Base);
    QStyleOptionViewItem probe = item;
    probe.rect = QRect(QPoint(0, 0), item.rect.size());
    probe.text.clear();
    probe.state &= ~QStyle::State_HasFocus;
    QImage image(probe.rect.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The view's own background, then what the view and the delegate have the style paint.
        QPainter painter(&image);
        painter.fillRect(probe.rect, item.palette.brush(group, QPalette::Base));
        const QWidget *widget = item.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewRow, &probe, &painter, widget);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &probe, &painter, widget);
    }
    std::optional<QColor> plain = colour;
    const QRgb pixel = qPremultiply(colour.rgba());
    for (int y = 0; plain && y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [pixel](QRgb p) { return p == pixel; }))
            plain.reset();
    }
    m_plainBackgrounds.insert(kind, plain);
    return plain;
}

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
        const QColor pen = item.palette.color(group,
            (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        painter->setPen(pen);
        painter->setFont(item.font);
        const bool leftToRight = item.displayAlignment == (Qt::AlignLeft | Qt::AlignVCenter)
            && item.direction == Qt::LeftToRight;
        const std::optional<QColor> background
            = leftToRight && m_textAhead && item.textElideMode == m_textAhead->look().elideMode
            ? plainBackground(item, group)
            : std::nullopt;
        if (background
            && m_textAhead->paint(
                painter, textRect, margin, item.text, item.font, pen, *background)) {
            // copied as drawn ahead
        } else if (leftToRight) {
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
