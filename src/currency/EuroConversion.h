#pragma once

#include "data/Currency.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <span>

// The euro and the former national currencies of the euro area with their fixed conversion
// rates. Rates are held as integers in millionths, so every conversion is exact integer work.
namespace EuroConversion {

struct EuroCurrency
{
    QStringView code; // ISO 4217, e.g. "DEM"
    QStringView name; // German name, e.g. "Deutsche Mark"
    qint64 millionthsPerEuro; // 1 EUR = 1.95583 DEM is 1955830
};

inline constexpr QStringView EuroCode = u"EUR";
inline constexpr qint64 RateScale = 1000000;

// The euro first, then the national currencies alphabetically by their German names.
std::span<const EuroCurrency> currencies();
const EuroCurrency *find(QStringView code);

// "Deutsche Mark (DEM)"; empty for an unknown code.
QString displayName(QStringView code);

// The official rate as it is published, six significant digits in the locale's format
// ("1,95583", "340,750", "1.936,27"); empty for an unknown code.
QString rateText(QStringView code, const QLocale &locale = QLocale());

// Converts between any two of the currencies. From a national currency to another one the
// amount goes through the euro, rounded to four places on the way, as the rules for the
// changeover demand. Every step rounds halves away from zero to the nearest 0.0001.
// Empty when a code is unknown or the result does not fit the currency type.
std::optional<Currency> convert(Currency amount, QStringView from, QStringView to);

} // namespace EuroConversion
