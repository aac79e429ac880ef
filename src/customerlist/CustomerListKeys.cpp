#include "customerlist/CustomerListKeys.h"

#include "data/Connection.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>

CustomerListKeys::CustomerListKeys(
    const ConnectionSetting &setting, CustomerSort sort, Qt::SortOrder order, QObject *parent)
    : QObject(parent)
    , m_sort(sort)
    , m_order(order)
{
    m_thread.reset(QThread::create([this, setting] { read(setting); }));
    m_thread->start(QThread::LowPriority);
}

CustomerListKeys::~CustomerListKeys()
{
    stop();
    m_thread->wait();
}

void CustomerListKeys::stop()
{
    m_stop = true;
    const QMutexLocker locker(&m_interruptMutex);
    if (m_interrupt)
        m_interrupt();
}

void CustomerListKeys::read(const ConnectionSetting &setting)
{
    try {
        // Neither a login nor another program's lock holds up a read nobody wants any more.
        const Connection::GiveUpWhen stopped([this] { return m_stop.load(); });
        Connection connection(setting);
        {
            const QMutexLocker locker(&m_interruptMutex);
            m_interrupt = connection.interrupter();
        }
        // Cleared before the connection lets go of its handle, also when the read fails.
        const auto clearInterrupt = [this] {
            const QMutexLocker locker(&m_interruptMutex);
            m_interrupt = nullptr;
        };
        const auto cleared = qScopeGuard(clearInterrupt);
        QList<qint32> keys;
        // A stop that came while the interrupt was being set up had nothing to end.
        if (!m_stop)
            keys = CustomerDirectory(connection).keys(QString(), m_sort, m_order, -1, [this] {
                return !m_stop.load(std::memory_order_relaxed);
            });
        clearInterrupt();
        connection.close();
        if (!m_stop) {
            QList<std::pair<qint32, qint32>> rows;
            rows.reserve(keys.size());
            for (qsizetype row = 0; row < keys.size(); ++row)
                rows.append({ keys.at(row), qint32(row) });
            std::sort(rows.begin(), rows.end());
            m_keys = std::move(keys);
            m_rows = std::move(rows);
            m_read = true;
        }
    } catch (...) {
        // the list counts where the keys are missing, and meets the fault itself if it lasts
        m_read = false;
    }
    m_done = true;
    QMetaObject::invokeMethod(this, &CustomerListKeys::finished, Qt::QueuedConnection);
}

std::optional<qint32> CustomerListKeys::rowOf(qint32 key) const
{
    if (!isRead())
        return std::nullopt;
    const auto found = std::lower_bound(m_rows.cbegin(), m_rows.cend(), key,
        [](const std::pair<qint32, qint32> &entry, qint32 wanted) { return entry.first < wanted; });
    if (found == m_rows.cend() || found->first != key)
        return std::nullopt;
    return found->second;
}
