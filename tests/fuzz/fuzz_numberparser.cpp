// The number parser on any text in several locales. An input is one byte choosing the locale
// ('0' German, '1' C, '2' US English, '3' French, '4' Swiss German, '5' Egyptian Arabic; with
// the high bit set the text is UTF-16) and then the text. Besides the sanitizers, it checks that
// the conversions agree on what is a number, that the wider ones give the same values, and that
// every value read comes back unchanged from the locale's own text for it.
#include "FuzzInput.h"

#include "data/Currency.h"
#include "data/NumberParser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using NumberParser::Refusal;
using NumberParser::Result;

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Shape { Empty, NotANumber, Number };

template <typename T> Shape shapeOf(const Result<T> &result)
{
    if (result.ok())
        return Shape::Number;
    switch (result.refusal()) {
    case Refusal::Empty:
        return Shape::Empty;
    case Refusal::NotANumber:
        return Shape::NotANumber;
    case Refusal::TooManyPlaces:
    case Refusal::OutOfRange:
        break;
    }
    return Shape::Number;
}

// The whole number nearest to an amount, halves to even.
qint64 roundedWhole(Currency amount)
{
    const qint64 units = amount.tenThousandths();
    qint64 whole = units / Currency::Scale;
    const qint64 twice = 2 * std::abs(units % Currency::Scale);
    if (twice > Currency::Scale || (twice == Currency::Scale && whole % 2 != 0))
        whole += units < 0 ? -1 : 1;
    return whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.byte();
    const QLocale locale = fuzzLocale(uint8_t((selector & 0x7f) - '0'));
    const QString text = input.restAsText(selector & 0x80);
    const QString context = locale.name() + u' ' + text;

    const Result<qint16> int16 = NumberParser::toInt16(text, locale);
    const Result<qint32> int32 = NumberParser::toInt32(text, locale);
    const Result<Currency> exact = NumberParser::toCurrency(text, locale);
    const Result<Currency> rounded
        = NumberParser::toCurrency(text, locale, NumberParser::Places::Rounded);
    const Result<double> real = NumberParser::toDouble(text, locale);

    const Shape shape = shapeOf(int32);
    FUZZ_CHECK(shapeOf(int16) == shape, context);
    FUZZ_CHECK(shapeOf(exact) == shape, context);
    FUZZ_CHECK(shapeOf(rounded) == shape, context);
    FUZZ_CHECK(shapeOf(real) == shape, context);
    if (text.trimmed().isEmpty())
        FUZZ_CHECK(shape == Shape::Empty, context);
    if (shape == Shape::Empty)
        FUZZ_CHECK(
            std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }), context);

    if (int16)
        FUZZ_CHECK(int32 && *int32 == *int16, context);
    if (int32 && *int32 >= -32768 && *int32 <= 32767)
        FUZZ_CHECK(int16 && *int16 == *int32, context);
    if (!exact.ok() && exact.refusal() == Refusal::TooManyPlaces)
        FUZZ_CHECK(rounded.ok() || rounded.refusal() == Refusal::OutOfRange, context);

    if (exact) {
        const Currency amount = *exact;
        FUZZ_CHECK(rounded && *rounded == amount, context);
        const qint64 whole = roundedWhole(amount);
        const bool fits = whole >= std::numeric_limits<qint32>::min()
            && whole <= std::numeric_limits<qint32>::max();
        FUZZ_CHECK(int32.ok() == fits, context);
        if (int32)
            FUZZ_CHECK(*int32 == whole, context);
        FUZZ_CHECK(real.ok(), context);
        const double near = amount.toDouble();
        FUZZ_CHECK(std::abs(*real - near) <= std::abs(near) * 1e-15, context);

        const QString shown = amount.toString(locale, 4);
        const Result<Currency> back = NumberParser::toCurrency(shown, locale);
        FUZZ_CHECK(back && *back == amount, context + u" shown as "_s + shown);
    }
    if (int32) {
        for (const QLocale::NumberOptions options :
            { QLocale::NumberOptions(QLocale::DefaultNumberOptions),
                QLocale::NumberOptions(QLocale::OmitGroupSeparator) }) {
            QLocale shownIn = locale;
            shownIn.setNumberOptions(options);
            const QString shown = shownIn.toString(*int32);
            const Result<qint32> back = NumberParser::toInt32(shown, locale);
            FUZZ_CHECK(back && *back == *int32, context + u" shown as "_s + shown);
        }
    }
    if (real) {
        FUZZ_CHECK(std::isfinite(*real), context);
        const QString shown = locale.toString(*real, 'f', QLocale::FloatingPointShortest);
        const Result<double> back = NumberParser::toDouble(shown, locale);
        FUZZ_CHECK(back && *back == *real, context + u" shown as "_s + shown);
    }
    return 0;
}
