#pragma once

#include <QtGlobal>

#include <limits>

// Counts, positions, order numbers and tax rates are 16-bit: every step is checked, so a
// result outside the range fails with the overflow error instead of wrapping.
namespace Int16 {

inline constexpr qint64 Min = std::numeric_limits<qint16>::min();
inline constexpr qint64 Max = std::numeric_limits<qint16>::max();

qint16 fromWide(qint64 value);
// Rounds halves to even, as the text and number conversions of the program do.
qint16 fromDouble(double value);
qint16 add(qint16 a, qint16 b);
qint16 subtract(qint16 a, qint16 b);
qint16 multiply(qint16 a, qint16 b);
qint16 divide(qint16 a, qint16 b); // integer division, truncating

} // namespace Int16

namespace Int32 {
qint32 fromWide(qint64 value);
qint32 fromDouble(double value);
} // namespace Int32
