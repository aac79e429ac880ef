#pragma once

class QThreadPool;

// Makes count threads of the pool (at most its maximum) from a thread of the pool itself, and
// returns at once: the threads then wait idle for work until the pool lets them expire.
//
// Qt's raster painting splits each large fill across the threads of the global pool, which
// makes them on first use: on the window's thread, in the middle of its first paint, one
// thread at a time. Made ahead, they are there when that paint needs them.
void startPoolThreads(QThreadPool &pool, int count);
