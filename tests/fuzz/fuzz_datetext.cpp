// Text to date on any text in several locales. An input is one byte choosing the locale (as for
// the number parser: '0' German, '1' C, '2' US English, ...; the high bit for UTF-16) and the
// text. Besides the sanitizers, it checks that typed text never raises, that a date read is a
// whole day of the years 100 to 9999, and that the text the program shows for it reads back as
// the same date.
#include "FuzzInput.h"

#include "data/DateValue.h"
#include "data/KundoraError.h"

#include <QRegularExpression>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a German user means by d.M.yyyy or d.M.yy (the years 1930 to 2029), read plainly.
std::optional<QDate> germanReading(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{2}|[0-9]{4})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int year = match.captured(3).toInt();
    if (match.capturedLength(3) == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid() || year < 100)
        return std::nullopt;
    return date;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.byte();
    const QLocale locale = fuzzLocale(uint8_t((selector & 0x7f) - '0'));
    const QString text = input.restAsText(selector & 0x80);
    const QString context = locale.name() + u' ' + text;

    std::optional<DateValue> date;
    try {
        date = DateValue::fromText(text, locale);
    } catch (const KundoraError &error) {
        FUZZ_CHECK(false, context + u" raised "_s + error.message());
    }
    if (locale.language() == QLocale::German && locale.territory() == QLocale::Germany) {
        if (const std::optional<QDate> meant = germanReading(text))
            FUZZ_CHECK(date && date->date() == *meant, context);
    }
    if (!date)
        return 0;

    FUZZ_CHECK(date->date().isValid(), context);
    FUZZ_CHECK(date->date().year() >= 100 && date->date().year() <= 9999, context);
    FUZZ_CHECK(date->days() == std::trunc(date->days()) && !date->hasTime(), context);
    FUZZ_CHECK(DateValue::fromDate(date->date()) == *date, context);

    // Day 0 shows as its time of day alone, which is no date to read.
    if (date->days() != 0) {
        const QString shown = date->toText(locale);
        std::optional<DateValue> back;
        try {
            back = DateValue::fromText(shown, locale);
        } catch (const KundoraError &error) {
            FUZZ_CHECK(false, context + u" shown as "_s + shown + u" raised "_s + error.message());
        }
        FUZZ_CHECK(back && *back == *date, context + u" shown as "_s + shown);
    }
    return 0;
}
