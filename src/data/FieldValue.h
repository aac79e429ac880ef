#pragma once

#include "data/Currency.h"
#include "data/DateValue.h"

#include <QString>
#include <QtGlobal>

#include <variant>

// The tagged value that travels into and out of a column.
class FieldValue
{
public:
    enum class Kind { Null, Int16, Int32, Single, Date, Currency, Text };

    FieldValue() = default;
    FieldValue(qint16 value)
        : m_value(value)
    { }
    FieldValue(qint32 value)
        : m_value(value)
    { }
    FieldValue(float value)
        : m_value(value)
    { }
    FieldValue(DateValue value)
        : m_value(value)
    { }
    FieldValue(Currency value)
        : m_value(value)
    { }
    FieldValue(const QString &value)
        : m_value(value)
    { }
    FieldValue(const char *) = delete; // say QStringLiteral, so the text's encoding is clear

    Kind kind() const { return Kind(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Overflow outside the range, type mismatch for a text that is no number or a date, an
    // error for null. Fractions round halves to even. A text is read by NumberParser in the
    // user's locale, the same for every conversion: a text that is a number for one of them is
    // one for all.
    qint16 toInt16() const;
    qint32 toInt32() const;
    double toDouble() const;
    // Numbers as decimal digits, dates in the user's date form; null fails.
    QString toText() const;
    // A number is a count of days: outside the years 100 to 9999 it fails with overflow.
    DateValue toDate() const;
    // A text with more than four places is rounded to four, halves to even.
    Currency toCurrency() const;

    friend bool operator==(const FieldValue &, const FieldValue &) = default;

private:
    std::variant<std::monostate, qint16, qint32, float, DateValue, Currency, QString> m_value;
};

QString toString(FieldValue::Kind kind);
