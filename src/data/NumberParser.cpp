#include "data/NumberParser.h"

#include <QStringView>

#include <cmath>
#include <limits>

namespace NumberParser {

namespace {

// The number as typed, in plain ASCII digits.
struct Decimal
{
    bool negative = false;
    QString whole; // no leading zeros: empty is 0
    QString places; // no trailing zeros
};

std::variant<Decimal, Refusal> read(const QString &text, const QLocale &locale)
{
    // Locales written right to left put a direction mark before the sign ("\u061C-" in Arabic,
    // "\u200E-" in Hebrew), which QLocale shows but does not read back; it carries no value.
    QString unmarked = text;
    unmarked.remove(QChar(0x061C)).remove(QChar(0x200E)).remove(QChar(0x200F));
    const QString trimmed = unmarked.trimmed();
    if (trimmed.isEmpty())
        return Refusal::Empty;

    // Places beyond what a double holds change nothing in the shape; they are cut for the
    // check below, so that a tiny amount does not underflow it.
    const QString point = locale.decimalPoint();
    QString shape = trimmed;
    if (const qsizetype pointAt = shape.indexOf(point); pointAt >= 0) {
        constexpr qsizetype Enough = 20;
        const qsizetype first = pointAt + point.size();
        qsizetype end = first;
        while (end < shape.size() && shape.at(end).digitValue() >= 0)
            ++end;
        if (end - first > Enough)
            shape.remove(first + Enough, end - first - Enough);
    }
    // QLocale decides what is a number in the locale: signs, the decimal separator and where
    // group separators may stand. A number beyond the range of a double comes back as not ok
    // and infinite; it is still well formed.
    bool ok = false;
    const double probe = locale.toDouble(shape, &ok);
    const bool tooLarge = !ok && std::isinf(probe);
    if (!ok && !tooLarge)
        return Refusal::NotANumber;

    // Its digits are then read here, exactly.
    Decimal number;
    number.negative = std::signbit(probe);
    bool inPlaces = false;
    bool anyDigit = false;
    for (qsizetype i = 0; i < trimmed.size();) {
        if (!inPlaces && QStringView(trimmed).sliced(i).startsWith(point)) {
            inPlaces = true;
            i += point.size();
            continue;
        }
        const QChar c = trimmed.at(i);
        const int digit = c.digitValue();
        if (digit >= 0) {
            (inPlaces ? number.places : number.whole) += QChar(u'0' + digit);
            anyDigit = true;
        } else if (c.isLetter()) {
            // an exponent, "inf" or "nan": QLocale takes them, a typed amount or count does not
            return Refusal::NotANumber;
        }
        ++i;
    }
    if (!anyDigit)
        return Refusal::NotANumber;
    if (tooLarge)
        return Refusal::OutOfRange;

    qsizetype leading = 0;
    while (leading < number.whole.size() && number.whole.at(leading) == u'0')
        ++leading;
    number.whole.remove(0, leading);
    while (number.places.endsWith(u'0'))
        number.places.chop(1);
    return number;
}

// Whether the digits cut off round the kept ones up: halves go to the even neighbour.
bool roundsUp(QStringView cutOff, quint64 kept)
{
    if (cutOff.isEmpty())
        return false;
    const int first = cutOff.front().unicode() - u'0';
    // no trailing zeros, so anything after the first digit is more than nothing
    const bool moreThanHalf = first > 5 || (first == 5 && cutOff.size() > 1);
    return moreThanHalf || (first == 5 && kept % 2 != 0);
}

quint64 digitsValue(QStringView digits)
{
    quint64 value = 0;
    for (QChar c : digits)
        value = value * 10 + quint64(c.unicode() - u'0');
    return value;
}

Result<qint64> toWhole(const QString &text, const QLocale &locale, qint64 min, qint64 max)
{
    const auto read = NumberParser::read(text, locale);
    if (const Refusal *refusal = std::get_if<Refusal>(&read))
        return *refusal;
    const Decimal &number = std::get<Decimal>(read);
    // Eighteen digits always fit; anything longer is outside every range asked for here.
    if (number.whole.size() > 18)
        return Refusal::OutOfRange;
    quint64 magnitude = digitsValue(number.whole);
    if (roundsUp(number.places, magnitude))
        ++magnitude;
    const qint64 value = number.negative ? -qint64(magnitude) : qint64(magnitude);
    if (value < min || value > max)
        return Refusal::OutOfRange;
    return value;
}

} // namespace

Result<qint16> toInt16(const QString &text, const QLocale &locale)
{
    const Result<qint64> whole = toWhole(
        text, locale, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    if (!whole)
        return whole.refusal();
    return qint16(whole.value());
}

Result<qint32> toInt32(const QString &text, const QLocale &locale)
{
    const Result<qint64> whole = toWhole(
        text, locale, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!whole)
        return whole.refusal();
    return qint32(whole.value());
}

Result<Currency> toCurrency(const QString &text, const QLocale &locale, Places places)
{
    const auto read = NumberParser::read(text, locale);
    if (const Refusal *refusal = std::get_if<Refusal>(&read))
        return *refusal;
    const Decimal &number = std::get<Decimal>(read);

    constexpr qsizetype Kept = 4;
    const QStringView cutOff = QStringView(number.places).mid(Kept);
    if (!cutOff.isEmpty() && places == Places::Exact)
        return Refusal::TooManyPlaces;
    // 922337203685477 is the largest whole amount; sixteen digits never fit.
    if (number.whole.size() > 15)
        return Refusal::OutOfRange;
    const QString kept = number.places.left(Kept).leftJustified(Kept, u'0');
    quint64 units = digitsValue(number.whole) * quint64(Currency::Scale) + digitsValue(kept);
    if (roundsUp(cutOff, units))
        ++units;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (number.negative ? 1 : 0);
    if (units > limit)
        return Refusal::OutOfRange;
    // via unsigned, so that the smallest amount has a magnitude too
    return Currency::fromTenThousandths(
        number.negative ? qint64(quint64(0) - units) : qint64(units));
}

Result<double> toDouble(const QString &text, const QLocale &locale)
{
    const auto read = NumberParser::read(text, locale);
    if (const Refusal *refusal = std::get_if<Refusal>(&read))
        return *refusal;
    const Decimal &number = std::get<Decimal>(read);
    const QString plain = (number.negative ? QStringLiteral("-") : QString())
        + (number.whole.isEmpty() ? QStringLiteral("0") : number.whole) + u'.' + number.places
        + u'0';
    // The plain text is always well formed: not ok means too large, or too small, for a double.
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok && value == 0)
        return number.negative ? -0.0 : 0.0;
    if (!ok || !std::isfinite(value))
        return Refusal::OutOfRange;
    return value;
}

} // namespace NumberParser
