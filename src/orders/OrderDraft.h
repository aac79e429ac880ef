#pragma once

#include "data/Currency.h"
#include "data/OrderBook.h"
#include "orders/OrderSums.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <optional>

struct OrderLine
{
    ArticleRow article;
    qint32 stueck = 0;
    qint16 pos = 0; // 1, 2, … in the order's sequence

    // As the sums reckon it: the article's price and rate as shown.
    PricedLine priced() const;
    // Net price times quantity, to the cent; fails with the overflow error beyond the
    // currency's range.
    Currency netto() const { return priced().netto(); }
};

// The lines of an order being entered, before it is stored.
class OrderDraft
{
public:
    static constexpr qint32 MaxQuantity = 32767;
    static constexpr qsizetype MaxLines = 32767; // positions are 16-bit
    static const QList<qint16> &standardRates();

    // A whole number within the bounds as typed in the locale ("2,0" is 2, "2,5" none); empty
    // otherwise.
    static std::optional<qint32> parseWholeNumber(
        const QString &text, qint32 lowest, qint32 highest, const QLocale &locale = QLocale());
    // A whole number from 1 to MaxQuantity, as typed in the locale; empty otherwise.
    static std::optional<qint32> parseQuantity(
        const QString &text, const QLocale &locale = QLocale());
    static QString invalidQuantityMessage(const QString &text);

    // Why the line cannot be added, or nothing when it can.
    std::optional<QString> refusal(const ArticleRow &article, qint32 stueck) const;
    // Adds a line at the end; the refusal's message instead when it cannot be added.
    std::optional<QString> add(const ArticleRow &article, qint32 stueck);
    // Removes the line; the lines after it move up one position.
    void remove(qsizetype index);
    // The two halves of remove, for a model that must report them one after the other.
    void removeKeepingPositions(qsizetype index);
    void renumber();

    const QList<OrderLine> &lines() const { return m_lines; }
    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }

    // 7 % and 19 % always, further rates when a line has one.
    OrderSums sums() const;

private:
    static OrderSums sumsOf(const QList<OrderLine> &lines, const OrderLine *extra);

    QList<OrderLine> m_lines;
};
