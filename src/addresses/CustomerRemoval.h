#pragma once

#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QString>

#include <functional>

// Deleting one customer without its window: the customer as the database holds it now, the
// refusal while it has orders, the user's answer, and the delete itself.
class CustomerRemoval
{
public:
    enum class Outcome {
        Deleted,
        NotFound, // gone already: deleted elsewhere since the list read it
        HasOrders, // refused, before the question or because an order came in meanwhile
        Kept, // the user said no
    };
    struct Result
    {
        Outcome outcome = Outcome::Kept;
        QString name; // how the question named the customer; empty when it was not found
        qint32 orders = 0; // with HasOrders
        // The list no longer holds the customer: it is read anew.
        bool leftTheList() const
        {
            return outcome == Outcome::Deleted || outcome == Outcome::NotFound;
        }
    };
    // Asked with the customer's name once it exists and has no orders; false keeps it.
    using Confirm = std::function<bool(const QString &name)>;

    explicit CustomerRemoval(const ConnectionSetting &setting)
        : m_setting(setting)
    { }

    // One connection, closed before it returns; the question is asked while it is open. The
    // reads and the delete run on the database thread while this one handles its events.
    Result remove(qint32 key, const Confirm &confirm) const;

    // „Nachname, Vorname“ aus Ort, leaving out what is empty.
    static QString nameOf(const CustomerRow &customer);

private:
    ConnectionSetting m_setting;
};
