/*
 * Hands reports to one process-wide observer and counts fillings under way: a report of 0 opens
 * one, a negative report closes it.
 */
#include "data/SortKeyProgress.h"

#include <atomic>

namespace {

SortKeyProgress::Observer &observer()
{
    static SortKeyProgress::Observer current;
    return current;
}

std::atomic<int> &fillings()
{
    static std::atomic<int> current = 0;
    return current;
}

} // namespace

namespace SortKeyProgress {

void setObserver(Observer newObserver)
{
    observer() = std::move(newObserver);
}

void report(qint32 done, qint32 total)
{
    // Every 0 needs one later negative report, or running() stays true.
    if (done == 0)
        ++fillings();
    else if (done < 0)
        --fillings();
    if (observer())
        observer()(done, total);
}

bool running()
{
    return fillings() > 0;
}

} // namespace SortKeyProgress
