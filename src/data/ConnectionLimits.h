#pragma once

// How long the program waits for a database before it gives up and says so. The README states
// these values; tests shorten them.
struct ConnectionLimits
{
    // PostgreSQL: reaching the server and logging in (libpq's connect_timeout; at least 2).
    int connectSeconds = 5;
    // PostgreSQL: one statement, ended by the server itself (statement_timeout).
    int statementSeconds = 10;
    // PostgreSQL: waiting for rows another session has locked (lock_timeout).
    int lockSeconds = 5;
    // PostgreSQL: a server that does not answer at all, not even to end a statement; the
    // program drops the connection then. Longer than statementSeconds, so the server's own
    // cancel comes first whenever it still can.
    int replySeconds = 15;
    // TCP keepalives of an idle connection: first probe, interval, probes until it counts as dead.
    int keepaliveIdleSeconds = 10;
    int keepaliveIntervalSeconds = 5;
    int keepaliveCount = 3;
    // SQLite: waiting for another program that writes to the same file.
    int busyMilliseconds = 10000;
    // SQLite: how long that wait lasts before the user is told about it.
    int busyNoticeMilliseconds = 1000;

    static ConnectionLimits current();
    static void setCurrent(const ConnectionLimits &limits);
};
