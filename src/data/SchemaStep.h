#pragma once

#include <QString>

#include <functional>

class Connection;
struct DatabaseStatus;

// The schema step at start-up. The database records the version of its tables' shape
// (SQLite in the file's user_version, PostgreSQL in a one-row table). A new database gets the
// tables; one of an older version is upgraded; one of this version is only checked, by
// reading the catalog, so that a user without the right to create tables works normally and a
// connection never waits on another client's locks. A table of another shape, a newer version
// or (for a file) a database of another program is refused, and nothing in it is changed.
//
// Where Kunden keeps stored sort keys (SQLite), the step also makes sure that the keys follow
// this program's case folding: the folding that built them is noted in the file, and keys
// another folding built are built anew before the list uses them. Texts that another program
// wrote get their keys in parts of SortKeyPart rows, each committed on its own and told to
// SortKeyProgress; a step stopped in the middle leaves the rest to the next one. The list's
// indexes are made once every key is there.
//
// Where the step to schema 6 left the unique index on the article numbers out because of
// numbers stored twice, each open looks for it and makes it once the numbers allow it.
//
// A later version adds its step to the list in SchemaSql.cpp and raises Schema::Version.
namespace SchemaStep {

constexpr int SortKeyPart = 10'000;

// Runs the step on a connection that has run no statement on the data yet and tells what it
// found. Throws a KundoraError with a German message when the database is refused.
DatabaseStatus run(Connection &connection);

// For tests: called with each statement the step writes (each part of the sort keys too), just
// before it is sent, on the thread that runs the step. What it throws fails the write there, as a
// refusal of the database would; what it does meanwhile happens in the middle of the step, as
// another client's work might. Empty by default; an empty hook removes it.
using WriteHook = std::function<void(const QString &statement)>;
void setWriteHook(WriteHook hook);

} // namespace SchemaStep
