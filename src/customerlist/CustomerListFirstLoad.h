#pragma once

#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QObject>

#include <exception>
#include <memory>

class QThread;

// The start-up step of the database and the first page of the customer list, read on one thread
// of its own from the moment the setting is known, so that the database works while the
// program builds its window and a slow server never holds the window back. Handed to the list
// once the window is shown; what it read is used at most once.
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
    // Waits for the thread; every wait of a connection is bounded.
    ~CustomerListFirstLoad() override;
    CustomerListFirstLoad(const CustomerListFirstLoad &) = delete;
    CustomerListFirstLoad &operator=(const CustomerListFirstLoad &) = delete;

    const ConnectionSetting &setting() const { return m_setting; }
    bool isFinished() const;
    // Waits at most this long for the thread; true once it is done.
    bool wait(int milliseconds);

    // Once finished: what failed, else what the start-up step found and the first page.
    std::exception_ptr error() const { return m_error; }
    DatabaseStatus status() const { return m_status; }
    CustomerDirectory::FirstPage takeFirstPage() { return std::move(m_page); }

Q_SIGNALS:
    // In the thread of this object, once the reading is done, failed or not.
    void finished();

private:
    void read();

    const ConnectionSetting m_setting;
    const qint32 m_pageSize;
    // Written by the thread only, read only after it finished.
    std::exception_ptr m_error;
    DatabaseStatus m_status;
    CustomerDirectory::FirstPage m_page;
    std::unique_ptr<QThread> m_thread;
};
