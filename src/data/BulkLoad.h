#pragma once

class Connection;

// The upkeep of Kunden's stored sort keys, list indexes and search index, paused inside an open
// transaction for many new rows and made up for once before its commit: afterwards everything
// is as the upkeep row by row would have left it. A rollback brings the upkeep back.
namespace CustomerUpkeep {
void pause(Connection &connection);
void makeUp(Connection &connection);
} // namespace CustomerUpkeep

// One transaction that writes many generated rows: what the database can leave out while the
// rows come in (reference checks, the order-line indexes) is dropped at the start and made up
// for before the commit, in the same transaction. A reference that points nowhere fails the
// commit; a load that fails or is given up leaves the database exactly as it was.
class BulkLoad
{
public:
    explicit BulkLoad(Connection &connection);
    // Rolls back unless committed; the connection's settings are restored either way.
    ~BulkLoad();
    BulkLoad(const BulkLoad &) = delete;
    BulkLoad &operator=(const BulkLoad &) = delete;

    // Rebuilds, checks every reference, commits. On failure everything is rolled back and the
    // error rethrown.
    void commit();
    // Never throws.
    void rollback() noexcept;

private:
    void restoreSession() noexcept;

    Connection &m_connection;
    bool m_open = false;
    bool m_sessionChanged = false;
};
