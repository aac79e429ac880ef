#pragma once

#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QThread;

// The keys of the whole unfiltered list in one order, read on a thread and a connection of
// their own after the list is shown, so that nobody waits for them: once read, the row a
// customer had when they were read is found by binary search instead of a count over the
// index, and the rows the list placed without counting are checked. What the table changes
// afterwards they do not see; whoever asks knows what changed.
class CustomerListKeys : public QObject
{
    Q_OBJECT

public:
    // Starts at once.
    CustomerListKeys(const ConnectionSetting &setting, CustomerSort sort, Qt::SortOrder order,
        QObject *parent = nullptr);
    // Stops the reading and waits for the thread.
    ~CustomerListKeys() override;
    CustomerListKeys(const CustomerListKeys &) = delete;
    CustomerListKeys &operator=(const CustomerListKeys &) = delete;

    // The reading ends at once, also while it logs in, waits for the server or for another
    // program's lock; finished() still comes.
    void stop();
    bool isFinished() const { return m_done; }
    CustomerSort sort() const { return m_sort; }
    Qt::SortOrder order() const { return m_order; }
    // Whether the keys are here; false while they are read and when the reading failed.
    bool isRead() const { return m_done && m_read; }
    // Once read: how many there were, and the row of a key among them.
    qint32 count() const { return qint32(m_keys.size()); }
    std::optional<qint32> rowOf(qint32 key) const;
    // 0 outside the list.
    qint32 keyAt(qint32 row) const { return isRead() ? m_keys.value(row) : 0; }

Q_SIGNALS:
    // In the thread of this object, once the reading is over, done or failed.
    void finished();

private:
    void read(const ConnectionSetting &setting);

    const CustomerSort m_sort;
    const Qt::SortOrder m_order;
    // Written by the thread only, read only after it finished.
    QList<qint32> m_keys;
    // Each key with its row, by key.
    QList<std::pair<qint32, qint32>> m_rows;
    bool m_read = false;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_stop = false;
    // Ends the read's statement at once, while there is one.
    QMutex m_interruptMutex;
    std::function<void()> m_interrupt;
    std::unique_ptr<QThread> m_thread;
};
