#include "addresses/CustomerRemoval.h"

#include "data/Connection.h"
#include "data/CustomerStore.h"
#include "data/DatabaseTask.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// The connection lives on the database thread (DatabaseTask), so the window keeps painting
// while the database makes the reads or the delete wait; the question is asked in between.
CustomerRemoval::Result CustomerRemoval::remove(qint32 key, const Confirm &confirm) const
{
    std::unique_ptr<Connection> connection;
    const auto closing = qScopeGuard([&connection] {
        if (connection)
            DatabaseTask::runBlocking([&connection] { connection.reset(); });
    });
    // What the question names is what the database holds now, not what the list read earlier.
    const auto [customer, orders] = DatabaseTask::run([&] {
        connection = std::make_unique<Connection>(m_setting);
        CustomerStore customers(*connection);
        std::optional<CustomerRow> found = customers.find(key);
        return std::pair { found, found ? customers.orderCount(key) : 0 };
    });
    if (!customer)
        return { Outcome::NotFound, QString(), 0 };
    Result result { Outcome::Kept, nameOf(*customer), 0 };
    if (orders > 0)
        return { Outcome::HasOrders, result.name, orders };
    if (!confirm(result.name))
        return result;
    const CustomerStore::RemoveResult removed = DatabaseTask::run([&connection, key] {
        const CustomerStore::RemoveResult outcome = CustomerStore(*connection).remove(key);
        connection->close();
        return outcome;
    });
    switch (removed.outcome) {
    case CustomerStore::Removal::Deleted:
        result.outcome = Outcome::Deleted;
        break;
    case CustomerStore::Removal::HasOrders:
        result.outcome = Outcome::HasOrders;
        result.orders = removed.orders;
        break;
    case CustomerStore::Removal::NotFound:
        result.outcome = Outcome::NotFound;
        break;
    }
    return result;
}

QString CustomerRemoval::nameOf(const CustomerRow &customer)
{
    QStringList names;
    for (const QString &name : { customer.nachname.trimmed(), customer.vorname.trimmed() }) {
        if (!name.isEmpty())
            names.append(name);
    }
    QString text = u'„' + names.join(QStringLiteral(", ")) + u'“';
    if (!customer.ort.trimmed().isEmpty())
        text += QCoreApplication::translate("CustomerRemoval", " aus ") + customer.ort.trimmed();
    return text;
}
