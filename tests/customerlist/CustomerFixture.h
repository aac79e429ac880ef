/*
 * Builds customer rows for tests and stores them in the customer table. customer() fills in a
 * complete row, numberedCustomers() makes many that can be told apart, and addCustomers() writes
 * such a list through a connection of its own.
 */
#pragma once

#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"

#include <QList>
#include <QString>

// Customers written straight through the data layer, in one transaction so that large
// fixtures stay quick. A null text (QString()) is stored as NULL.
inline void addCustomers(const ConnectionSetting &setting, const QList<CustomerRow> &customers)
{
    // Only a null string becomes NULL; an empty but non-null string is stored as text.
    const auto text
        = [](const QString &value) { return value.isNull() ? FieldValue() : FieldValue(value); };
    Connection connection(setting);
    connection.beginTransaction();
    Recordset kunden(connection, Table::Kunden);
    for (const CustomerRow &customer : customers) {
        // Each row begins with addNew() and is written by update() after its fields are set.
        kunden.addNew();
        kunden.setField(QStringLiteral("Nachname"), text(customer.nachname));
        kunden.setField(QStringLiteral("Vorname"), text(customer.vorname));
        kunden.setField(QStringLiteral("Straße"), text(customer.strasse));
        kunden.setField(QStringLiteral("PLZ"), text(customer.plz));
        kunden.setField(QStringLiteral("Ort"), text(customer.ort));
        kunden.setField(QStringLiteral("Geburtsdatum"),
            customer.geburtsdatum ? FieldValue(*customer.geburtsdatum) : FieldValue());
        kunden.setField(QStringLiteral("Telefonnummer"), text(customer.telefonnummer));
        kunden.update();
    }
    // The recordset is finished before the transaction is committed. An exception on the way here
    // skips the commit.
    kunden.close();
    connection.commit();
}

// Tests name just what they care about; the other fields get fixed, valid values. Fields can be
// changed on the returned row before it is stored.
inline CustomerRow customer(const QString &nachname,
    const QString &vorname = QStringLiteral("Vera"), const QString &ort = QStringLiteral("Bonn"))
{
    CustomerRow row;
    row.nachname = nachname;
    row.vorname = vorname;
    row.strasse = QStringLiteral("Hauptstraße 1");
    row.plz = QStringLiteral("53111");
    row.ort = ort;
    row.geburtsdatum = DateValue::fromYmd(1980, 1, 2);
    row.telefonnummer = QStringLiteral("0228 1234");
    return row;
}

// Customers named "Kunde 0000", "Kunde 0001", …: sorted by name they stay in this order.
inline QList<CustomerRow> numberedCustomers(int count)
{
    // Names are padded to four digits, so the order holds up to 10000 rows; "Kunde 10000" would
    // sort before "Kunde 1001".
    QList<CustomerRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(customer(QStringLiteral("Kunde %1").arg(i, 4, 10, QLatin1Char('0')),
            QStringLiteral("Nr. %1").arg(i)));
    return rows;
}
