/*
 * Finds order numbers and stores an order as one row per line. store() checks its input first,
 * then opens a write transaction, takes the order lock where the dialect has one, checks customer
 * and number, and inserts the lines with one prepared statement. A refusal rolls back and is
 * returned as an Outcome, while a failure rolls back and is thrown on. The number proposed after a
 * clash comes from the same nextFreeOrderNumber() that callers can use beforehand.
 */
#include "data/OrderBook.h"

#include "data/Int16.h"
#include "data/KundoraError.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "data/StoreSql.h"

#include <QSqlQuery>

#include <memory>
#include <vector>

// No row and a NULL both mean "no number": a maximum over an empty table, for one, is a single row
// holding NULL.
std::optional<qint16> OrderBook::singleNumber(OrderStatement statement)
{
    QSqlQuery query
        = m_connection.prepare(m_connection.dialect().stores().orderStatement(statement));
    m_connection.exec(query);
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    return Int16::fromWide(query.value(0).toLongLong());
}

std::optional<qint16> OrderBook::highestOrderNumber()
{
    return singleNumber(OrderStatement::HighestOrderNumber);
}

std::optional<qint16> OrderBook::nextFreeOrderNumber()
{
    const std::optional<qint16> highest = highestOrderNumber();
    if (!highest || *highest < FirstOrderNumber)
        return FirstOrderNumber;
    // 41 gives 42 without a search, so gaps below the highest number stay unused until 32767 is
    // taken. Only then does the second statement look for a gap.
    if (*highest < Int16::Max)
        return qint16(*highest + 1);
    return singleNumber(OrderStatement::LowestFreeOrderNumber);
}

QList<ArticleRow> OrderBook::articles()
{
    return ArticleStore(m_connection).articles();
}

OrderBook::StoreResult OrderBook::store(
    const OrderToStore &order, const std::function<void()> &afterChecks)
{
    // Checked before the transaction begins, so a refusal here leaves nothing to roll back.
    if (order.bestellungsNr < FirstOrderNumber || !order.bestellDatum.date().isValid())
        throw KundoraError::program(
            QStringLiteral("Bestellung mit ungültiger Nummer oder ungültigem Datum"));
    for (const OrderLineToStore &line : order.lines) {
        if (line.stueck < 1)
            throw KundoraError::program(
                QStringLiteral("Bestellposition mit einer Stückzahl unter 1"));
    }

    const SqlDialect &dialect = m_connection.dialect();
    const TableInfo &bestellungen = Schema::table(Table::Bestellungen);
    // The statements outlive the rollback: PostgreSQL cannot free one inside a failed transaction.
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    // An invalid QVariant stands for a statement without a parameter. The query returned belongs
    // to the list and lives until store() ends.
    const auto run = [&](OrderStatement statement, const QVariant &value) -> QSqlQuery & {
        statements.push_back(std::make_unique<QSqlQuery>(
            m_connection.prepare(dialect.stores().orderStatement(statement))));
        QSqlQuery &query = *statements.back();
        if (value.isValid())
            query.bindValue(0, value);
        m_connection.exec(query);
        return query;
    };

    m_connection.beginWriteTransaction();
    try {
        if (!dialect.stores().orderStatement(OrderStatement::LockOrderStore).isEmpty())
            run(OrderStatement::LockOrderStore, QVariant());
        if (!run(OrderStatement::CustomerExists, order.idKunde).next()) {
            m_connection.rollback();
            return { Outcome::CustomerMissing, std::nullopt };
        }
        if (run(OrderStatement::OrderNumberUsed, int(order.bestellungsNr)).next()) {
            // Asked before the rollback, while the transaction still holds the order lock that
            // other stores and cancels wait for.
            StoreResult taken { Outcome::NumberTaken, nextFreeOrderNumber() };
            m_connection.rollback();
            return taken;
        }
        if (afterChecks)
            afterChecks();

        const bool withPrices = m_connection.hasOrderLinePrices();
        statements.push_back(std::make_unique<QSqlQuery>(
            m_connection.prepare(dialect.stores().insertOrderLine(withPrices))));
        QSqlQuery &insert = *statements.back();
        // The insert binds every column but the key, in column order, then the prices.
        const auto bind = [&](const QString &column, const FieldValue &value) {
            const int index = bestellungen.indexOf(column);
            // The key is column 0 and is not bound, so the column at index 1 goes to position 0.
            // In a table of six columns the values take positions 0 to 4, and the prices follow at
            // 5 and 6, which is where priceIndex starts.
            insert.bindValue(index - 1, dialect.toStorage(bestellungen.columns.at(index), value));
        };
        const int priceIndex = int(bestellungen.columns.size()) - 1;
        const QList<Column> &prices = Schema::orderLinePrices();
        const FieldValue datum(DateValue::fromDate(order.bestellDatum.date()));
        for (const OrderLineToStore &line : order.lines) {
            bind(QStringLiteral("IDKunde"), FieldValue(order.idKunde));
            bind(QStringLiteral("IDArtikel"), FieldValue(line.idArtikel));
            bind(QStringLiteral("BestellungsNr"), FieldValue(order.bestellungsNr));
            bind(QStringLiteral("bestellDatum"), datum);
            bind(QStringLiteral("Stück"), FieldValue(line.stueck));
            if (withPrices) {
                // A missing price is bound as NULL rather than skipped: the query is reused for
                // each line and would otherwise keep the price of the line before.
                insert.bindValue(priceIndex,
                    dialect.toStorage(prices.at(0),
                        line.einzelpreis ? FieldValue(*line.einzelpreis) : FieldValue()));
                insert.bindValue(priceIndex + 1,
                    dialect.toStorage(
                        prices.at(1), line.mwstSatz ? FieldValue(*line.mwstSatz) : FieldValue()));
            }
            m_connection.exec(insert);
        }
        m_connection.commit();
    } catch (...) {
        m_connection.rollback();
        throw;
    }
    return { Outcome::Stored, std::nullopt };
}
