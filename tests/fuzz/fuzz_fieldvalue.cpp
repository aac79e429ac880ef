// Every conversion of FieldValue on values of every kind, in the German locale the program
// runs in. An input is one byte for the kind ('n' null, 'i' Integer, 'l' Long, 's' Single,
// 'd' Date, 'c' Currency, 't' text in UTF-8, 'u' text in UTF-16; any other byte picks one by
// its value) and then the value: the little-endian bytes of the number (a Date as a count of
// days in the years 100 to 9999), or the text. Besides the sanitizers, it checks that a failing
// conversion raises only the program's own errors with a short message, that each kind converts
// as it says, and that the text of a value converts back to the same value.
#include "FuzzInput.h"

#include "data/Currency.h"
#include "data/DateValue.h"
#include "data/FieldValue.h"
#include "data/KundoraError.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The outcome of one conversion: its value, or the number of the error it raised.
template <typename T> struct Converted
{
    std::optional<T> value;
    int error = 0;
    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

QString describe(const FieldValue &value)
{
    return toString(value.kind()) + u' '
        + (value.kind() == FieldValue::Kind::Null ? QString() : value.toText());
}

template <typename T> Converted<T> convert(const FieldValue &value, T (FieldValue::*to)() const)
{
    Converted<T> result;
    try {
        result.value = std::invoke(to, value);
    } catch (const KundoraError &error) {
        result.error = error.number();
        // a value echoed in a message is cut, so the box stays readable
        FUZZ_CHECK(error.message().size() <= 100, describe(value) + u": "_s + error.message());
        FUZZ_CHECK(error.number() == KundoraError::Overflow
                || error.number() == KundoraError::TypeMismatch
                || error.number() == KundoraError::InvalidUseOfNull,
            describe(value) + u": "_s + error.message());
    }
    return result;
}

// The earliest and latest days of the years 100 to 9999, the dates the program can hold.
constexpr double FirstDay = -657434;
constexpr double LastDay = 2958465;

FieldValue valueOf(FuzzInput &input)
{
    static const char kinds[] = "nilsdctu";
    const uint8_t tag = input.byte();
    const char *kind = std::strchr(kinds, tag);
    switch (tag != 0 && kind ? *kind : kinds[tag % (sizeof(kinds) - 1)]) {
    case 'n':
        return FieldValue();
    case 'i':
        return FieldValue(input.take<qint16>());
    case 'l':
        return FieldValue(input.take<qint32>());
    case 's':
        return FieldValue(input.take<float>());
    case 'd': {
        double days = input.take<double>();
        if (!std::isfinite(days))
            days = 0;
        // folded into the range: the fraction (the time of day) is kept as it came
        const double span = LastDay + 1 - FirstDay;
        days = std::fmod(days - FirstDay, span);
        if (days < 0)
            days += span;
        return FieldValue(
            DateValue::fromDays(std::max(FirstDay, std::min(LastDay, days + FirstDay))));
    }
    case 'c':
        return FieldValue(Currency::fromTenThousandths(input.take<qint64>()));
    case 't':
        return FieldValue(input.restAsText(false));
    default:
        return FieldValue(input.restAsText(true));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const FieldValue value = valueOf(input);

    const Converted<qint16> int16 = convert(value, &FieldValue::toInt16);
    const Converted<qint32> int32 = convert(value, &FieldValue::toInt32);
    const Converted<double> real = convert(value, &FieldValue::toDouble);
    const Converted<QString> text = convert(value, &FieldValue::toText);
    const Converted<DateValue> date = convert(value, &FieldValue::toDate);
    const Converted<Currency> amount = convert(value, &FieldValue::toCurrency);
    const QString context = text ? toString(value.kind()) + u' ' + *text : toString(value.kind());

    if (value.isNull()) {
        for (const int error :
            { int16.error, int32.error, real.error, text.error, date.error, amount.error })
            FUZZ_CHECK(error == KundoraError::InvalidUseOfNull, context);
        return 0;
    }
    FUZZ_CHECK(text, context);
    if (int16)
        FUZZ_CHECK(int32 && *int32 == *int16, context);
    if (int32 && *int32 >= -32768 && *int32 <= 32767)
        FUZZ_CHECK(int16, context);

    // The text of a value is what the user sees and may type back.
    const FieldValue typed(*text);
    switch (value.kind()) {
    case FieldValue::Kind::Int16:
    case FieldValue::Kind::Int32:
        FUZZ_CHECK(int32 && real && *real == *int32, context);
        FUZZ_CHECK(amount && *amount == Currency::fromWhole(*int32), context);
        FUZZ_CHECK(convert(typed, &FieldValue::toInt32).value == int32.value, context);
        break;
    case FieldValue::Kind::Single: {
        FUZZ_CHECK(real, context);
        if (!std::isfinite(*real))
            break;
        const Converted<double> back = convert(typed, &FieldValue::toDouble);
        FUZZ_CHECK(back && float(*back) == float(*real), context);
        FUZZ_CHECK(!int32 || *int32 == std::nearbyint(*real), context);
        break;
    }
    case FieldValue::Kind::Date: {
        FUZZ_CHECK(date, context);
        FUZZ_CHECK(int16.error == KundoraError::TypeMismatch, context);
        FUZZ_CHECK(amount.error == KundoraError::TypeMismatch, context);
        const DateValue day = *date;
        // day 0 shows as its time of day alone, which is no date to read
        if (std::trunc(day.days()) != 0 && !day.hasTime()) {
            const Converted<DateValue> back = convert(typed, &FieldValue::toDate);
            FUZZ_CHECK(back && back->date() == day.date(), context);
        }
        break;
    }
    case FieldValue::Kind::Currency: {
        FUZZ_CHECK(amount && real, context);
        const Converted<Currency> back = convert(typed, &FieldValue::toCurrency);
        FUZZ_CHECK(back && *back == *amount, context);
        break;
    }
    case FieldValue::Kind::Text:
        FUZZ_CHECK(typed == value, context);
        // A text the whole-number conversions take is a number for all of them.
        if (int32)
            FUZZ_CHECK(real && amount, context);
        break;
    case FieldValue::Kind::Null:
        break;
    }
    if (date && value.kind() != FieldValue::Kind::Text && value.kind() != FieldValue::Kind::Date)
        FUZZ_CHECK(real && date->days() == *real, context);
    if (date) {
        // a date the program holds can always be shown
        FUZZ_CHECK(!date->toText().isEmpty(), context);
    }
    return 0;
}
