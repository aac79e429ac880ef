#pragma once

#include "data/DateValue.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One address as the collection keeps it. A value type: the collection copies entries whole,
// and every text of a copy is independent of the original.
struct AddressEntry
{
    qint32 IDKunde = 0;
    QString Vorname;
    QString Name; // key of SortByName
    QString Strasse;
    QString Plz;
    QString Ort;
    std::optional<DateValue> Date; // key of SortByDate; a customer need not give a birth date
    QString Telefon;

    friend bool operator==(const AddressEntry &, const AddressEntry &) = default;
};
