#pragma once

class QSqlDatabase;
struct sqlite3;
struct pg_conn;

// The database's own C handle behind an open Qt connection, for what the driver does not
// offer; null when the connection has no driver or one of another database.
namespace DriverHandle {

sqlite3 *sqlite(const QSqlDatabase &database);
pg_conn *postgres(const QSqlDatabase &database); // libpq's PGconn

} // namespace DriverHandle
