#pragma once

#include <chrono>
#include <memory>

// Drops a PostgreSQL connection whose server has not answered in time. libpq waits for an
// answer without limit, and a server process that is frozen (stopped, or its machine gone
// while the network stays up) cannot end the statement by its own statement_timeout. Shutting
// the socket down from this watching thread makes the waiting call return with a broken
// connection; the owning thread alone ever touches libpq.
class ReplyWatchdog
{
public:
    struct Watch;

    ReplyWatchdog();
    ~ReplyWatchdog();
    ReplyWatchdog(const ReplyWatchdog &) = delete;
    ReplyWatchdog &operator=(const ReplyWatchdog &) = delete;

    // Watches the socket from now on for the given time; a later call starts the time anew.
    void arm(int socket, std::chrono::milliseconds bound);
    // The connection is idle or closed: nothing to watch.
    void disarm();
    // Shuts the watched socket down now, as if the time had run out (the user gave up).
    void fireNow();
    // Whether the time ran out since the last arm(), so the socket was shut down.
    bool fired() const;

private:
    std::shared_ptr<Watch> m_watch;
};
