#pragma once

class QSqlDatabase;

// SQLite folds case for ASCII only, so "öztürk" would not find "Öztürk". These give every
// SQLite connection of ours a Unicode case folding and a matching collation.
namespace SqliteFunctions {

inline constexpr char FoldFunction[] = "kundora_fold";
inline constexpr char CaseInsensitiveCollation[] = "kundora_nocase";
// kundora_sortkey(text): a blob whose byte order is the order of the collation above, so a
// sort folds each text once instead of at every comparison.
inline constexpr char SortKeyFunction[] = "kundora_sortkey";
// kundora_contains(text, needle): 1 when the folded text contains the folded needle, the
// needle folded once per statement.
inline constexpr char ContainsFunction[] = "kundora_contains";

// Also turns off double-quoted string literals on the connection. False when the driver gives
// no SQLite handle. Sound only because the driver links the same libsqlite3 as we do; the
// build checks that.
bool install(const QSqlDatabase &database);

} // namespace SqliteFunctions
