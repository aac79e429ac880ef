#include "data/DriverHandle.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

namespace {

// The driver hands its handle over as a pointer in a QVariant named after the pointer's type.
void *handleOf(const QSqlDatabase &database, const char *typeName)
{
    if (!database.driver())
        return nullptr;
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

} // namespace

namespace DriverHandle {

sqlite3 *sqlite(const QSqlDatabase &database)
{
    return static_cast<sqlite3 *>(handleOf(database, "sqlite3*"));
}

pg_conn *postgres(const QSqlDatabase &database)
{
    return static_cast<pg_conn *>(handleOf(database, "pg_conn*"));
}

} // namespace DriverHandle
