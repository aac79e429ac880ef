#pragma once

#include "data/Connection.h"
#include "data/FieldValue.h"
#include "data/Schema.h"

#include <QList>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>

// An updatable set of rows: the rows of a table (or one row of it by key), or the rows of a
// named statement. Rows are read on first use, so a record set that only adds rows reads
// nothing. A value assigned to a field is converted to the column's type at once; a value
// that does not fit fails there, with an error that names the column.
class RowWriter;

class Recordset
{
public:
    // All rows of a table, in the order of their keys.
    Recordset(Connection &connection, Table table);
    // The row of a table with the given key; at the end at once when there is none.
    static Recordset byKey(Connection &connection, Table table, qint32 key);
    // The rows of a statement, read only.
    Recordset(Connection &connection, Statement statement);
    // Takes new rows of a table and nothing else, for loading many of them: it reads nothing,
    // a stored row is gone from it at once (its key is not read back), and a failure to store
    // may only show at a later row or at close(). Until it is closed, its connection is used
    // for nothing else.
    static Recordset forAppending(Connection &connection, Table table);

    ~Recordset();
    Recordset(Recordset &&other) noexcept;
    Recordset &operator=(Recordset &&other) = delete;
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    bool eof();
    void moveNext();

    int fieldCount() const;
    QString fieldName(int index) const;
    FieldValue field(const QString &name);
    FieldValue field(int index);

    void addNew();
    void setField(const QString &name, const FieldValue &value);
    // The same by the field's number (columnIndex), for many rows.
    void setField(int index, const FieldValue &value);
    // A field's number; fails for a name the set does not have.
    int columnIndex(const QString &name) const;
    // Stores the new or changed current row. A new row knows its key right afterwards. The rows
    // of a statement are read only: changing them fails.
    void update();
    // Drops the pending new row or changes.
    void cancelUpdate();

    // Stores what an appending record set still holds back, and fails if any row failed.
    void close();
    bool isOpen() const { return m_open; }
    Connection &activeConnection() const { return *m_connection; }

private:
    Recordset(Connection &connection, const TableInfo *table, std::optional<qint32> key);
    void ensureQuery();
    void fetchCurrent();
    void requireOpen() const;
    const FieldValue &currentValue(int index);
    FieldValue convertForColumn(const Column &column, const FieldValue &value) const;

    Connection *m_connection;
    const TableInfo *m_table = nullptr; // null for statement results
    std::optional<qint32> m_key;
    std::optional<Statement> m_statement;
    std::unique_ptr<QSqlQuery> m_select;
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_change;
    std::unique_ptr<RowWriter> m_writer;
    bool m_appendOnly = false;
    QList<QString> m_statementColumns;
    QList<int> m_resultIndex; // per field, its position in the result
    QList<FieldValue> m_row;
    QList<FieldValue> m_original; // the read row while it has unsaved changes
    bool m_open = true;
    bool m_queried = false;
    bool m_eof = false;
    bool m_onRow = false; // m_row holds a read or stored row
    bool m_newRow = false; // m_row holds a row started by addNew
};
