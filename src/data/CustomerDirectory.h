#pragma once

#include "data/Connection.h"
#include "data/DateValue.h"

#include <QList>
#include <QString>

#include <optional>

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

enum class CustomerSort { Nachname, Vorname, Strasse, Plz, Ort, Geburtsdatum, Telefonnummer };

// Pages of the customer table for the list: filtered by a text found in surname, first name or
// town (case-insensitive), sorted by one column with the key as tie-break so pages never overlap.
class CustomerDirectory
{
public:
    explicit CustomerDirectory(Connection &connection) : m_connection(connection) { }

    qint32 count(const QString &filter);
    QList<CustomerRow> page(const QString &filter, CustomerSort sort, Qt::SortOrder order,
                            qint32 offset, qint32 limit);
    // Where the customer stands in the pages of this filter and order; none when the filter
    // leaves it out or there is no such customer.
    std::optional<qint32> position(const QString &filter, CustomerSort sort, Qt::SortOrder order, qint32 key);

    // Whole rows, in the order of their keys, at most limit of them.
    QList<CustomerRow> firstByKey(qint32 limit);
    // The customers with these keys, in the order of the keys; a key without a row is skipped.
    QList<CustomerRow> withKeys(const QList<qint32> &keys);
    // The keys of the customers the filter finds (all when it is empty), in no given order.
    QList<qint32> keys(const QString &filter);

private:
    Connection &m_connection;
};
