#pragma once

#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <exception>
#include <memory>

class QThread;

// The start-up step of the database and the first page of the customer list, read on one thread
// of its own from the moment the setting is known, so that the database works while the
// program builds its window and a slow server never holds the window back. Handed to the list
// once the window is shown; what it read is used at most once. The number of all customers is
// read after the page, on the same connection: counting a large table would hold back the
// first paint, so the list is shown from the page and grows to the count when it comes.
class CustomerListFirstLoad : public QObject
{
    Q_OBJECT

public:
    // The order every list starts in.
    static constexpr CustomerSort Sort = CustomerSort::Nachname;
    static constexpr Qt::SortOrder Order = Qt::AscendingOrder;

    // Starts at once.
    explicit CustomerListFirstLoad(
        const ConnectionSetting &setting, qint32 pageSize, QObject *parent = nullptr);
    // Waits for the thread, count and all; every wait of a connection is bounded.
    ~CustomerListFirstLoad() override;
    CustomerListFirstLoad(const CustomerListFirstLoad &) = delete;
    CustomerListFirstLoad &operator=(const CustomerListFirstLoad &) = delete;

    const ConnectionSetting &setting() const { return m_setting; }
    // Whether the first page is read, or the reading failed.
    bool isFinished() const;
    // Waits at most this long for the first page; true once it is read or the reading failed.
    bool wait(int milliseconds);
    // Waits at most this long for the count as well; true once the thread is done.
    bool waitForCount(int milliseconds);

    // Once finished: what failed, else what the start-up step found and the first page. The
    // page's total is -1 when it holds as many rows as asked for: the count comes apart.
    std::exception_ptr error() const { return m_error; }
    DatabaseStatus status() const { return m_status; }
    CustomerDirectory::FirstPage takeFirstPage() { return std::move(m_page); }
    // Once counted: the number of all customers; -1 while unknown or when the count failed
    // (the list's own next read then meets the fault and says so).
    qint32 total() const { return m_counted ? m_total : -1; }

Q_SIGNALS:
    // In the thread of this object, once the first page is read, failed or not.
    void finished();
    // In the thread of this object, once the count that follows a full first page is read or
    // failed.
    void counted();

private:
    void read();

    const ConnectionSetting m_setting;
    const qint32 m_pageSize;
    // Written by the thread only, read only after it finished.
    std::exception_ptr m_error;
    DatabaseStatus m_status;
    CustomerDirectory::FirstPage m_page;
    qint32 m_total = -1;
    std::atomic<bool> m_pageRead = false;
    std::atomic<bool> m_counted = false;
    QMutex m_pageMutex;
    QWaitCondition m_pageReady;
    std::unique_ptr<QThread> m_thread;
};
