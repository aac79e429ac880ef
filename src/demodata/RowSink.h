#pragma once

#include "data/FieldValue.h"

#include <QList>
#include <QString>

// Where the generators put their rows: a record set in the program, plain memory in the
// benchmark, so both see the very same rows from the same draws.
class RowSink
{
public:
    virtual ~RowSink() = default;

    virtual void addNew() = 0;
    virtual void setField(const QString &name, const FieldValue &value) = 0;
    // A column's number, looked up once before the rows, for set(); by default set() passes
    // the name on to setField().
    virtual int column(const QString &name)
    {
        m_names.append(name);
        return int(m_names.size()) - 1;
    }
    virtual void set(int column, const FieldValue &value) { setField(m_names.at(column), value); }
    // The value of the current row as it was set, before the row is stored.
    virtual FieldValue field(const QString &name) = 0;
    virtual void update() = 0;

private:
    QList<QString> m_names;
};
