#pragma once

#include "collection/SortableCollection.h"
#include "data/ConnectionSetting.h"

#include <QList>
#include <QtGlobal>

// The work of the main window's two sort commands, without the window: the collection is
// filled with every customer of Kunden, one entry each, and sorted.
namespace CustomerSorting {

enum class By { Name, Date };

struct Outcome
{
    // False when Kunden holds more customers than a collection can; the collection is then
    // left as it was.
    bool sorted = false;
    qint32 customers = 0;
    // The customers' keys in the collection's new order.
    QList<qint32> keys;
};

Outcome sortCustomers(SortableCollection &collection, const ConnectionSetting &setting, By by);

} // namespace CustomerSorting
