#pragma once

#include "data/SqlDialect.h"

#include <QString>

// The statements of order entry (OrderBook). Parameters are bound in the order given.
enum class OrderStatement {
    HighestOrderNumber, // MAX(BestellungsNr); null when Bestellungen is empty
    LowestFreeOrderNumber, // the smallest number from 1 up that no order uses; null when none is
                           // free
    OrderNumberUsed, // (BestellungsNr): a row when an order line carries the number
    CustomerExists, // (IDKunde): a row when the customer is there
    ArticleList, // IDArtikel, Artikelnummer, Artikelname, Kategorie, NettoPreis, Mwst by key
    LockOrderStore, // serialises order stores until the transaction ends; empty when not needed
};

// The statements of the article store (ArticleStore). Parameters are bound in the order given.
enum class ArticleStatement {
    ByKey, // (IDArtikel): the columns of ArticleList
    Categories, // every Kategorie in use, each once, not empty
    SameNumber, // (Artikelnummer, IDArtikel): IDArtikel and Artikelnummer of the first other
                // article whose number, without surrounding blanks, equals the bound one
                // regardless of case
    DeleteUnused, // (IDArtikel twice): deletes nothing when order lines use the article
    Usage, // (IDArtikel): the number of order lines and of orders (order numbers) using it
    LockArticleStore, // serialises article stores until the transaction ends; empty when not
                      // needed
};

// What the stored orders' lines are read by (OrderArchive).
enum class ArchiveFilter {
    Customer, // (IDKunde)
    Period, // (first day, last day), both included
    Order, // (BestellungsNr)
};

// A column of the stored orders' lines as read: its table and name, in the order of the result.
struct ArchiveColumn
{
    Table table;
    const char *name;
};

// The statements of the stores beyond a row's plain reading and writing (SqlDialect): the
// addresses' (CustomerStore) and the orders' and articles' (OrderBook).
class StoreSql
{
public:
    static const StoreSql &of(SqlDialect::Kind kind);
    virtual ~StoreSql() = default;

    // Binds the key twice; deletes nothing when the customer has order lines.
    QString deleteCustomerWithoutOrders() const;
    // The number of orders (order numbers) of the customer with the bound key.
    QString customerOrderCount() const;
    // All columns of the first other customer (key bound last) whose surname, first name and
    // postcode, without surrounding blanks, equal the bound ones regardless of case.
    QString customerDuplicate() const;
    // IDKunde, Nachname, Vorname and PLZ of every customer, for comparing many rows at once in
    // the way customerDuplicate() compares one.
    QString customerDuplicateColumns() const;

    virtual QString orderStatement(OrderStatement statement) const;
    virtual QString articleStatement(ArticleStatement statement) const;
    // The columns of an article as ArticleStore reads them, in the order of ArticleList.
    static QString articleColumns();

    // The order lines with a number, each with its customer and article (archiveColumns()),
    // by number and then by line key. lockRows: the lines are locked until the transaction ends.
    // withPrices: the line's own price and rate follow, else two nulls in their place.
    QString archivedLines(ArchiveFilter filter, bool withPrices, bool lockRows = false) const;
    static const QList<ArchiveColumn> &archiveColumns();
    // A new order line: every column of Bestellungen but the key, in column order, then with
    // prices the columns of Schema::orderLinePrices().
    QString insertOrderLine(bool withPrices) const;
    // (BestellungsNr): deletes every line of the order.
    QString deleteOrder() const;

protected:
    // What locks the lines (alias b) that a query reads; empty where the write transaction
    // holds the only write lock already.
    virtual QString rowLock() const { return QString(); }
    // The column's text without surrounding blanks, case folded, equals the bound one's.
    virtual QString sameTextIgnoringCase(const QString &column) const = 0;
};
