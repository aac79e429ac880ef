#pragma once

class Connection;
struct DatabaseStatus;

// The schema step at start-up. The database records the version of its tables' shape
// (SQLite in the file's user_version, PostgreSQL in a one-row table). A new database gets the
// tables; one of an older version is upgraded; one of this version is only checked, by
// reading the catalog, so that a user without the right to create tables works normally and a
// connection never waits on another client's locks. A table of another shape, a newer version
// or (for a file) a database of another program is refused, and nothing in it is changed.
//
// A later version adds its statements to upgrade() and raises Schema::Version.
namespace SchemaStep {

// Runs the step on a connection that has run no statement on the data yet and tells what it
// found. Throws a KundoraError with a German message when the database is refused.
DatabaseStatus run(Connection &connection);

} // namespace SchemaStep
