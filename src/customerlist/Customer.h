#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// What the customer list hands out about the customer the user picked.
struct Customer
{
    qint32 IDKunde = 0;
    QString Nachname;
    QString Vorname;

    friend bool operator==(const Customer &, const Customer &) = default;
};

Q_DECLARE_METATYPE(Customer)
