#pragma once

#include "data/FieldValue.h"
#include "data/Schema.h"

#include <QList>

#include <memory>

class Connection;

// Writes new rows of one table on the connection's own database handle, as fast as the
// database takes them: SQLite binds an INSERT of many rows straight through its C interface (a
// customer's sort keys with each), a PostgreSQL server gets them by COPY, without waiting for an
// answer per row. Keys of the new rows are not read back. The connection must not be used for
// anything else until finish() has returned or the writer is gone.
class RowWriter
{
public:
    static std::unique_ptr<RowWriter> create(Connection &connection, Table table);
    // PostgreSQL: the rows of one COPY, after which the next begins, so that each statement
    // stays well inside the server's time limit.
    static constexpr int RowsPerStatement = 20000;
    // SQLite: the rows of one INSERT, fewer where the limit of bound values is lower; one run
    // of a statement for many rows saves SQLite's work per run (about a fifth of the inserts'
    // instructions for the demo data).
    static constexpr int SqliteRowsPerStatement = 64;

    // Abandons the rows not yet confirmed and leaves the connection usable; never throws.
    virtual ~RowWriter() = default;
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // One value per column of the table, in column order, each already converted for its
    // column; the key's place is not read. A failure may be reported by a later call instead.
    virtual void write(const QList<FieldValue> &row) = 0;
    // Returns once every row written is stored; throws the first failure of any of them.
    virtual void finish() = 0;

protected:
    RowWriter() = default;
};
