#include "customerlist/CustomerListFirstLoad.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>

#include <optional>

CustomerListFirstLoad::CustomerListFirstLoad(const ConnectionSetting &setting, qint32 pageSize, QObject *parent)
    : QObject(parent)
    , m_setting(setting)
    , m_pageSize(pageSize)
{
    m_thread.reset(QThread::create([this] {
        read();
        QMetaObject::invokeMethod(this, &CustomerListFirstLoad::finished, Qt::QueuedConnection);
    }));
    m_thread->start();
}

CustomerListFirstLoad::~CustomerListFirstLoad()
{
    m_thread->wait();
}

bool CustomerListFirstLoad::isFinished() const
{
    return m_thread->isFinished();
}

bool CustomerListFirstLoad::wait(int milliseconds)
{
    return m_thread->wait(QDeadlineTimer(milliseconds));
}

void CustomerListFirstLoad::read()
{
    try {
        // A server takes its time for the start-up step and again for the count of a full
        // table: the page is read on a connection of its own meanwhile. A file is read after
        // the step, which may give it the sort keys that make its page quick.
        std::optional<CustomerDirectory::FirstPage> early;
        std::unique_ptr<QThread> reader;
        if (!m_setting.isEmbedded()) {
            reader.reset(QThread::create([this, &early] {
                try {
                    const std::unique_ptr<Connection> connection = Connection::openBeforeStartUpStep(m_setting);
                    early = CustomerDirectory(*connection).firstPage(Sort, Order, m_pageSize);
                    connection->close();
                } catch (...) {
                    // a new database has no tables before the step; read again after it
                }
            }));
            reader->start();
        }
        const auto joinReader = qScopeGuard([&reader] {
            if (reader)
                reader->wait();
        });
        const std::unique_ptr<Connection> connection = Connection::prepareAndOpen(m_setting, m_status);
        if (reader)
            reader->wait();
        m_page = early ? std::move(*early) : CustomerDirectory(*connection).firstPage(Sort, Order, m_pageSize);
        connection->close();
    } catch (...) {
        m_error = std::current_exception();
    }
}
