#pragma once

#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"
#include "data/DatabaseTask.h"

#include <QElapsedTimer>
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
    // How long a read that was given up has to stop before it is left to end by itself.
    static constexpr int GiveUpMilliseconds = 200;

    // Starts at once.
    explicit CustomerListFirstLoad(
        const ConnectionSetting &setting, qint32 pageSize, QObject *parent = nullptr);
    // Waits for the thread, count and all; every wait of a connection is bounded.
    ~CustomerListFirstLoad() override;
    CustomerListFirstLoad(const CustomerListFirstLoad &) = delete;
    CustomerListFirstLoad &operator=(const CustomerListFirstLoad &) = delete;

    const ConnectionSetting &setting() const { return m_setting; }
    // Whether the first page is read, the reading failed or was given up.
    bool isFinished() const;
    // Waits at most this long for the first page; true once it is finished.
    bool wait(int milliseconds);
    // Waits at most this long for the count as well; true once the thread is done.
    bool waitForCount(int milliseconds);

    // From now until it is finished, the windows show the read as a database step under way
    // (DatabaseTask): after a second the notice, whose "Abbrechen", as a window's close, gives
    // the read up. It stops at its next statement then, or at once where it waits; one that
    // has not within GiveUpMilliseconds (a server that does not let it log in) is left to end
    // by itself. Either way it is finished with a failure that says what it waited for.
    void watch();
    bool wasCancelled() const { return m_cancelled != nullptr; }
    // Deleted once its thread is over, which a read given up may not be for a while.
    void deleteWhenDone();
    // Whether a read given up still waits for its database, which the program's end does not
    // wait for.
    static bool anyLeftBehind();

    // Once finished: what failed, else what the start-up step found and the first page. The
    // page's total is -1 when it holds as many rows as asked for: the count comes apart.
    std::exception_ptr error() const { return m_cancelled ? m_cancelled : m_error; }
    DatabaseStatus status() const { return m_status; }
    CustomerDirectory::FirstPage takeFirstPage() { return std::move(m_page); }
    // Once counted: the number of all customers; -1 while unknown or when the count failed
    // (the list's own next read then meets the fault and says so).
    qint32 total() const { return m_counted ? m_total : -1; }

Q_SIGNALS:
    // In the thread of this object, once the first page is read, failed or was given up.
    void finished();
    // In the thread of this object, once the count that follows a full first page is read or
    // failed.
    void counted();

private:
    void read();
    void finish();
    void giveUp();

    const ConnectionSetting m_setting;
    const qint32 m_pageSize;
    DatabaseTask::Elsewhere m_step;
    QElapsedTimer m_since;
    // Written by the thread only, read only after it finished.
    std::exception_ptr m_error;
    DatabaseStatus m_status;
    CustomerDirectory::FirstPage m_page;
    qint32 m_total = -1;
    std::atomic<bool> m_pageRead = false;
    std::atomic<bool> m_counted = false;
    QMutex m_pageMutex;
    QWaitCondition m_pageReady;
    // This object's thread only.
    bool m_reported = false;
    int m_cancelledAfter = 0;
    std::exception_ptr m_cancelled;
    enum ThreadState { Reading, LeftBehind, Done };
    std::atomic<ThreadState> m_state = Reading;
    std::unique_ptr<QThread> m_thread;
};
