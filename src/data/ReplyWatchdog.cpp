/*
 * Shuts down sockets whose time has run out, from one background thread that serves every
 * ReplyWatchdog. Each watchdog shares a Watch with that thread: arm() writes the socket and
 * deadline and wakes it, and it sleeps until the earliest armed deadline. The fields of a Watch
 * are read and written under the thread's mutex. disarm() has to come before the socket is closed,
 * since its number may then be given to another descriptor.
 */
#include "data/ReplyWatchdog.h"

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct ReplyWatchdog::Watch
{
    int socket = -1;
    bool armed = false;
    bool fired = false;
    std::chrono::steady_clock::time_point deadline;
};

namespace {

using Clock = std::chrono::steady_clock;

// One thread for all connections, started at the first watch and ended with the program.
class WatchThread
{
public:
    static WatchThread &instance()
    {
        static WatchThread thread;
        return thread;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::weak_ptr<ReplyWatchdog::Watch>> watches;

    void add(const std::shared_ptr<ReplyWatchdog::Watch> &watch)
    {
        const std::lock_guard lock(mutex);
        watches.push_back(watch);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }

    ~WatchThread()
    {
        {
            const std::lock_guard lock(mutex);
            // Set under the mutex, so the thread cannot miss the wake-up between testing m_stop
            // and starting to wait.
            m_stop = true;
        }
        changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    WatchThread() = default;

    void run()
    {
        std::unique_lock lock(mutex);
        while (!m_stop) {
            auto next = Clock::time_point::max();
            const auto now = Clock::now();
            // The list holds weak pointers, so the watch of a destroyed watchdog simply drops out
            // on a later pass.
            std::erase_if(watches, [](const auto &weak) { return weak.expired(); });
            for (const auto &weak : watches) {
                const auto watch = weak.lock();
                if (!watch || !watch->armed)
                    continue;
                // With deadlines at 30 s and 45 s and a pass at 31 s, the first socket is shut
                // down and next becomes 45 s. The mutex is held meanwhile, so no shutdown from
                // here can follow once disarm() has returned.
                if (watch->deadline <= now) {
                    ::shutdown(watch->socket, SHUT_RDWR);
                    watch->armed = false;
                    watch->fired = true;
                } else {
                    next = std::min(next, watch->deadline);
                }
            }
            if (next == Clock::time_point::max())
                changed.wait(lock);
            else
                changed.wait_until(lock, next);
        }
    }

    std::thread m_thread;
    bool m_stop = false;
};

} // namespace

ReplyWatchdog::ReplyWatchdog()
    : m_watch(std::make_shared<Watch>())
{
    WatchThread::instance().add(m_watch);
}

ReplyWatchdog::~ReplyWatchdog()
{
    disarm();
}

void ReplyWatchdog::arm(int socket, std::chrono::milliseconds bound)
{
    WatchThread &thread = WatchThread::instance();
    {
        const std::lock_guard lock(thread.mutex);
        m_watch->socket = socket;
        // A negative socket leaves the watch unarmed.
        m_watch->armed = socket >= 0;
        m_watch->fired = false;
        m_watch->deadline = Clock::now() + bound;
    }
    thread.changed.notify_all();
}

void ReplyWatchdog::disarm()
{
    WatchThread &thread = WatchThread::instance();
    const std::lock_guard lock(thread.mutex);
    // The thread needs no waking: at the old deadline it skips the unarmed watch. fired keeps its
    // value until the next arm().
    m_watch->armed = false;
}

void ReplyWatchdog::fireNow()
{
    const std::lock_guard lock(WatchThread::instance().mutex);
    if (!m_watch->armed)
        return;
    ::shutdown(m_watch->socket, SHUT_RDWR);
    m_watch->armed = false;
    m_watch->fired = true;
}

bool ReplyWatchdog::fired() const
{
    const std::lock_guard lock(WatchThread::instance().mutex);
    return m_watch->fired;
}
