#pragma once

#include "data/DateValue.h"
#include "orders/OrderDraft.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class Connection;

// The step behind "OK": checks what the user entered and stores the order, or says in German
// what keeps it from being stored.
class OrderEntry
{
public:
    enum class Outcome {
        Stored,
        NothingToStore, // no lines: nothing is written, nothing checked
        NoCustomer,
        CustomerMissing,
        InvalidNumber,
        NumberTaken,
        InvalidDate,
    };
    // The input a refusal points the user to.
    enum class Field { None, Customer, Number, Date };

    struct Result
    {
        Outcome outcome = Outcome::Stored;
        QString message; // empty when stored or nothing to store
        // With NumberTaken: the next free number, to put into the box.
        std::optional<qint16> proposedNumber;

        bool accepted() const
        {
            return outcome == Outcome::Stored || outcome == Outcome::NothingToStore;
        }
        Field field() const;
    };

    // A whole number from 1 to 32767 as typed in the locale; empty otherwise.
    static std::optional<qint16> parseOrderNumber(
        const QString &text, const QLocale &locale = QLocale());
    static std::optional<DateValue> parseOrderDate(
        const QString &text, const QLocale &locale = QLocale());
    // The date as the dialog proposes it: "dd.MM.yyyy", whatever the locale.
    static QString dateText(QDate date);
    // The proposal's text for the box: the number in decimal digits, empty when none is free.
    static QString numberText(std::optional<qint16> number);

    // Checks customer, number and date, then stores the lines in one transaction. A failing
    // database rethrows with nothing written.
    static Result store(Connection &connection, qint32 idKunde, const QString &bestellungsNr,
        const QString &bestelldatum, const OrderDraft &draft, const QLocale &locale = QLocale(),
        const std::function<void()> &afterChecks = {});
};
