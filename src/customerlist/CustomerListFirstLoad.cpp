#include "customerlist/CustomerListFirstLoad.h"

#include "customerlist/CustomerListModel.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <optional>
#include <utility>
#include <vector>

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

void CustomerListFirstLoad::whenRowsRead(std::function<void(const QList<CustomerRow> &)> handler)
{
    QMutexLocker locker(&m_rowsMutex);
    if (!m_rowsRead) {
        m_rowsHandler = std::move(handler);
        return;
    }
    const QList<CustomerRow> rows = *m_rowsRead;
    locker.unlock();
    handler(rows);
}

QString CustomerListFirstLoad::charactersOf(const QList<CustomerRow> &rows)
{
    QSet<QChar> seen;
    QString characters;
    const auto add = [&](const QString &text) {
        for (const QChar c : text) {
            if (!seen.contains(c)) {
                seen.insert(c);
                characters.append(c);
            }
        }
    };
    for (const CustomerRow &row : rows) {
        for (int column = 0; column < CustomerListModel::ColumnCount; ++column)
            add(CustomerListModel::displayText(row, column));
    }
    return characters;
}

void CustomerListFirstLoad::read()
{
    try {
        // A server takes its time for the start-up step, and as long again for the page and
        // the count of a full table one after the other: the two are read on connections of
        // their own meanwhile. A file is read after the step, which may give it the sort keys
        // that make its page quick.
        std::optional<QList<CustomerRow>> earlyRows;
        std::optional<qint32> earlyTotal;
        std::vector<std::unique_ptr<QThread>> readers;
        const auto readEarly = [this, &readers](auto read) {
            readers.emplace_back(QThread::create([this, read] {
                try {
                    const std::unique_ptr<Connection> connection
                        = Connection::openBeforeStartUpStep(m_setting);
                    read(CustomerDirectory(*connection));
                    connection->close();
                } catch (...) {
                    // a new database has no tables before the step; read again after it
                }
            }));
            readers.back()->start();
        };
        if (!m_setting.isEmbedded()) {
            readEarly([this, &earlyRows](CustomerDirectory directory) {
                earlyRows = directory.firstRows(Sort, Order, m_pageSize);
                QMetaObject::invokeMethod(
                    this,
                    [this, characters = charactersOf(*earlyRows)] {
                        Q_EMIT charactersReadAhead(characters);
                    },
                    Qt::QueuedConnection);
                handOver(*earlyRows);
            });
            readEarly([&earlyTotal](CustomerDirectory directory) {
                earlyTotal = directory.count(QString());
            });
        }
        const auto joinReaders = [&readers] {
            for (const std::unique_ptr<QThread> &reader : readers)
                reader->wait();
        };
        const auto joinOnFailure = qScopeGuard(joinReaders);
        const std::unique_ptr<Connection> connection
            = Connection::prepareAndOpen(m_setting, m_status);
        joinReaders();
        if (earlyRows && earlyTotal) {
            m_page.total = earlyRows->size() < m_pageSize ? qint32(earlyRows->size()) : *earlyTotal;
            m_page.rows = std::move(*earlyRows);
        } else {
            m_page = CustomerDirectory(*connection).firstPage(Sort, Order, m_pageSize);
        }
        connection->close();
        handOver(m_page.rows);
    } catch (...) {
        m_error = std::current_exception();
    }
}

void CustomerListFirstLoad::handOver(const QList<CustomerRow> &rows)
{
    QMutexLocker locker(&m_rowsMutex);
    if (m_rowsRead)
        return;
    m_rowsRead = rows;
    const auto handler = std::exchange(m_rowsHandler, nullptr);
    locker.unlock();
    if (handler)
        handler(rows);
}
