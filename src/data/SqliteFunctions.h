#pragma once

class QSqlDatabase;

// SQLite folds case for ASCII only, so "öztürk" would not find "Öztürk". These give every
// SQLite connection of ours a Unicode case folding and a matching collation.
namespace SqliteFunctions {

inline constexpr char FoldFunction[] = "kundora_fold";
inline constexpr char CaseInsensitiveCollation[] = "kundora_nocase";

// False when the driver gives no SQLite handle.
bool install(const QSqlDatabase &database);

} // namespace SqliteFunctions
