#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RowReader;

// Reads the rows of a RowReader on a thread of its own, a few batches ahead of the thread that
// takes them, so that the database's reading and the use of its rows (formatting, writing a
// file) overlap. Each row is turned into texts on the reading thread. At most Queued batches
// wait to be taken, so a slow taker holds the reading back instead of the memory growing.
// The reader's connection must not be used by anyone else while this lives.
class RowReadAhead
{
public:
    static constexpr int BatchRows = 2048;
    static constexpr int Queued = 4;

    // The texts of rows, one after another, as the caller's function added them.
    class Batch
    {
    public:
        void add(QByteArrayView text);
        qsizetype size() const { return qsizetype(m_ends.size()); }
        QByteArrayView at(qsizetype i) const;
        qsizetype rows() const { return m_rows; }
        void clear();

    private:
        friend class RowReadAhead;
        QByteArray m_bytes;
        std::vector<qsizetype> m_ends;
        qsizetype m_rows = 0;
    };

    // Adds the current row's texts to the batch; may throw, which ends the reading.
    using Texts = std::function<void(RowReader &reader, Batch &batch)>;

    // The first row is read on the calling thread, where the statement starts: a wait for a
    // lock is shown from there, and a failure to start throws here.
    RowReadAhead(std::unique_ptr<RowReader> reader, Texts texts);
    // Stops the reading and abandons the rows not taken; the connection is usable after it.
    ~RowReadAhead();
    RowReadAhead(const RowReadAhead &) = delete;
    RowReadAhead &operator=(const RowReadAhead &) = delete;

    // The next batch of rows, valid until the next call; null after the last. A failure of the
    // reading throws here, after the batches read before it.
    const Batch *next();

private:
    void read();

    std::unique_ptr<RowReader> m_reader;
    Texts m_texts;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Batch>> m_free;
    std::deque<std::unique_ptr<Batch>> m_full;
    std::unique_ptr<Batch> m_taken;
    std::exception_ptr m_failure;
    bool m_done = false;
    bool m_stop = false;
    bool m_hasRow = false;
    std::thread m_thread;
};
