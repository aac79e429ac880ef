#pragma once

#include "data/FieldValue.h"

#include <QString>

// Where the generators put their rows: a record set in the program, plain memory in the
// benchmark, so both see the very same rows from the same draws.
class RowSink
{
public:
    virtual ~RowSink() = default;

    virtual void addNew() = 0;
    virtual void setField(const QString &name, const FieldValue &value) = 0;
    // The value of the current row as it was set, before the row is stored.
    virtual FieldValue field(const QString &name) = 0;
    virtual void update() = 0;
};
