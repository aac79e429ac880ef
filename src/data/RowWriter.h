#pragma once

#include "data/FieldValue.h"
#include "data/Schema.h"

#include <QList>

#include <memory>

class Connection;

// Writes new rows of one table on the connection's own database handle, one INSERT per row,
// as fast as the database takes them: SQLite binds straight through its C interface, a
// PostgreSQL server gets the rows as prepared statements in a pipeline, without waiting for
// each answer. Keys of the new rows are not read back. The connection must not be used for
// anything else until finish() has returned or the writer is gone.
class RowWriter
{
public:
    static std::unique_ptr<RowWriter> create(Connection &connection, Table table);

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
