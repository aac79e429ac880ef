#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class Connection;

// Reads the rows of one query on the connection's own database handle, one row at a time,
// without a QVariant per value: SQLite steps through its C interface, a PostgreSQL server
// sends them through a cursor in batches. For reading a great many rows, where Qt's per-value
// work costs more than the database itself. The connection must not be used for anything else
// while the reader lives.
class RowReader
{
public:
    // The statement's placeholders are ?, bound with the values in their order.
    static std::unique_ptr<RowReader> create(
        Connection &connection, const QString &sql, const QVariantList &values);

    // Abandons the rows not read and leaves the connection usable; never throws.
    virtual ~RowReader() = default;
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    // The next row; false after the last. A failure throws.
    virtual bool next() = 0;
    virtual bool isNull(int column) const = 0;
    // The column of the current row as the UTF-8 of the text Qt's driver would give for it
    // (QVariant::toString() of its value); empty for null. Valid until the next call.
    virtual QByteArrayView text(int column) = 0;
    // The value as Qt's driver gives it, for what the text alone does not settle.
    virtual QVariant value(int column) = 0;

protected:
    RowReader() = default;
};
