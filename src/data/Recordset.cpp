/*
 * Walks through the rows of a table, a single row by key or the result of a bulk-load statement,
 * and writes table rows back. For tables the select waits until a read needs it; ensureQuery()
 * then runs it, maps the columns and fetches the first row. m_row holds the current values,
 * m_newRow marks them as a row not yet stored, and a non-empty m_original keeps the values from
 * before the first change. From these update() decides whether to insert, change or do nothing.
 * moveNext() and addNew() store pending changes first, whereas close() drops them.
 */
#include "data/Recordset.h"

#include "data/BulkLoadSql.h"
#include "data/KundoraError.h"
#include "data/RowWriter.h"
#include "data/SqlDialect.h"

#include <QSqlRecord>

#include <cmath>

namespace {

KundoraError noCurrentRow()
{
    return KundoraError::dataAccess(
        QStringLiteral("Kein aktueller Datensatz: die Datensatzgruppe steht am Ende."));
}

KundoraError readOnly()
{
    return KundoraError::dataAccess(
        QStringLiteral("Die Datensatzgruppe kann nicht geändert werden."));
}

// Null and overflow errors say nothing by themselves; the table and column say where.
KundoraError inColumn(const TableInfo &table, const Column &column, const KundoraError &error)
{
    return error.prefixed(
        QStringLiteral("Tabelle „%1“, Spalte „%2“: ").arg(table.name, column.name));
}

} // namespace

// The row gets its size here because addNew() fills it without any select having run.
Recordset::Recordset(Connection &connection, const TableInfo *table, std::optional<qint32> key)
    : m_connection(&connection)
    , m_table(table)
    , m_key(key)
{
    m_row.resize(m_table->columns.size());
}

Recordset::Recordset(Connection &connection, Table table)
    : Recordset(connection, &Schema::table(table), std::nullopt)
{ }

// A key that does not exist is no error here: the select runs on the first read and eof() is then
// true.
Recordset Recordset::byKey(Connection &connection, Table table, qint32 key)
{
    return Recordset(connection, &Schema::table(table), key);
}

Recordset::Recordset(Connection &connection, Statement statement)
    : m_connection(&connection)
    , m_statement(statement)
{
    // A statement's columns are known once it has run.
    ensureQuery();
}

// Such a recordset never reads: ensureQuery() refuses, and update() hands new rows to a RowWriter,
// which close() has to finish.
Recordset Recordset::forAppending(Connection &connection, Table table)
{
    Recordset recordset(connection, &Schema::table(table), std::nullopt);
    recordset.m_appendOnly = true;
    return recordset;
}

Recordset::~Recordset()
{
    // Rows still held back are given up, not stored: a destructor has no way to report failure.
    m_writer.reset();
    // With the writer gone, close() only releases the statements. Whoever wants appended rows
    // stored has to call close() before the recordset is destroyed.
    close();
}

// The moved-from object is left without writer and statements, so its destructor ends nothing that
// the new one uses.
Recordset::Recordset(Recordset &&other) noexcept = default;

void Recordset::requireOpen() const
{
    if (!m_open)
        throw KundoraError::dataAccess(QStringLiteral("Die Datensatzgruppe ist geschlossen."));
}

// Runs the select once and lands on its first row, overwriting m_row. Callers holding a new row
// must therefore not get here before it is stored. If preparing or executing fails, m_queried
// stays false and the next read tries again.
void Recordset::ensureQuery()
{
    if (m_queried)
        return;
    if (m_appendOnly)
        throw KundoraError::dataAccess(
            QStringLiteral("Die Datensatzgruppe nimmt nur neue Datensätze auf."));
    const SqlDialect &dialect = m_connection->dialect();
    QString sql;
    if (m_statement)
        sql = dialect.bulkLoad().statement(*m_statement);
    else if (m_key)
        sql = dialect.selectByKey(m_table->table);
    else
        sql = dialect.selectAllByKey(m_table->table);
    auto query = std::make_unique<QSqlQuery>(m_connection->prepare(sql));
    if (m_key)
        query->bindValue(0, *m_key);
    m_connection->exec(*query);
    m_select = std::move(query);
    m_queried = true;
    const QSqlRecord record = m_select->record();
    if (m_statement) {
        for (int i = 0; i < record.count(); ++i) {
            m_statementColumns << record.fieldName(i);
            m_resultIndex << i;
        }
        m_row.resize(record.count());
    } else {
        // by name: the result's order is the database's business
        for (const Column &column : m_table->columns) {
            // m_resultIndex translates from table order to result order: for a table (a, b) and a
            // result (b, a) it holds 1, 0.
            const int index = record.indexOf(column.name);
            if (index < 0)
                throw KundoraError::dataAccess(
                    QStringLiteral("Die Spalte „%1“ fehlt im Ergebnis von %2.")
                        .arg(column.name, m_table->name));
            m_resultIndex << index;
        }
    }
    fetchCurrent();
}

// Steps to the next row and converts it into m_row. At the end m_row keeps its old values, but
// m_onRow is false, which stops currentValue() from handing them out.
void Recordset::fetchCurrent()
{
    if (!m_select->next()) {
        m_eof = true;
        m_onRow = false;
        return;
    }
    const SqlDialect &dialect = m_connection->dialect();
    for (qsizetype i = 0; i < m_row.size(); ++i) {
        const QVariant raw = m_select->value(m_resultIndex.at(i));
        if (m_table) {
            const Column &column = m_table->columns.at(i);
            try {
                m_row[i] = dialect.fromStorage(column, raw);
            } catch (const KundoraError &error) {
                throw inColumn(*m_table, column, error);
            }
        } else {
            m_row[i] = SqlDialect::fromGeneric(raw);
        }
    }
    m_eof = false;
    m_onRow = true;
    // A non-empty m_original means "changed", so a freshly read row has to start without one.
    m_original.clear();
    // A row by key is the only one: ending the statement ends SQLite's read snapshot, which
    // would otherwise refuse a later update once another client has written.
    if (m_key)
        m_select->finish();
}

bool Recordset::eof()
{
    requireOpen();
    // A new or current row answers at once. Running the select for a new row would replace the
    // values just entered.
    if (m_newRow || m_onRow)
        return false;
    ensureQuery();
    return m_eof;
}

void Recordset::moveNext()
{
    requireOpen();
    // If storing fails, the exception leaves before the fetch, so the position does not move and
    // the changes are not lost to the next row.
    if (m_newRow || !m_original.isEmpty())
        update();
    if (!m_queried) {
        // Reading starts on the first row; only a row just added is left for it.
        const bool onAddedRow = m_onRow;
        // After addNew() and update() on an unread table, this lands on the first row and stops
        // there. Without an added row, the call means leaving the first row, so the fetch below
        // goes on to the second.
        ensureQuery();
        if (onAddedRow)
            return;
    }
    if (m_eof)
        throw noCurrentRow();
    fetchCurrent();
}

int Recordset::fieldCount() const
{
    return m_table ? int(m_table->columns.size()) : int(m_statementColumns.size());
}

QString Recordset::fieldName(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw KundoraError::subscriptOutOfRange();
    return m_table ? m_table->columns.at(index).name : m_statementColumns.at(index);
}

// For a statement the name is compared without regard to case, and the first of several columns of
// the same name wins.
int Recordset::columnIndex(const QString &name) const
{
    int index = -1;
    if (m_table) {
        index = m_table->indexOf(name);
    } else {
        for (qsizetype i = 0; i < m_statementColumns.size(); ++i) {
            if (m_statementColumns.at(i).compare(name, Qt::CaseInsensitive) == 0) {
                index = int(i);
                break;
            }
        }
    }
    if (index < 0) {
        const QString source = m_table ? m_table->name : QStringLiteral("dem Ergebnis");
        throw KundoraError::dataAccess(
            QStringLiteral("Die Spalte „%1“ gibt es in %2 nicht.").arg(name, source));
    }
    return index;
}

// Starts the select if no row is there yet. The reference points into m_row and changes with the
// next fetch or setField(), which is why field() returns a copy.
const FieldValue &Recordset::currentValue(int index)
{
    requireOpen();
    if (!m_newRow && !m_onRow) {
        ensureQuery();
        if (!m_onRow)
            throw noCurrentRow();
    }
    if (index < 0 || index >= m_row.size())
        throw KundoraError::subscriptOutOfRange();
    return m_row.at(index);
}

FieldValue Recordset::field(const QString &name)
{
    return currentValue(columnIndex(name));
}

FieldValue Recordset::field(int index)
{
    return currentValue(index);
}

void Recordset::addNew()
{
    requireOpen();
    if (!m_table)
        throw readOnly();
    // The row about to be emptied may still hold unsaved changes; they are stored first, and if
    // that fails no new row is begun.
    if (m_newRow || !m_original.isEmpty())
        update();
    m_row.fill(FieldValue());
    m_newRow = true;
}

void Recordset::setField(const QString &name, const FieldValue &value)
{
    requireOpen();
    // Checked before the name is looked up, so a statement's result reports that it is read-only
    // and not that a column is missing.
    if (!m_table)
        throw readOnly();
    setField(columnIndex(name), value);
}

void Recordset::setField(int index, const FieldValue &value)
{
    requireOpen();
    if (!m_table)
        throw readOnly();
    currentValue(index); // a current row is needed
    const Column &column = m_table->columns.at(index);
    // Converted before the row is touched: a refused value leaves both m_row and m_original as
    // they were.
    FieldValue converted = [&] {
        try {
            return convertForColumn(column, value);
        } catch (const KundoraError &error) {
            throw inColumn(*m_table, column, error);
        }
    }();
    // Only the first change takes the copy. If a field goes from 5 to 6 to 7, m_original still
    // holds 5, the value update() has to find in the database.
    if (!m_newRow && m_original.isEmpty())
        m_original = m_row;
    m_row[index] = std::move(converted);
}

// Brings a value into the type the column stores, or throws. NULL passes through for the writable
// types, whatever the column; the key column refuses any value. The errors name no column, since
// setField() puts table and column in front.
FieldValue Recordset::convertForColumn(const Column &column, const FieldValue &value) const
{
    switch (column.type) {
    case ColumnType::Key:
        throw KundoraError::dataAccess(QStringLiteral(
            "der Schlüssel wird von der Datenbank vergeben und kann nicht geschrieben werden."));
    case ColumnType::Text:
    case ColumnType::PostalCode: {
        if (value.isNull())
            return value;
        const FieldValue::Kind kind = value.kind();
        // A text that fits is kept as it is.
        if (kind == FieldValue::Kind::Text) {
            const QString text = value.toText();
            // A null QString of kind Text does not count as fitting; it goes on to become the
            // empty text below.
            if (!text.isNull() && text.size() <= column.maxLength)
                return value;
        }
        QString text;
        if (column.type == ColumnType::PostalCode && kind != FieldValue::Kind::Text) {
            if (kind == FieldValue::Kind::Date)
                throw KundoraError::typeMismatch(
                    QStringLiteral("ein Datum ist keine Postleitzahl"));
            // a number is stored as its digits: 12345, not 12345.0
            const double number = value.toDouble();
            // 12345.0 passes and becomes "12345", while 12345.5 and -1 are refused. Postal codes
            // given as text skip this, so a leading zero survives.
            if (number != std::trunc(number) || number < 0)
                throw KundoraError::typeMismatch(
                    QStringLiteral("%1 ist keine ganze Zahl").arg(value.toText()));
            text = QString::number(qint64(number));
        } else {
            text = value.toText();
        }
        // A null QString would be bound as NULL; an empty box is the empty text.
        if (text.isNull())
            text = QStringLiteral("");
        if (text.size() > column.maxLength) {
            throw KundoraError::dataAccess(QStringLiteral(
                "der Text ist %1 Zeichen lang, erlaubt sind höchstens %2; bitte kürzen Sie ihn.")
                                               .arg(text.size())
                                               .arg(column.maxLength));
        }
        return FieldValue(text);
    }
    case ColumnType::Date: {
        if (value.isNull())
            return value;
        if (value.kind() == FieldValue::Kind::Text) {
            const QString text = value.toText();
            if (text.trimmed().isEmpty())
                return FieldValue(); // an empty box means "no date", not a made-up one
            const auto date = DateValue::fromText(text);
            if (!date)
                throw KundoraError::typeMismatch(
                    QStringLiteral("„%1“ ist kein gültiges Datum").arg(KundoraError::echo(text)));
            // Rebuilt from the day alone, so nothing else the value may carry reaches the column.
            return FieldValue(DateValue::fromDate(date->date()));
        }
        if (value.kind() != FieldValue::Kind::Date)
            throw KundoraError::typeMismatch(
                QStringLiteral("%1 ist kein Datum").arg(value.toText()));
        return FieldValue(DateValue::fromDate(value.toDate().date()));
    }
    case ColumnType::Currency:
        return value.isNull() ? value : FieldValue(value.toCurrency());
    case ColumnType::Int16:
        return value.isNull() ? value : FieldValue(value.toInt16());
    case ColumnType::WholeNumber:
    case ColumnType::Reference:
        break;
    }
    return value.isNull() ? value : FieldValue(value.toInt32());
}

// Stores the pending row in one of three ways: a new row goes to the writer of an append-only
// recordset or into an insert, and a changed row into an update. An unchanged row sends nothing.
// The insert and update statements are prepared on first use and then kept for later rows.
void Recordset::update()
{
    requireOpen();
    if (!m_table)
        throw readOnly();
    const SqlDialect &dialect = m_connection->dialect();
    const auto &columns = m_table->columns;
    if (m_newRow && m_appendOnly) {
        if (!m_writer)
            m_writer = RowWriter::create(*m_connection, m_table->table);
        // The row is gone at once, stored or not: a failure must not store it twice.
        m_newRow = false;
        m_writer->write(m_row);
        return;
    }
    const int keyIndex = m_table->keyIndex();
    // Every column but the key, in column order, as insert() and update() of the dialect bind them.
    const auto bindValues = [&](QSqlQuery &query) {
        int position = 0;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i != keyIndex)
                query.bindValue(position++, dialect.toStorage(columns.at(i), m_row.at(i)));
        }
        // The count of values bound is also the next free position, which the update needs for the
        // key.
        return position;
    };
    if (m_newRow) {
        if (!m_insert)
            m_insert = std::make_unique<QSqlQuery>(
                m_connection->prepare(dialect.insert(m_table->table)));
        bindValues(*m_insert);
        m_connection->exec(*m_insert);
        QVariant key;
        // A key returned by the insert is a result row and has to be fetched; finish() then frees
        // the statement for the next insert. Other dialects ask the driver for the last key.
        if (dialect.insertReturnsKey()) {
            if (m_insert->next())
                key = m_insert->value(0);
            m_insert->finish();
        } else {
            key = m_insert->lastInsertId();
        }
        if (!key.isValid())
            throw KundoraError::dataAccess(QStringLiteral(
                "Die Datenbank hat für den neuen Datensatz keinen Schlüssel gemeldet."));
        // With its key in place the added row is an ordinary current row, and a later setField()
        // and update() can address it.
        m_row[keyIndex] = dialect.fromStorage(columns.at(keyIndex), key);
        m_newRow = false;
        m_onRow = true;
        return;
    }
    if (m_original.isEmpty())
        return;
    if (!m_change)
        m_change
            = std::make_unique<QSqlQuery>(m_connection->prepare(dialect.update(m_table->table)));
    // In a table of four columns with the key, the new values take positions 0 to 2, the key 3 and
    // the values as read 4 to 6. The dialect's update statement relies on this order.
    const int keyPosition = bindValues(*m_change);
    m_change->bindValue(keyPosition, dialect.toStorage(columns.at(keyIndex), m_row.at(keyIndex)));
    // Optimistic locking: the row is written only while it still holds what was read.
    int position = keyPosition + 1;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i != keyIndex)
            m_change->bindValue(position++, dialect.toStorage(columns.at(i), m_original.at(i)));
    }
    m_connection->exec(*m_change);
    // No row matched: another client changed or deleted it. m_original stays filled here, so
    // cancelUpdate() can still bring back the values as read.
    if (m_change->numRowsAffected() == 0)
        throw KundoraError::changedElsewhere();
    // The values just written now count as the ones read, and the next change takes a new copy of
    // them.
    m_original.clear();
}

// A new row is dropped without reaching the database. A changed one gets its read values back, and
// the exchange empties m_original, so nothing counts as pending any more.
void Recordset::cancelUpdate()
{
    if (m_newRow) {
        m_newRow = false;
        m_row.fill(FieldValue());
        m_onRow = false;
    } else if (!m_original.isEmpty()) {
        m_row = std::exchange(m_original, {});
    }
}

void Recordset::close()
{
    // The writer is taken out first and finished last, because finish() can fail: by then the
    // statements are released and the recordset is closed. A second close() finds no writer and
    // does nothing more.
    const std::unique_ptr<RowWriter> writer = std::move(m_writer);
    m_select.reset();
    m_insert.reset();
    m_change.reset();
    m_newRow = false;
    m_onRow = false;
    m_open = false;
    if (writer)
        writer->finish();
}
