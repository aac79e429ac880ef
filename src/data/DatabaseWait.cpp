#include "data/DatabaseWait.h"
#include "data/ConnectionLimits.h"

namespace {

DatabaseWait::Observer &observer()
{
    static DatabaseWait::Observer current;
    return current;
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
    if (observer())
        observer()(waitedMilliseconds);
}

void ended()
{
    if (observer())
        observer()(-1);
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
