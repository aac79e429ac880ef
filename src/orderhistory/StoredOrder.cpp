/*
 * Turns flat archive lines into orders with sums, and decides which price, rate and customer name
 * a line counts with. One pass groups neighbouring lines of the same number and gathers their
 * priced form; the sums are taken when a group ends, and the finished list is sorted last. The
 * positions list uses the same price and rate rules, so its cells agree with the sums.
 */
#include "orderhistory/StoredOrder.h"

#include <algorithm>

std::optional<Currency> StoredOrder::einzelpreis(const ArchivedLine &line)
{
    return line.einzelpreis ? line.einzelpreis : line.nettoPreis;
}

std::optional<qint16> StoredOrder::mwst(const ArchivedLine &line)
{
    return line.mwstSatz ? line.mwstSatz : line.mwst;
}

bool StoredOrder::usesArticlePrice(const ArchivedLine &line)
{
    return !line.einzelpreis || !line.mwstSatz;
}

PricedLine StoredOrder::priced(const ArchivedLine &line)
{
    return { einzelpreis(line).value_or(Currency()), line.stueck, mwst(line).value_or(0) };
}

QString StoredOrder::unitPriceText(Currency price, const QLocale &locale)
{
    // 12500 (1,25) leaves no remainder and gets two places; 12345 leaves 45 and shows as 1,2345.
    return price.toString(locale, price.tenThousandths() % 100 == 0 ? 2 : 4);
}

QString StoredOrder::kundeOf(const ArchivedLine &line)
{
    // With one part empty, joining the two gives just the other, without a stray comma.
    if (line.nachname.isEmpty() || line.vorname.isEmpty())
        return line.nachname + line.vorname;
    return line.nachname + QStringLiteral(", ") + line.vorname;
}

QString StoredOrder::kunde() const
{
    return lines.isEmpty() ? QString() : kundeOf(lines.constFirst());
}

QList<StoredOrder> StoredOrder::fromLines(const QList<ArchivedLine> &lines)
{
    QList<StoredOrder> orders;
    QList<PricedLine> priced;
    // Closes the last order in the list, so it must run before the next one is appended. For lines
    // of orders 7, 7, 8 it does nothing at the first line, sums 7 when 8 arrives, and sums 8 in
    // the call after the loop.
    const auto finish = [&] {
        if (orders.isEmpty())
            return;
        orders.last().sums = OrderSums::of(priced);
        priced.clear();
    };
    for (const ArchivedLine &line : lines) {
        // Compares with the last order alone: numbers arriving as 5, 6, 5 would make two orders
        // numbered 5.
        if (orders.isEmpty() || orders.constLast().bestellungsNr != line.bestellungsNr) {
            finish();
            StoredOrder order;
            order.bestellungsNr = line.bestellungsNr;
            order.bestellDatum = line.bestellDatum;
            order.idKunde = line.idKunde;
            orders.append(std::move(order));
        }
        StoredOrder &order = orders.last();
        order.lines.append(line);
        // One such line is enough to mark the whole order.
        order.priceFromArticle = order.priceFromArticle || usesArticlePrice(line);
        priced.append(StoredOrder::priced(line));
    }
    finish();
    std::stable_sort(orders.begin(), orders.end(), [](const StoredOrder &a, const StoredOrder &b) {
        if (a.bestellDatum != b.bestellDatum)
            return a.bestellDatum > b.bestellDatum;
        return a.bestellungsNr > b.bestellungsNr;
    });
    return orders;
}
