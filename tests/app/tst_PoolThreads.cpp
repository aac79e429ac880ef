#include "app/PoolThreads.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>

// Making the threads ahead must never hold up the pool: whatever else it runs, its work goes on.
class tst_PoolThreads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsOnItsOwn_data();
    void endsOnItsOwn();
    void busyPoolGoesOn();
};

void tst_PoolThreads::endsOnItsOwn_data()
{
    QTest::addColumn<int>("maxThreads");
    QTest::addColumn<int>("count");

    QTest::newRow("as many as the pool has") << 4 << 4;
    QTest::newRow("more than the pool has") << 3 << 8;
    QTest::newRow("fewer than the pool has") << 8 << 3;
    QTest::newRow("a pool of one") << 1 << 4;
    QTest::newRow("none") << 4 << 0;
}

void tst_PoolThreads::endsOnItsOwn()
{
    QFETCH(int, maxThreads);
    QFETCH(int, count);
    QThreadPool pool;
    pool.setMaxThreadCount(maxThreads);
    startPoolThreads(pool, count);
    QVERIFY(pool.waitForDone(5000));
    std::atomic<bool> ran = false;
    pool.start([&ran] { ran = true; });
    QVERIFY(pool.waitForDone(5000));
    QVERIFY(ran);
}

void tst_PoolThreads::busyPoolGoesOn()
{
    // One thread of two is taken, so not all the threads asked for can be had.
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QSemaphore release;
    pool.start([&release] { release.acquire(); });
    startPoolThreads(pool, 4);
    std::atomic<bool> ran = false;
    pool.start([&ran] { ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
    release.release();
    QVERIFY(pool.waitForDone(5000));
}

QTEST_GUILESS_MAIN(tst_PoolThreads)
#include "tst_PoolThreads.moc"
