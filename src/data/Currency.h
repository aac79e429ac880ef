#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

// A fixed-point amount: a signed 64-bit count of ten-thousandths. Arithmetic is exact and
// checked; only the conversion from a double rounds.
class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromTenThousandths(qint64 units) { return Currency(units); }
    static Currency fromWhole(qint64 whole);
    // Rounds to the nearest 0.0001, halves to even.
    static Currency fromDouble(double value);
    // Plain decimal text as databases write it ("-12.3400", "7.9"); no rounding beyond four places.
    // A number typed by a user is read by NumberParser.
    static std::optional<Currency> fromDecimalText(QStringView text);

    constexpr qint64 tenThousandths() const { return m_units; }
    double toDouble() const { return double(m_units) / Scale; }

    // Int(): the largest whole amount not greater than this one.
    Currency floor() const;

    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency &operator+=(Currency other) { return *this = *this + other; }

    // "7.9000": four places, '.' as separator, no grouping.
    QString toDecimalText() const;
    // Grouped by thousands with the given number of places, rounded half away from zero
    // ("#,##0.00" with two places).
    QString toString(const QLocale &locale = QLocale(), int decimals = 2) const;

    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr bool operator==(Currency, Currency) = default;

private:
    constexpr explicit Currency(qint64 units)
        : m_units(units)
    { }
    qint64 m_units = 0;
};
