#pragma once

#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class Connection;
class QThread;

// How many customers a filter finds, counted on a thread and a connection of its own while the
// list already shows the filter's first page: at a million customers counting the matches of a
// letter or two takes several times as long as reading that page. Where the filter finds few,
// their keys in the list's order come with the count, since the list then keeps them. A count
// asked for later makes one that has not begun skip and one under way stop.
class CustomerListCount : public QObject
{
    Q_OBJECT

public:
    explicit CustomerListCount(const ConnectionSetting &setting, QObject *parent = nullptr);
    // Stops a count under way and closes the connection on its thread.
    ~CustomerListCount() override;
    CustomerListCount(const CustomerListCount &) = delete;
    CustomerListCount &operator=(const CustomerListCount &) = delete;

    struct Result
    {
        quint64 generation = 0;
        qint32 count = -1;
        // Read when the count is below keysBelow.
        std::optional<QList<qint32>> keys;
        // Set when the database failed: the German sentence and what it said.
        QString failure;
        QString details;
    };
    // generation names the list the count is for; counted() hands it back. keysFirst: the
    // filter is likely to find few, so its keys are read first, and counted only when there
    // are keysBelow of them or more.
    void start(quint64 generation, const QString &filter, CustomerSort sort, Qt::SortOrder order,
        qint32 keysBelow, bool keysFirst);
    // The count under way, or about to begin, is not wanted any more.
    void stop();

Q_SIGNALS:
    // In the thread of this object; not for a count that a later one stopped.
    void counted(const CustomerListCount::Result &result);

private:
    void count(quint64 generation, const QString &filter, CustomerSort sort, Qt::SortOrder order,
        qint32 keysBelow, bool keysFirst);
    void interruptCount();

    const ConnectionSetting m_setting;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker;
    // Used on the thread alone.
    std::unique_ptr<Connection> m_connection;
    std::atomic<quint64> m_latest = 0;
    // What stops the statement under way, from any thread; set by the thread around it.
    QMutex m_interruptMutex;
    std::function<void()> m_interrupt;
};
