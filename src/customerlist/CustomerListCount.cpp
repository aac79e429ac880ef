/*
 * Runs counts one after another in the event loop of a private thread and sends each wanted result
 * back to the thread of this object. m_latest holds the generation that is still wanted: start,
 * stop and the destructor change it first and then interrupt the running statement, while count
 * compares it between its steps and gives up on a mismatch.
 */
#include "customerlist/CustomerListCount.h"

#include "customerlist/CustomerListModel.h"
#include "data/Connection.h"

#include <QMetaObject>
#include <QThread>

#include <limits>

CustomerListCount::CustomerListCount(const ConnectionSetting &setting, QObject *parent)
    : QObject(parent)
    , m_setting(setting)
    , m_thread(std::make_unique<QThread>())
    , m_worker(std::make_unique<QObject>())
{
    m_thread->setObjectName(QStringLiteral("Kundora-Zaehlung"));
    // The worker has no parent, since Qt does not move an object that has one to another thread.
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

CustomerListCount::~CustomerListCount()
{
    // Counts still queued see a foreign generation and return at once, so the closing call behind
    // them is reached soon.
    m_latest = std::numeric_limits<quint64>::max();
    interruptCount();
    // The connection belongs to the thread; the worker goes with it, as it lives there.
    QObject *worker = m_worker.release();
    QMetaObject::invokeMethod(
        worker,
        [this, worker] {
            m_connection.reset();
            delete worker;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // The queued call uses this object's members, so the destructor must not finish before the
    // thread has.
    m_thread->wait();
}

void CustomerListCount::start(quint64 generation, const QString &filter, CustomerSort sort,
    Qt::SortOrder order, qint32 keysBelow, bool keysFirst)
{
    // Set before the interrupt: in the other order a count could pass its check in between and run
    // on for the old generation.
    m_latest = generation;
    interruptCount();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, generation, filter, sort, order, keysBelow, keysFirst] {
            count(generation, filter, sort, order, keysBelow, keysFirst);
        },
        Qt::QueuedConnection);
}

void CustomerListCount::stop()
{
    // no list is numbered 0
    m_latest = 0;
    interruptCount();
}

void CustomerListCount::interruptCount()
{
    // The lock is held during the call, so the thread cannot clear m_interrupt and go on to
    // replace the connection meanwhile.
    const QMutexLocker locker(&m_interruptMutex);
    if (m_interrupt)
        m_interrupt();
}

void CustomerListCount::count(quint64 generation, const QString &filter, CustomerSort sort,
    Qt::SortOrder order, qint32 keysBelow, bool keysFirst)
{
    if (generation != m_latest)
        return;
    Result result;
    result.generation = generation;
    try {
        // Neither a login nor another program's lock holds up a count nobody wants any more.
        const Connection::GiveUpWhen notWanted(
            [this, generation] { return generation != m_latest; });
        if (!m_connection || !m_connection->isOpen())
            m_connection = std::make_unique<Connection>(m_setting);
        {
            const QMutexLocker locker(&m_interruptMutex);
            // The connection is opened anew for the next count.
            m_interrupt = m_connection->interrupter();
        }
        // A count asked for while the interrupt was being set up had nothing to stop.
        if (generation == m_latest) {
            CustomerDirectory directory(*m_connection);
            if (keysFirst) {
                QList<qint32> keys = directory.keys(filter, sort, order, keysBelow);
                // With keysBelow at 500, 120 keys are the whole match and give the count 120. With
                // 500 keys there may be more, so they are dropped and the filter is counted.
                if (keys.size() < keysBelow) {
                    result.count = qint32(keys.size());
                    result.keys = std::move(keys);
                }
            }
            if (!result.keys && generation == m_latest) {
                result.count = directory.count(filter);
                if (result.count < keysBelow && !keysFirst && generation == m_latest)
                    result.keys = directory.keys(filter, sort, order);
            }
        }
    } catch (...) {
        // A stopped count may end here too; the generation check below then discards its failure.
        const CustomerListModel::Failure failure
            = CustomerListModel::failureOf(std::current_exception());
        result.failure = failure.message;
        result.details = failure.details;
    }
    {
        const QMutexLocker locker(&m_interruptMutex);
        m_interrupt = nullptr;
    }
    if (generation != m_latest)
        return;
    QMetaObject::invokeMethod(
        this, [this, result] { Q_EMIT counted(result); }, Qt::QueuedConnection);
}
