#pragma once

#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "data/Currency.h"
#include "data/DateValue.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

enum class OrderStatement;

struct OrderLineToStore
{
    OrderLineToStore() = default;
    OrderLineToStore(qint32 article, qint32 quantity, std::optional<Currency> price = {},
        std::optional<qint16> rate = {})
        : idArtikel(article)
        , stueck(quantity)
        , einzelpreis(price)
        , mwstSatz(rate)
    { }

    qint32 idArtikel = 0;
    qint32 stueck = 0;
    // The article's price and rate as shown when the order was taken; kept with the line where
    // the database has the columns for them.
    std::optional<Currency> einzelpreis;
    std::optional<qint16> mwstSatz;
};

struct OrderToStore
{
    qint32 idKunde = 0;
    qint16 bestellungsNr = 0;
    DateValue bestellDatum;
    QList<OrderLineToStore> lines;
};

// Order numbers, the article list and the storing of an order, on one open connection.
class OrderBook
{
public:
    static constexpr qint16 FirstOrderNumber = 1;

    enum class Outcome { Stored, CustomerMissing, NumberTaken };
    struct StoreResult
    {
        Outcome outcome = Outcome::Stored;
        // With NumberTaken: the number to propose instead, empty when every number is used.
        std::optional<qint16> nextFree;
    };

    explicit OrderBook(Connection &connection)
        : m_connection(connection)
    { }

    // The highest stored BestellungsNr; empty without orders.
    std::optional<qint16> highestOrderNumber();
    // The highest stored BestellungsNr + 1, and 1 without orders. Once 32767 is used, the
    // smallest free number from 1 up; empty when none is left.
    std::optional<qint16> nextFreeOrderNumber();

    // Every article by key, with NULL columns left empty (ArticleStore::articles).
    QList<ArticleRow> articles();

    // Stores one Bestellungen row per line in one transaction, after checking within it that
    // the customer exists and that no order carries the number yet. Refused orders write
    // nothing; a failure rolls back and rethrows. Lines, number and date are expected valid
    // (whole quantities from 1, a number from 1, a real date); anything else fails at once.
    // afterChecks runs between the checks and the first insert (tests widen races with it).
    StoreResult store(const OrderToStore &order, const std::function<void()> &afterChecks = {});

private:
    std::optional<qint16> singleNumber(OrderStatement statement);

    Connection &m_connection;
};
