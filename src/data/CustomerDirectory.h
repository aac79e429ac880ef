#pragma once

#include "data/Connection.h"
#include "data/DateValue.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class QSqlQuery;
class RowReader;
class SqlDialect;

// What the customer list shows of a customer.
struct CustomerRow
{
    qint32 id = 0;
    QString nachname;
    QString vorname;
    QString strasse;
    QString plz;
    QString ort;
    std::optional<DateValue> geburtsdatum;
    QString telefonnummer;
};

enum class CustomerSort {
    Nachname,
    Vorname,
    Strasse,
    Plz,
    Ort,
    Geburtsdatum,
    Telefonnummer,
    Kundennummer,
};

// Which customers a statement of the list reads, and where it looks for the filter's text.
enum class CustomerFilter {
    None, // every customer
    Columns, // in surname, first name and town themselves
    SearchText, // through the search index of the three, when Kunden has it
};

// The customer table for the list: the keys of a view, filtered by a text whose every word is
// found in surname, first name or town (any case, ß as ss) or names the key, and sorted by one
// column with the key as tie-break; and the rows of any keys, so that every page costs the same
// wherever it lies.
class CustomerDirectory
{
public:
    // Looks through the search index when the database has it (see DatabaseStatus).
    explicit CustomerDirectory(Connection &connection);
    // Looks where it is told (CustomerFilter::Columns or SearchText), so that the two can be
    // compared.
    CustomerDirectory(Connection &connection, CustomerFilter where);

    qint32 count(const QString &filter);
    // The keys of the customers the filter finds, in the list's order.
    QList<qint32> keys(const QString &filter, CustomerSort sort, Qt::SortOrder order);
    // The same, at most limit of them (-1: all); goOn, if given, is asked before each further
    // key, and a false ends the reading with the keys so far.
    QList<qint32> keys(const QString &filter, CustomerSort sort, Qt::SortOrder order, qint32 limit,
        const std::function<bool()> &goOn = {});
    // One entry per key, in the keys' order; empty where a row is gone.
    QList<std::optional<CustomerRow>> rows(const QList<qint32> &keys);

    // The start of the unfiltered list and the number of all customers, without a list of
    // keys. Two queries: on PostgreSQL the count inside the page query doubled its time.
    struct FirstPage
    {
        qint32 total = 0;
        QList<CustomerRow> rows;
    };
    FirstPage firstPage(CustomerSort sort, Qt::SortOrder order, qint32 limit);
    // The page alone, for a count read elsewhere: when it holds fewer rows than the limit,
    // they are all there are.
    QList<CustomerRow> firstRows(CustomerSort sort, Qt::SortOrder order, qint32 limit);

    // Whether the list in this order is read at any position through an index; then keysAt
    // and position serve it without a list of all keys.
    bool indexedOrder(CustomerSort sort);
    // At most count keys of the list the filter finds, from position first on; total is its
    // length, so that positions in its back half are read from the end (-1: not known yet,
    // read from the start).
    QList<qint32> keysAt(const QString &filter, CustomerSort sort, Qt::SortOrder order,
        qint32 first, qint32 count, qint32 total);
    // At most limit keys of the list the filter finds, from its start, found among the first
    // within customers of the unfiltered list in the same order: fewer than limit where the
    // filter finds fewer there, though it may find more beyond. Needs indexedOrder(sort).
    QList<qint32> keysNearStart(
        const QString &filter, CustomerSort sort, Qt::SortOrder order, qint32 limit, qint32 within);
    // Whether the filter finds the customer.
    bool finds(qint32 key, const QString &filter);
    // The position of the customer in the list the filter finds; none when it finds no such
    // customer.
    std::optional<qint32> position(
        qint32 key, const QString &filter, CustomerSort sort, Qt::SortOrder order);
    // The same, counted from the end of the list of this length: each count steps over the
    // rows it counts, so a customer in the back half is found sooner from there.
    std::optional<qint32> positionFromEnd(
        qint32 key, const QString &filter, CustomerSort sort, Qt::SortOrder order, qint32 total);
    // The values the list sorts the customer by (CustomerListSql::sortParts); none when the
    // filter does not find it.
    std::optional<QVariantList> sortValues(qint32 key, const QString &filter, CustomerSort sort);
    // At most limit keys of the customers after the one with these sort values and key, in
    // the list's order, read through its index from there on without counting the rows before.
    QList<qint32> keysAfter(const QString &filter, CustomerSort sort, Qt::SortOrder order,
        const QVariantList &sortValues, qint32 key, qint32 limit);

    // The customers the filter finds, in the list's order, read one at a time: columns in the
    // order of CustomerRow's members (see CustomerListSql::shownColumns). For all of a large
    // list at once, where a CustomerRow each would cost more than the reading.
    std::unique_ptr<RowReader> reader(
        const QString &filter, CustomerSort sort, Qt::SortOrder order);

    // Whole rows, in the order of their keys, at most limit of them.
    QList<CustomerRow> firstByKey(qint32 limit);
    // The keys of the customers the filter finds (all when it is empty), in no given order.
    QList<qint32> keys(const QString &filter);

    // The rows of an executed query that selects every column of Kunden; columns are found by
    // name. expected only reserves room.
    static QList<CustomerRow> rowsOf(
        QSqlQuery &query, const SqlDialect &dialect, qsizetype expected);

private:
    bool storedSortKey(CustomerSort sort);

    Connection &m_connection;
    CustomerFilter m_where;
};
