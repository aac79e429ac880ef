#include "addresses/CustomerRemoval.h"

#include "data/Connection.h"
#include "data/CustomerStore.h"

#include <QCoreApplication>
#include <QStringList>

CustomerRemoval::Result CustomerRemoval::remove(qint32 key, const Confirm &confirm) const
{
    Connection connection(m_setting);
    CustomerStore customers(connection);
    // What the question names is what the database holds now, not what the list read earlier.
    const auto customer = customers.find(key);
    if (!customer)
        return { Outcome::NotFound, QString(), 0 };
    Result result { Outcome::Kept, nameOf(*customer), 0 };
    if (const qint32 orders = customers.orderCount(key); orders > 0)
        return { Outcome::HasOrders, result.name, orders };
    if (!confirm(result.name))
        return result;
    const CustomerStore::RemoveResult removed = customers.remove(key);
    connection.close();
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
