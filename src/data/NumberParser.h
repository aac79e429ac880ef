#pragma once

#include "data/Currency.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <variant>

// The one reader of numbers typed as text: whole numbers, amounts and single-precision values,
// in the given locale's format. A number is an optional sign, digits grouped exactly as the
// locale groups them (or not grouped at all), and optionally the decimal separator with places;
// blanks around it are ignored. In German "1.234,56" and "1234,56" are numbers, "1.5", "1.23,4",
// "1e3" and "inf" are not. The digits are read exactly, so no binary rounding happens on the way.
namespace NumberParser {

enum class Refusal {
    Empty, // nothing but blanks
    NotANumber,
    TooManyPlaces, // an exact amount with a non-zero digit after the fourth place
    OutOfRange,
};

// Either a value or the reason why the text gave none. Made implicitly, as std::optional is,
// so that "return value;" and "return Refusal::Empty;" both read plainly.
template <typename T> class Result
{
public:
    Result(T value)
        : m_state(value)
    { }
    Result(Refusal refusal)
        : m_state(refusal)
    { }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T value() const { return std::get<T>(m_state); }
    T operator*() const { return value(); }
    Refusal refusal() const { return std::get<Refusal>(m_state); }

private:
    std::variant<T, Refusal> m_state;
};

enum class Places {
    Exact, // more than four places refuse with TooManyPlaces
    Rounded, // rounded to four places, halves to even
};

// Fractions round to the nearest whole number, halves to even ("2,5" is 2, "3,5" is 4).
Result<qint16> toInt16(const QString &text, const QLocale &locale = QLocale());
Result<qint32> toInt32(const QString &text, const QLocale &locale = QLocale());
Result<Currency> toCurrency(
    const QString &text, const QLocale &locale = QLocale(), Places places = Places::Exact);
// The nearest double to the decimal number typed.
Result<double> toDouble(const QString &text, const QLocale &locale = QLocale());

} // namespace NumberParser
