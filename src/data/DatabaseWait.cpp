#include "data/DatabaseWait.h"
#include "data/ConnectionLimits.h"
#include "data/DatabaseTask.h"

#include <QCoreApplication>
#include <QThread>

namespace {

DatabaseWait::Observer &observer()
{
    static DatabaseWait::Observer current;
    return current;
}

// The observer shows a window, and windows belong to the main thread; a wait of a step on
// another thread is told to the step (DatabaseTask), others are not shown.
bool observed()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return observer() && (!application || QThread::currentThread() == application->thread());
}

ConnectionLimits &limits()
{
    static ConnectionLimits current;
    return current;
}

} // namespace

namespace DatabaseWait {

void setObserver(Observer newObserver)
{
    observer() = std::move(newObserver);
}

void waiting(int waitedMilliseconds)
{
    if (observed())
        observer()(waitedMilliseconds);
    else
        DatabaseTask::reportLockWait(waitedMilliseconds);
}

void ended()
{
    if (observed())
        observer()(-1);
    else
        DatabaseTask::reportLockWait(-1);
}

} // namespace DatabaseWait

ConnectionLimits ConnectionLimits::current()
{
    return limits();
}

void ConnectionLimits::setCurrent(const ConnectionLimits &newLimits)
{
    limits() = newLimits;
}
