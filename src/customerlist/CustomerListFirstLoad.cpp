/*
 * A worker thread opens the database, reads the first page and, if that page came back full, the
 * count, while the creating thread can wait or listen for signals. read() fills the result
 * members, sets m_pageRead under the mutex and queues finish() to the object's thread. Giving up
 * takes a second path to finish(), by a timer; whichever comes first reports, and m_reported turns
 * the later one away. m_state settles between thread and timer who takes a left-behind read out of
 * the count again.
 */
#include "customerlist/CustomerListFirstLoad.h"

#include "data/DatabaseFailure.h"
#include "data/KundoraError.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace {

// Reads given up whose threads still wait for their databases.
std::atomic<int> leftBehind = 0;

QString detailsOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KundoraError &failure) {
        return failure.details().isEmpty()
            ? failure.message()
            : failure.message() + QLatin1Char('\n') + failure.details();
    } catch (...) {
        return QString();
    }
}

} // namespace

CustomerListFirstLoad::CustomerListFirstLoad(
    const ConnectionSetting &setting, qint32 pageSize, QObject *parent)
    : QObject(parent)
    , m_setting(setting)
    , m_pageSize(pageSize)
{
    m_since.start();
    m_thread.reset(QThread::create([this] {
        read();
        if (m_state.exchange(Done) == LeftBehind)
            --leftBehind;
    }));
    m_thread->start();
}

CustomerListFirstLoad::~CustomerListFirstLoad()
{
    // The thread works on this object's members, so they must outlive it.
    m_thread->wait();
}

bool CustomerListFirstLoad::isFinished() const
{
    return m_pageRead || m_reported;
}

bool CustomerListFirstLoad::wait(int milliseconds)
{
    if (m_reported)
        return true;
    // One deadline spans the whole loop, so a spurious wake-up does not restart the time allowed.
    const QDeadlineTimer deadline(milliseconds);
    const QMutexLocker locker(&m_pageMutex);
    while (!m_pageRead) {
        if (!m_pageReady.wait(&m_pageMutex, deadline))
            return m_pageRead;
    }
    return true;
}

bool CustomerListFirstLoad::waitForCount(int milliseconds)
{
    return m_thread->wait(QDeadlineTimer(milliseconds));
}

void CustomerListFirstLoad::watch()
{
    if (!isFinished())
        m_step.watch(this, [this] { giveUp(); });
}

void CustomerListFirstLoad::deleteWhenDone()
{
    // Connected first: a thread that ends in between is then caught either way.
    connect(m_thread.get(), &QThread::finished, this, &QObject::deleteLater);
    if (m_thread->isFinished())
        deleteLater();
}

bool CustomerListFirstLoad::anyLeftBehind()
{
    return leftBehind > 0;
}

void CustomerListFirstLoad::giveUp()
{
    if (m_reported)
        return;
    const int waited = int(m_since.elapsed());
    QTimer::singleShot(GiveUpMilliseconds, this, [this, waited] {
        if (m_reported)
            return;
        // Counted before the state changes, so the thread's own decrement cannot come first. If
        // the thread has already set Done, the exchange fails and the count is taken back here.
        ++leftBehind;
        ThreadState reading = Reading;
        if (!m_state.compare_exchange_strong(reading, LeftBehind))
            --leftBehind;
        m_cancelled = std::make_exception_ptr(DatabaseFailure::openingCancelled(
            m_setting, waited, m_step.lockWaitWhenCancelled(), QString()));
        finish();
    });
    m_cancelledAfter = waited;
}

void CustomerListFirstLoad::finish()
{
    if (m_reported)
        return;
    m_reported = true;
    // giveUp() sets m_cancelled before it calls this, so the branch is entered only from read()'s
    // queued call, when the thread no longer writes m_error.
    if (m_step.isCancelled() && !m_cancelled) {
        // Stopped in time, or through before the cancel reached it: either way given up.
        m_cancelled
            = std::make_exception_ptr(DatabaseFailure::openingCancelled(m_setting, m_cancelledAfter,
                m_step.lockWaitWhenCancelled(), m_error ? detailsOf(m_error) : QString()));
    }
    m_step.unwatch();
    Q_EMIT finished();
}

void CustomerListFirstLoad::read()
{
    std::unique_ptr<Connection> connection;
    {
        // A cancel stops the step's statements; the count after the page is not watched.
        const DatabaseTask::Elsewhere::Running step(m_step);
        try {
            // The step's connection reads the page too: on a server each new one costs a
            // backend.
            connection = Connection::prepareAndOpen(m_setting, m_status);
            m_page.rows = CustomerDirectory(*connection).firstRows(Sort, Order, m_pageSize);
            // With a page size of 100, 40 rows are the whole list and give a total of 40; 100 rows
            // give -1, as more may follow.
            m_page.total = m_page.rows.size() < m_pageSize ? qint32(m_page.rows.size()) : -1;
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    // Decided before the page is announced, since from then on the owner may move m_page out.
    const bool countToRead = !m_error && m_page.total < 0 && !m_step.isCancelled();
    {
        const QMutexLocker locker(&m_pageMutex);
        m_pageRead = true;
        m_pageReady.wakeAll();
    }
    QMetaObject::invokeMethod(this, &CustomerListFirstLoad::finish, Qt::QueuedConnection);
    if (!countToRead)
        return;
    try {
        m_total = CustomerDirectory(*connection).count(QString());
        connection->close();
    } catch (...) {
        m_total = -1;
    }
    // Set after m_total, so that total() gives -1 until the final value is in place.
    m_counted = true;
    QMetaObject::invokeMethod(this, &CustomerListFirstLoad::counted, Qt::QueuedConnection);
}
