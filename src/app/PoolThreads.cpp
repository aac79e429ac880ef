#include "app/PoolThreads.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <memory>

void startPoolThreads(QThreadPool &pool, int count)
{
    count = std::min(count, pool.maxThreadCount());
    if (count < 2)
        return;
    // Each task holds its thread until all have one, or the pool would hand the next task to a
    // thread that is done already. Never for long: the pool may be busy with other work.
    constexpr int MaxWaitMs = 100;
    struct Gate
    {
        QSemaphore arrived;
        QSemaphore leave;
    };
    const auto gate = std::make_shared<Gate>();
    pool.start([&pool, count, gate] {
        for (int i = 1; i < count; ++i) {
            pool.start([gate] {
                gate->arrived.release();
                gate->leave.tryAcquire(1, MaxWaitMs);
            });
        }
        gate->arrived.tryAcquire(count - 1, MaxWaitMs);
        gate->leave.release(count - 1);
    });
}
