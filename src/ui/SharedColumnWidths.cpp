/*
 * Sets the header's section widths from the width of the view's viewport, once on construction and
 * again after each resize event that the filter sees. ColumnShares::widths() does the calculation.
 */
#include "ui/SharedColumnWidths.h"

#include "customerlist/ColumnShares.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>

#include <algorithm>

SharedColumnWidths::SharedColumnWidths(
    QAbstractItemView *view, QHeaderView *header, QList<int> minimums)
    : QObject(view)
    , m_viewport(view->viewport())
    , m_header(header)
    , m_minimums(std::move(minimums))
{
    // The viewport is watched, not the view: a scroll bar that appears narrows the viewport while
    // the view keeps its size.
    m_viewport->installEventFilter(this);
    share();
}

bool SharedColumnWidths::eventFilter(QObject *watched, QEvent *event)
{
    // Only the pointer is compared: while the view is destroyed its viewport still has events.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        share();
    return QObject::eventFilter(watched, event);
}

void SharedColumnWidths::share()
{
    const QList<int> widths = ColumnShares::widths(m_minimums, {}, m_viewport->width());
    // The header may have fewer or more sections than there are widths; sections beyond the list
    // keep their size.
    for (int column = 0; column < std::min(int(widths.size()), m_header->count()); ++column) {
        if (m_header->sectionSize(column) != widths.at(column))
            m_header->resizeSection(column, widths.at(column));
    }
}
