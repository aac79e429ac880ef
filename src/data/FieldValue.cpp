/*
 * Converts a tagged column value into the number, text, date or amount a caller asks for, or
 * throws a KundoraError. Each conversion branches on the kind held and refuses null. The two
 * whole-number conversions share one template and differ in the target type and the two functions
 * handed in; the others have a switch of their own. Texts go through NumberParser or DateValue,
 * and a refused number text is turned into its error in one place. The stored value is never
 * changed, so the calls need no order.
 */
#include "data/FieldValue.h"

#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/NumberParser.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

KundoraError nullValue()
{
    return KundoraError(
        KundoraError::InvalidUseOfNull, QStringLiteral("Unzulässige Verwendung von Null"));
}

// A text that the parser refused, as the error of the conversion.
KundoraError refusedText(NumberParser::Refusal refusal, const QString &text, const QString &what)
{
    // Such a text is a number, only too large for the target, so it fails like a number out of
    // range and not as a wrong type.
    if (refusal == NumberParser::Refusal::OutOfRange)
        return KundoraError::overflow();
    // Both arguments go into one arg call: with two chained calls a "%2" inside the user's text
    // would be replaced as well.
    return KundoraError::typeMismatch(
        QStringLiteral("„%1“ ist %2").arg(KundoraError::echo(text), what));
}

const QString NoNumber = QStringLiteral("keine Zahl");

template <typename Result> Result whole(qint64 value)
{
    // Compared as qint64, before the narrowing cast could lose bits: 40000 for a qint16 fails
    // here.
    if (value < std::numeric_limits<Result>::min() || value > std::numeric_limits<Result>::max())
        throw KundoraError::overflow();
    return Result(value);
}

// The variant is spelled out because the member it mirrors is private to FieldValue. fromDouble
// must round and check the range, fromText must parse in the locale it is given.
template <typename Result, typename FromDouble, typename FromText>
Result toWhole(
    const std::variant<std::monostate, qint16, qint32, float, DateValue, Currency, QString> &value,
    FromDouble fromDouble, FromText fromText)
{
    // The case numbers are positions in the variant, which Kind follows too. A new alternative
    // must be placed alike in the enum, the member, this parameter and these cases.
    switch (value.index()) {
    case 0:
        throw nullValue();
    // A whole number needs no rounding, only the range check.
    case 1:
        return whole<Result>(std::get<qint16>(value));
    case 2:
        return whole<Result>(std::get<qint32>(value));
    case 3:
        return fromDouble(double(std::get<float>(value)));
    case 4:
        throw KundoraError::typeMismatch(QStringLiteral("ein Datum ist keine Zahl"));
    case 5: {
        // Whole part exactly, then the four places decide the rounding (halves to even).
        const qint64 units = std::get<Currency>(value).tenThousandths();
        // Integer division cuts towards zero and rest keeps the sign. 2.5 is 25000 units: whole 2,
        // rest 5000, twice 10000, a tie with an even whole, so 2 stays; 3.5 becomes 4 and -3.5
        // becomes -4.
        qint64 whole = units / Currency::Scale;
        const qint64 rest = units % Currency::Scale;
        const qint64 twice = 2 * (rest < 0 ? -rest : rest);
        if (twice > Currency::Scale || (twice == Currency::Scale && whole % 2 != 0))
            whole += units < 0 ? -1 : 1;
        // Already without a fraction and small enough for a double to hold exactly, so only the
        // range is left to check.
        return fromDouble(double(whole));
    }
    default: {
        const QString &text = std::get<QString>(value);
        const NumberParser::Result<Result> number = fromText(text, QLocale());
        if (!number)
            throw refusedText(number.refusal(), text, NoNumber);
        return number.value();
    }
    }
}

} // namespace

qint16 FieldValue::toInt16() const
{
    return toWhole<qint16>(
        m_value, [](double v) { return Int16::fromDouble(v); }, NumberParser::toInt16);
}

qint32 FieldValue::toInt32() const
{
    return toWhole<qint32>(
        m_value, [](double v) { return Int32::fromDouble(v); }, NumberParser::toInt32);
}

// A date gives its count of days here, while the whole-number conversions refuse it.
double FieldValue::toDouble() const
{
    switch (kind()) {
    case Kind::Null:
        throw nullValue();
    case Kind::Int16:
        return std::get<qint16>(m_value);
    case Kind::Int32:
        return std::get<qint32>(m_value);
    case Kind::Single:
        return std::get<float>(m_value);
    case Kind::Date:
        return std::get<DateValue>(m_value).days();
    case Kind::Currency:
        return std::get<Currency>(m_value).toDouble();
    case Kind::Text:
        break;
    }
    const QString &text = std::get<QString>(m_value);
    const NumberParser::Result<double> number = NumberParser::toDouble(text);
    if (!number)
        throw refusedText(number.refusal(), text, NoNumber);
    return number.value();
}

QString FieldValue::toText() const
{
    switch (kind()) {
    case Kind::Null:
        throw nullValue();
    case Kind::Int16:
        return QString::number(std::get<qint16>(m_value));
    case Kind::Int32:
        return QString::number(std::get<qint32>(m_value));
    case Kind::Single: {
        // The shortest digits that read back as the same single, never with an exponent, so
        // that the text converts back to the number.
        const float v = std::get<float>(m_value);
        // Infinity and NaN have no digits to write out, so the locale words them.
        if (!std::isfinite(v))
            return QLocale().toString(double(v));
        // A float in fixed notation needs at most about fifty characters, even the smallest, so
        // the result of to_chars needs no error check.
        std::array<char, 128> digits {};
        const auto written = std::to_chars(
            digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
        QString text = QString::fromLatin1(digits.data(), written.ptr - digits.data());
        // to_chars ignores the locale, but the text is read back in it: -0.5 becomes "-0,5" where
        // the comma is the decimal point.
        text.replace(u'.', QLocale().decimalPoint());
        if (text.startsWith(u'-'))
            text.replace(0, 1, QLocale().negativeSign());
        return text;
    }
    case Kind::Date:
        return std::get<DateValue>(m_value).toText();
    case Kind::Currency: {
        // Currency as text keeps only the places it needs: 7.9 reads "7,9", 20 reads "20".
        const Currency amount = std::get<Currency>(m_value);
        QString text = amount.toString(QLocale(), 4);
        const QString point = QLocale().decimalPoint();
        // Zeros go only while a decimal point is present, or a plain "20" would shrink to "2".
        // "20,0000" becomes "20," here and loses the point below.
        while (text.endsWith(u'0') && text.contains(point))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
        return text;
    }
    case Kind::Text:
        break;
    }
    return std::get<QString>(m_value);
}

DateValue FieldValue::toDate() const
{
    switch (kind()) {
    case Kind::Null:
        throw nullValue();
    case Kind::Date:
        return std::get<DateValue>(m_value);
    case Kind::Text: {
        const QString &text = std::get<QString>(m_value);
        // A text is read as a date only, not as a count of days. One outside the years 100 to 9999
        // gives no date and so a type mismatch, where a number fails with overflow.
        if (const auto date = DateValue::fromText(text))
            return *date;
        throw KundoraError::typeMismatch(
            QStringLiteral("„%1“ ist kein Datum").arg(KundoraError::echo(text)));
    }
    default:
        // Whole numbers, singles and amounts arrive here: 1.5 is noon on 31 December 1899.
        return DateValue::fromNumber(toDouble());
    }
}

Currency FieldValue::toCurrency() const
{
    switch (kind()) {
    case Kind::Null:
        throw nullValue();
    case Kind::Currency:
        return std::get<Currency>(m_value);
    case Kind::Int16:
        return Currency::fromWhole(std::get<qint16>(m_value));
    case Kind::Int32:
        return Currency::fromWhole(std::get<qint32>(m_value));
    case Kind::Text: {
        // Rounded to four places like a number converted to an amount, so that a text the whole
        // number conversions take is an amount too.
        const QString &text = std::get<QString>(m_value);
        const NumberParser::Result<Currency> amount
            = NumberParser::toCurrency(text, QLocale(), NumberParser::Places::Rounded);
        if (!amount)
            throw refusedText(amount.refusal(), text, QStringLiteral("kein Betrag"));
        return amount.value();
    }
    case Kind::Date:
        throw KundoraError::typeMismatch(QStringLiteral("ein Datum ist kein Betrag"));
    case Kind::Single:
        break;
    }
    // Only a single gets this far; the other kinds have returned or thrown.
    return Currency::fromDouble(std::get<float>(m_value));
}

// Integer stands for 16 bits and Long for 32, so the names differ from the enumerators.
QString toString(FieldValue::Kind kind)
{
    switch (kind) {
    case FieldValue::Kind::Null:
        return QStringLiteral("Null");
    case FieldValue::Kind::Int16:
        return QStringLiteral("Integer");
    case FieldValue::Kind::Int32:
        return QStringLiteral("Long");
    case FieldValue::Kind::Single:
        return QStringLiteral("Single");
    case FieldValue::Kind::Date:
        return QStringLiteral("Date");
    case FieldValue::Kind::Currency:
        return QStringLiteral("Currency");
    case FieldValue::Kind::Text:
        break;
    }
    return QStringLiteral("String");
}
