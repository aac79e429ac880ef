#pragma once

#include "data/OrderArchive.h"
#include "orders/OrderSums.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QtGlobal>

// One stored order as the orders window and the confirmation show it: its lines in the order
// they were stored, each priced as it was ordered, and its sums by the invoice rule.
struct StoredOrder
{
    qint16 bestellungsNr = 0;
    QDate bestellDatum;
    qint32 idKunde = 0;
    QList<ArchivedLine> lines;
    OrderSums sums;
    // A line keeps no price or rate of its own (written before prices were kept, or by
    // another program): the article's current one stands in.
    bool priceFromArticle = false;

    // The line's price and rate as kept with it, else the article's current ones.
    static PricedLine priced(const ArchivedLine &line);
    static bool usesArticlePrice(const ArchivedLine &line);
    static std::optional<Currency> einzelpreis(const ArchivedLine &line);
    static std::optional<qint16> mwst(const ArchivedLine &line);

    // Two places, or four where the price has more than whole cents, so that quantity times
    // the price shown gives the line's amount.
    static QString unitPriceText(Currency price, const QLocale &locale = QLocale());

    // "Nachname, Vorname", or whichever of the two there is.
    QString kunde() const;
    static QString kundeOf(const ArchivedLine &line);

    // Lines ordered by number, as OrderArchive reads them, made into orders, newest first
    // (by date, then by number). The date of an order is that of its first line.
    static QList<StoredOrder> fromLines(const QList<ArchivedLine> &lines);
};
