#pragma once

#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QMutex>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// The start-up step of the database and the first page of the customer list, read on a thread
// of its own from the moment the setting is known, so that the database works while the
// program builds its window. Handed to the list once the window is shown; what it read is
// used at most once.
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

    // Hands the rows of the first page, once, to work that need not wait for the window, as
    // soon as they are read: on a reading thread, or at once on the caller's when they are in
    // already. A file's page is read once the start-up step has accepted the database, a
    // server's may be read beside the step, as above; nothing of it may be shown before
    // finished() says the step accepted the database. Not called when the reading fails.
    void whenRowsRead(std::function<void(const QList<CustomerRow> &)> handler);

    // Each character the rows show in the list once, in their order.
    static QString charactersOf(const QList<CustomerRow> &rows);

Q_SIGNALS:
    // In the thread of this object, once the reading is done, failed or not.
    void finished();
    // In the thread of this object, when a server's page was read before its start-up step
    // ended: each character of the page's texts once, so that the window can prepare the
    // glyphs while it waits. Nothing of the page itself may be shown before finished().
    void charactersReadAhead(const QString &characters);

private:
    void read();
    void handOver(const QList<CustomerRow> &rows);

    const ConnectionSetting m_setting;
    const qint32 m_pageSize;
    // Written by the thread only, read only after it finished.
    std::exception_ptr m_error;
    DatabaseStatus m_status;
    CustomerDirectory::FirstPage m_page;
    QMutex m_rowsMutex;
    std::function<void(const QList<CustomerRow> &)> m_rowsHandler;
    std::optional<QList<CustomerRow>> m_rowsRead;
    std::unique_ptr<QThread> m_thread;
};
