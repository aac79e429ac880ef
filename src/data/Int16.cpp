/*
 * Widens 16-bit operands to 64 bits, where no sum, difference, product or quotient of two of them
 * can overflow, and narrows the result through one range check that throws the overflow error.
 * Doubles are rounded first and then checked, for 16 and 32 bits alike.
 */
#include "data/Int16.h"

#include "data/KundoraError.h"

#include <cmath>

namespace {

template <typename T> T checkedFromDouble(double value)
{
    // NaN has to be caught here: both comparisons below are false for it.
    if (!std::isfinite(value))
        throw KundoraError::overflow();
    const double rounded = std::nearbyint(value); // default rounding mode: halves to even
    // Checked after rounding: for 16 bits 32767.4 becomes 32767 and passes, 32767.5 becomes 32768
    // and throws.
    if (rounded < double(std::numeric_limits<T>::min())
        || rounded > double(std::numeric_limits<T>::max()))
        throw KundoraError::overflow();
    return T(rounded);
}

} // namespace

namespace Int16 {

qint16 fromWide(qint64 value)
{
    if (value < Min || value > Max)
        throw KundoraError::overflow();
    return qint16(value);
}

qint16 fromDouble(double value)
{
    return checkedFromDouble<qint16>(value);
}

qint16 add(qint16 a, qint16 b)
{
    return fromWide(qint64(a) + b);
}

qint16 subtract(qint16 a, qint16 b)
{
    return fromWide(qint64(a) - b);
}

qint16 multiply(qint16 a, qint16 b)
{
    return fromWide(qint64(a) * b);
}

qint16 divide(qint16 a, qint16 b)
{
    if (b == 0)
        throw KundoraError(KundoraError::DivisionByZero, QStringLiteral("Division durch Null"));
    // -32768 / -1 gives 32768, which the range check refuses.
    return fromWide(qint64(a) / b);
}

} // namespace Int16

namespace Int32 {

qint32 fromWide(qint64 value)
{
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw KundoraError::overflow();
    return qint32(value);
}

qint32 fromDouble(double value)
{
    return checkedFromDouble<qint32>(value);
}

} // namespace Int32
