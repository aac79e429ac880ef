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
    m_thread.reset(QThread::create([this] { read(); }));
    m_thread->start();
}

CustomerListFirstLoad::~CustomerListFirstLoad()
{
    m_thread->wait();
}

bool CustomerListFirstLoad::isFinished() const
{
    return m_pageRead;
}

bool CustomerListFirstLoad::wait(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    const QMutexLocker locker(&m_pageMutex);
    while (!m_pageRead) {
        if (!m_pageReady.wait(&m_pageMutex, deadline))
            return m_pageRead;
    }
    return true;
}

bool CustomerListFirstLoad::waitForCount(int milliseconds)
{
    return m_thread->wait(QDeadlineTimer(milliseconds));
}

void CustomerListFirstLoad::read()
{
    std::unique_ptr<Connection> connection;
    try {
        // The step's connection reads the page too: on a server each new one costs a backend.
        connection = Connection::prepareAndOpen(m_setting, m_status);
        m_page.rows = CustomerDirectory(*connection).firstRows(Sort, Order, m_pageSize);
        m_page.total = m_page.rows.size() < m_pageSize ? qint32(m_page.rows.size()) : -1;
    } catch (...) {
        m_error = std::current_exception();
    }
    const bool countToRead = !m_error && m_page.total < 0;
    {
        const QMutexLocker locker(&m_pageMutex);
        m_pageRead = true;
        m_pageReady.wakeAll();
    }
    QMetaObject::invokeMethod(this, &CustomerListFirstLoad::finished, Qt::QueuedConnection);
    if (!countToRead)
        return;
    try {
        m_total = CustomerDirectory(*connection).count(QString());
        connection->close();
    } catch (...) {
        m_total = -1;
    }
    m_counted = true;
    QMetaObject::invokeMethod(this, &CustomerListFirstLoad::counted, Qt::QueuedConnection);
}
