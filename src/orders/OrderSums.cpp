/*
 * Reckons an order's totals in integer ten-thousandths, without floating point. of() gathers the
 * rounded line nets by rate, taxes each group once and adds up the groups; times() and toCents()
 * throw on overflow instead of wrapping.
 */
#include "orders/OrderSums.h"

#include "data/KundoraError.h"

#include <QMap>

namespace {

Currency times(Currency amount, qint64 factor)
{
    qint64 units = 0;
    if (qMulOverflow(amount.tenThousandths(), factor, &units))
        throw KundoraError::overflow();
    return Currency::fromTenThousandths(units);
}

} // namespace

Currency PricedLine::netto() const
{
    return OrderSums::toCents(times(einzelpreis, stueck));
}

Currency OrderSums::toCents(Currency amount)
{
    const qint64 units = amount.tenThousandths();
    qint64 shifted = 0;
    // 0,3333 is 3333 units: 3383 after the shift, 3300 after the division, so 0,33.
    if (__builtin_add_overflow(units, units < 0 ? -50 : 50, &shifted))
        throw KundoraError::overflow();
    // Division truncates towards zero, so the half added above rounds away from it.
    return Currency::fromTenThousandths(shifted / 100 * 100);
}

OrderSums OrderSums::of(const QList<PricedLine> &lines, const QList<qint16> &alwaysShown)
{
    // The map sorts by rate, which makes the resulting list ascending.
    QMap<qint16, Currency> netByRate;
    for (qint16 rate : alwaysShown)
        netByRate.insert(rate, Currency());
    for (const PricedLine &line : lines)
        netByRate[line.mwst] += line.netto();

    OrderSums sums;
    // Net 10,01 at 19 %: 100100 times 19, divided by 100, is 19019 units, rounded to 1,90.
    for (auto it = netByRate.cbegin(); it != netByRate.cend(); ++it) {
        Rate entry;
        entry.rate = it.key();
        entry.netto = it.value();
        // The base is whole cents, so rate per cent of it is exact in ten-thousandths.
        entry.steuer = toCents(
            Currency::fromTenThousandths(times(entry.netto, it.key()).tenThousandths() / 100));
        sums.netto += entry.netto;
        sums.steuer += entry.steuer;
        sums.rates.append(entry);
    }
    sums.brutto = sums.netto + sums.steuer;
    return sums;
}

Currency OrderSums::steuerFor(qint16 rate) const
{
    // A rate without an entry yields a zero amount.
    for (const Rate &entry : rates) {
        if (entry.rate == rate)
            return entry.steuer;
    }
    return Currency();
}
