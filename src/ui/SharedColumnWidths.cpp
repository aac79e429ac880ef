#include "ui/SharedColumnWidths.h"

#include "customerlist/ColumnShares.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>

#include <algorithm>

SharedColumnWidths::SharedColumnWidths(
    QAbstractItemView *view, QHeaderView *header, QList<int> minimums)
    : QObject(view)
    , m_view(view)
    , m_header(header)
    , m_minimums(std::move(minimums))
{
    m_view->viewport()->installEventFilter(this);
    share();
}

bool SharedColumnWidths::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the view is no longer whole while its viewport is deleted.
    if (event->type() == QEvent::Resize && watched == m_view->viewport())
        share();
    return QObject::eventFilter(watched, event);
}

void SharedColumnWidths::share()
{
    const QList<int> widths = ColumnShares::widths(m_minimums, {}, m_view->viewport()->width());
    for (int column = 0; column < std::min(int(widths.size()), m_header->count()); ++column) {
        if (m_header->sectionSize(column) != widths.at(column))
            m_header->resizeSection(column, widths.at(column));
    }
}
