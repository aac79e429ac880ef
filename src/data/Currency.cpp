/*
 * Keeps amounts as whole ten-thousandths, so 7.9 is 79000 units, and converts them from and to
 * numbers and text. Number conversions, sums and differences throw when the result does not fit,
 * whereas text that is unreadable or too large gives an empty optional. toDecimalText writes the
 * four places exactly; toString rounds to the places asked for and follows a locale.
 */
#include "data/Currency.h"

#include "data/KundoraError.h"

#include <cmath>
#include <limits>

namespace {

constexpr qint64 MinUnits = std::numeric_limits<qint64>::min();

// Divides and rounds halves away from zero.
qint64 roundedDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    const qint64 remainder = value % divisor;
    // Division truncates toward zero and the remainder takes the sign of the value, hence the
    // comparison by size. 12350 / 100 gives 123 with 50 left over; 2 * 50 reaches 100, so the
    // result is 124, and -12350 gives -124. The divisor must be positive.
    if (2 * (remainder < 0 ? -remainder : remainder) >= divisor)
        return quotient + (value < 0 ? -1 : 1);
    return quotient;
}

} // namespace

Currency Currency::fromWhole(qint64 whole)
{
    qint64 units = 0;
    if (__builtin_mul_overflow(whole, Scale, &units))
        throw KundoraError::overflow();
    return Currency(units);
}

Currency Currency::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw KundoraError::overflow();
    // The product is rounded halves to even, as the conversion to the currency type does.
    const double units = std::nearbyint(value * double(Scale));
    // The bound lies just inside the qint64 range, which ends near 9.22e18; casting a double from
    // beyond that range is undefined.
    if (units < -9.2e18 || units > 9.2e18)
        throw KundoraError::overflow();
    return Currency(qint64(units));
}

std::optional<Currency> Currency::fromDecimalText(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 units = 0;
    int places = -1; // -1: before the point
    bool anyDigit = false;
    for (QChar c : text) {
        // A second point fails this test, reaches the digit check and is refused there.
        if (c == u'.' && places < 0) {
            places = 0;
            continue;
        }
        // isDigit also accepts digits of other scripts, from which subtracting '0' would give no
        // usable value.
        if (!c.isDigit() || c.unicode() > u'9')
            return std::nullopt;
        anyDigit = true;
        const int digit = c.unicode() - u'0';
        // Zeros after the fourth place change nothing: "1.23450" is read, "1.23456" is refused.
        if (places >= 4) {
            if (digit != 0)
                return std::nullopt; // more than four places would round
            continue;
        }
        if (__builtin_mul_overflow(units, qint64(10), &units)
            || __builtin_add_overflow(units, digit, &units))
            return std::nullopt;
        if (places >= 0)
            ++places;
    }
    if (!anyDigit)
        return std::nullopt;
    // Fills up to four places: "7.9" arrives as 79 with one place and becomes 79000; "12" has no
    // point and becomes 120000.
    for (int p = std::max(places, 0); p < 4; ++p) {
        if (__builtin_mul_overflow(units, qint64(10), &units))
            return std::nullopt;
    }
    return Currency(negative ? -units : units);
}

Currency Currency::floor() const
{
    qint64 quotient = m_units / Scale;
    // Division has cut toward zero, so negative fractions go one lower: -1.5 gives -1, then -2.
    if (m_units % Scale < 0)
        --quotient;
    return Currency(quotient * Scale);
}

Currency Currency::operator+(Currency other) const
{
    qint64 sum = 0;
    if (__builtin_add_overflow(m_units, other.m_units, &sum))
        throw KundoraError::overflow();
    return Currency(sum);
}

Currency Currency::operator-(Currency other) const
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(m_units, other.m_units, &difference))
        throw KundoraError::overflow();
    return Currency(difference);
}

QString Currency::toDecimalText() const
{
    const bool negative = m_units < 0;
    // via unsigned so that the smallest value has a magnitude too
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    const QString fraction = QStringLiteral("%1").arg(magnitude % Scale, 4, 10, QLatin1Char('0'));
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / Scale) + u'.'
        + fraction;
}

QString Currency::toString(const QLocale &locale, int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    qint64 divisor = 1;
    for (int i = decimals; i < 4; ++i)
        divisor *= 10;
    const qint64 scaled
        = m_units == MinUnits ? MinUnits / divisor : roundedDivide(m_units, divisor);
    qint64 placesScale = 1;
    for (int i = 0; i < decimals; ++i)
        placesScale *= 10;
    // The sign is taken after rounding, so -0.0040 with two places shows as zero without a minus,
    // while -0.0050 becomes -0.01.
    const bool negative = scaled < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    QString text = locale.toString(qulonglong(magnitude / quint64(placesScale)));
    if (decimals > 0) {
        text += locale.decimalPoint();
        text += QStringLiteral("%1").arg(
            magnitude % quint64(placesScale), decimals, 10, QLatin1Char('0'));
    }
    if (negative)
        text.prepend(locale.negativeSign());
    return text;
}
