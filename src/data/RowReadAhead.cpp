/*
 * Passes batches of row texts from a reading thread to the caller through a fixed pool. read()
 * takes an empty batch from m_free, fills it without holding the lock and queues it in m_full;
 * next() hands out the oldest and returns the one before it to the pool. m_mutex guards both
 * lists, m_failure, m_done and m_stop, while m_hasRow belongs to the reading thread once that
 * runs.
 */
#include "data/RowReadAhead.h"

#include "data/KundoraError.h"
#include "data/RowReader.h"

#include <system_error>

void RowReadAhead::Batch::add(QByteArrayView text)
{
    m_bytes.append(text);
    m_ends.push_back(m_bytes.size());
}

QByteArrayView RowReadAhead::Batch::at(qsizetype i) const
{
    // After adding "ab" and "cde" the ends are 2 and 5, so text 1 starts at 2 and is 3 bytes long.
    const qsizetype from = i == 0 ? 0 : m_ends.at(size_t(i) - 1);
    return QByteArrayView(m_bytes).sliced(from, m_ends.at(size_t(i)) - from);
}

void RowReadAhead::Batch::clear()
{
    // keeps the room of its last use
    m_bytes.resize(0);
    m_ends.clear();
    m_rows = 0;
}

RowReadAhead::RowReadAhead(std::unique_ptr<RowReader> reader, Texts texts)
    : m_reader(std::move(reader))
    , m_texts(std::move(texts))
{
    m_hasRow = m_reader->next();
    if (!m_hasRow) {
        m_done = true;
        return;
    }
    // One more than Queued: four batches can wait while the caller holds the fifth.
    for (int i = 0; i <= Queued; ++i)
        m_free.push_back(std::make_unique<Batch>());
    try {
        m_thread = std::thread([this] { read(); });
    } catch (const std::system_error &error) {
        throw KundoraError::program(
            QStringLiteral("Für das Lesen der Zeilen lässt sich kein Thread starten: %1")
                .arg(QString::fromLocal8Bit(error.what())));
    }
}

RowReadAhead::~RowReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        // read() looks at m_stop only between batches, so the join may last until the current
        // batch is filled.
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

const RowReadAhead::Batch *RowReadAhead::next()
{
    std::unique_lock lock(m_mutex);
    if (m_taken) {
        m_free.push_back(std::move(m_taken));
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return !m_full.empty() || m_done; });
    // Queued batches go out before a failure is looked at. The exchange empties m_failure, so it
    // is thrown once and later calls return null.
    if (!m_full.empty()) {
        m_taken = std::move(m_full.front());
        m_full.pop_front();
        return m_taken.get();
    }
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
    return nullptr;
}

void RowReadAhead::read()
{
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_free.empty(); });
            if (m_stop)
                return;
            batch = std::move(m_free.back());
            m_free.pop_back();
        }
        batch->clear();
        std::exception_ptr failure;
        qsizetype rowStart = 0;
        try {
            // The row after the last one taken is already read here, so exactly 2048 rows give one
            // batch and set m_done with it, with no empty batch following.
            while (m_hasRow && batch->m_rows < BatchRows) {
                rowStart = batch->size();
                m_texts(*m_reader, *batch);
                ++batch->m_rows;
                m_hasRow = m_reader->next();
            }
        } catch (...) {
            failure = std::current_exception();
            m_hasRow = false;
            // the texts of a row are handed out whole or not at all
            batch->m_ends.resize(size_t(rowStart));
            batch->m_bytes.resize(rowStart == 0 ? 0 : batch->m_ends.back());
        }
        {
            const std::lock_guard lock(m_mutex);
            if (batch->rows() > 0)
                m_full.push_back(std::move(batch));
            else
                m_free.push_back(std::move(batch));
            // Set under the same lock as the queueing, so next() cannot see the end without the
            // last batch.
            m_failure = failure;
            m_done = !m_hasRow;
        }
        m_changed.notify_all();
        if (!m_hasRow)
            return;
    }
}
