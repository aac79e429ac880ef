#include "collection/CustomerSorting.h"

#include "data/Connection.h"
#include "data/CustomerDirectory.h"
#include "data/DatabaseTask.h"

#include <algorithm>

namespace CustomerSorting {

namespace {

AddressEntry entryOf(const CustomerRow &row)
{
    AddressEntry entry;
    entry.IDKunde = row.id;
    entry.Vorname = row.vorname;
    entry.Name = row.nachname;
    entry.Strasse = row.strasse;
    entry.Plz = row.plz;
    entry.Ort = row.ort;
    entry.Date = row.geburtsdatum;
    entry.Telefon = row.telefonnummer;
    return entry;
}

} // namespace

Outcome sortCustomers(SortableCollection &collection, const ConnectionSetting &setting, By by)
{
    Outcome outcome;
    // On the database thread, so that the window keeps painting while the server or a lock
    // makes the read wait.
    QList<CustomerRow> rows = DatabaseTask::run([&setting, &outcome] {
        Connection connection(setting);
        CustomerDirectory directory(connection);
        // One row more than fits tells that there are too many, without reading them all.
        QList<CustomerRow> read = directory.firstByKey(qint32(SortableCollection::MaxEntries) + 1);
        if (read.size() > SortableCollection::MaxEntries) {
            // Rows added or removed between the two reads must not make the text contradict itself.
            outcome.customers = std::max(directory.count(QString()), qint32(read.size()));
            return QList<CustomerRow>();
        }
        connection.close();
        return read;
    });
    if (outcome.customers > 0)
        return outcome;

    // Nothing below can fail for want of room, so the collection is never left half filled.
    while (collection.count() > 0)
        collection.DeleteAt(collection.count());
    for (const CustomerRow &row : std::as_const(rows))
        collection.Add(InProgram(), entryOf(row));
    if (by == By::Name)
        collection.SortByName();
    else
        collection.SortByDate();

    outcome.sorted = true;
    outcome.customers = collection.count();
    outcome.keys.reserve(collection.count());
    for (qint16 position = 1; position <= collection.count(); ++position)
        outcome.keys.append(collection.GetAt(InProgram(), position).IDKunde);
    return outcome;
}

} // namespace CustomerSorting
