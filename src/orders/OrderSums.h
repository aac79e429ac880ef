#pragma once

#include "data/Currency.h"

#include <QList>
#include <QtGlobal>

// One line as the sums see it: the net unit price, the quantity and the tax rate in percent.
struct PricedLine
{
    Currency einzelpreis;
    qint32 stueck = 0;
    qint16 mwst = 0;

    // Unit price times quantity, rounded to the cent; fails with the overflow error beyond
    // the currency's range.
    Currency netto() const;
};

// What an order comes to, as German invoices reckon it: each line rounded to the cent, the tax
// of each rate taken of the sum of that rate's lines and rounded half away from zero once per
// rate, the gross total the net total plus those taxes. The order dialog, the orders window
// and the printed confirmation all reckon through this one rule.
struct OrderSums
{
    struct Rate
    {
        qint16 rate = 0;
        Currency netto;
        Currency steuer;
    };

    Currency netto;
    QList<Rate> rates; // ascending
    Currency steuer;
    Currency brutto;

    // Every rate of the lines, and each of alwaysShown even without a line of it.
    static OrderSums of(const QList<PricedLine> &lines, const QList<qint16> &alwaysShown = {});
    // Half away from zero: 0,105 is 0,11 and -0,105 is -0,11.
    static Currency toCents(Currency amount);

    Currency steuerFor(qint16 rate) const;
};
