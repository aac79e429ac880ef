#include "customerlist/CustomerListFirstLoad.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

CustomerListFirstLoad::CustomerListFirstLoad(
    const ConnectionSetting &setting, qint32 pageSize, QObject *parent)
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
        // The step's connection reads the page too: on a server each new one costs a backend.
        const std::unique_ptr<Connection> connection
            = Connection::prepareAndOpen(m_setting, m_status);
        m_page = CustomerDirectory(*connection).firstPage(Sort, Order, m_pageSize);
        connection->close();
    } catch (...) {
        m_error = std::current_exception();
    }
}
