/*
 * Looks up currencies in a constant table and converts amounts with integers alone: rates are in
 * millionths per euro, amounts in ten-thousandths. convert divides by the source rate to reach the
 * euro and multiplies by the target rate to leave it, and both steps go through mulDivRounded. The
 * text functions read the same table entries through find.
 */
#include "currency/EuroConversion.h"

#include <array>
#include <cstdlib>

namespace EuroConversion {

namespace {

// Bulgaria's rate applies from 2026.
constexpr std::array<EuroCurrency, 22> Table { {
    { u"EUR", u"Euro", 1000000 },
    { u"BEF", u"Belgischer Franc", 40339900 },
    { u"BGN", u"Bulgarischer Lew", 1955830 },
    { u"DEM", u"Deutsche Mark", 1955830 },
    { u"EEK", u"Estnische Krone", 15646600 },
    { u"FIM", u"Finnische Mark", 5945730 },
    { u"FRF", u"Französischer Franc", 6559570 },
    { u"GRD", u"Griechische Drachme", 340750000 },
    { u"IEP", u"Irisches Pfund", 787564 },
    { u"ITL", u"Italienische Lira", 1936270000 },
    { u"HRK", u"Kroatische Kuna", 7534500 },
    { u"LVL", u"Lettischer Lats", 702804 },
    { u"LTL", u"Litauischer Litas", 3452800 },
    { u"LUF", u"Luxemburgischer Franc", 40339900 },
    { u"MTL", u"Maltesische Lira", 429300 },
    { u"NLG", u"Niederländischer Gulden", 2203710 },
    { u"ATS", u"Österreichischer Schilling", 13760300 },
    { u"PTE", u"Portugiesischer Escudo", 200482000 },
    { u"SKK", u"Slowakische Krone", 30126000 },
    { u"SIT", u"Slowenischer Tolar", 239640000 },
    { u"ESP", u"Spanische Peseta", 166386000 },
    { u"CYP", u"Zypern-Pfund", 585274 },
} };

// value * factor / divisor, rounded halves away from zero; empty on overflow. Both factor
// and divisor are at most a few 10^9, so the split below keeps every product inside 64 bits:
// value = q * divisor + r with |r| < divisor, hence value * factor / divisor
// = q * factor + r * factor / divisor, and q and r share the sign of value.
std::optional<qint64> mulDivRounded(qint64 value, qint64 factor, qint64 divisor)
{
    // 100 DEM to euro is 1000000 * 1000000 / 1955830: quotient 0, remainder 1000000, part 10^12.
    // That gives 511291 with 1723470 left over, more than half the divisor, so the result is
    // 511292, or 51.1292 EUR.
    const qint64 quotient = value / divisor;
    const qint64 remainder = value % divisor;
    qint64 whole = 0;
    if (__builtin_mul_overflow(quotient, factor, &whole))
        return std::nullopt;
    const qint64 part = remainder * factor;
    qint64 partQuotient = part / divisor;
    const qint64 partRemainder = part % divisor;
    // Division truncates towards zero, so the correction moves away from it. The sign is taken
    // from part because partQuotient may be 0 for a small negative value.
    if (2 * std::llabs(partRemainder) >= divisor)
        partQuotient += part < 0 ? -1 : 1;
    qint64 result = 0;
    if (__builtin_add_overflow(whole, partQuotient, &result))
        return std::nullopt;
    return result;
}

} // namespace

// The table has static storage, so this span and the pointers from find stay valid for the whole
// run.
std::span<const EuroCurrency> currencies()
{
    return Table;
}

const EuroCurrency *find(QStringView code)
{
    for (const EuroCurrency &currency : Table) {
        if (currency.code == code)
            return &currency;
    }
    return nullptr;
}

QString displayName(QStringView code)
{
    const EuroCurrency *currency = find(code);
    if (!currency)
        return QString();
    return currency->name.toString() + QStringLiteral(" (") + currency->code.toString() + u')';
}

QString rateText(QStringView code, const QLocale &locale)
{
    const EuroCurrency *currency = find(code);
    if (!currency)
        return QString();
    // The digits before the decimal sign decide how many follow. 1955830 has one, leaving five
    // places: 955830 / 10 gives "1,95583". 340750000 has three, leaving three: "340,750". A rate
    // below 1 counts no whole digit and shows six places, as in "0,787564".
    const qint64 whole = currency->millionthsPerEuro / RateScale;
    int wholeDigits = 0;
    for (qint64 rest = whole; rest > 0; rest /= 10)
        ++wholeDigits;
    const int places = qMax(6 - wholeDigits, 0);
    qint64 placesDivisor = 1;
    for (int i = places; i < 6; ++i)
        placesDivisor *= 10;
    const qint64 fraction = (currency->millionthsPerEuro % RateScale) / placesDivisor;
    QString text = locale.toString(whole);
    if (places > 0)
        text += locale.decimalPoint()
            + QStringLiteral("%1").arg(fraction, places, 10, QLatin1Char('0'));
    return text;
}

std::optional<Currency> convert(Currency amount, QStringView from, QStringView to)
{
    const EuroCurrency *source = find(from);
    const EuroCurrency *target = find(to);
    if (!source || !target)
        return std::nullopt;
    // Going through the euro would alter the amount: 1 ITL becomes 0.0005 EUR after rounding and
    // would come back as 0.9681 ITL.
    if (source == target)
        return amount;
    std::optional<qint64> euro = amount.tenThousandths();
    if (source->code != EuroCode)
        euro = mulDivRounded(*euro, RateScale, source->millionthsPerEuro);
    if (!euro)
        return std::nullopt;
    if (target->code == EuroCode)
        return Currency::fromTenThousandths(*euro);
    // The rounded euro amount is the input here: 100 DEM become 511292 ten-thousandths of a euro,
    // then 3353856, which is 335.3856 FRF.
    const std::optional<qint64> result = mulDivRounded(*euro, target->millionthsPerEuro, RateScale);
    if (!result)
        return std::nullopt;
    return Currency::fromTenThousandths(*result);
}

} // namespace EuroConversion
