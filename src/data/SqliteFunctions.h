#pragma once

class QString;
struct sqlite3;

// SQLite folds case for ASCII only, so "öztürk" would not find "Öztürk". These give every
// SQLite connection of ours Qt's Unicode case folding.
namespace SqliteFunctions {

inline constexpr char FoldFunction[] = "kundora_fold";
// kundora_sortkey(text): a blob whose byte order is the order of QString's case-insensitive
// comparison, equal folded texts ordered case-sensitively, so a sort folds each text once
// instead of at every comparison.
inline constexpr char SortKeyFunction[] = "kundora_sortkey";
// Which folding kundora_sortkey follows: the key's layout and the Unicode version of Qt's
// case-folding tables. Stored keys built under another one may order differently.
QString sortKeyFolding();
// kundora_contains(text, needle): 1 when the text contains the needle, both folded as
// searchFolded does, the needle once per statement.
inline constexpr char ContainsFunction[] = "kundora_contains";
// A text as the customer search compares it: Qt's case folding, then every ß as ss.
QString searchFolded(const QString &text);

// Also turns off double-quoted string literals on the connection. Sound only because the Qt
// driver links the same libsqlite3 as we do; the build checks that.
bool install(sqlite3 *connection);

} // namespace SqliteFunctions
