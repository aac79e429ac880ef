#pragma once

#include <QString>

#include <functional>

// SQLite's integrity_check of a file that no one writes meanwhile, split into parts that run at
// once on read-only connections of their own. Checked as by integrity_check: every b-tree's
// pages, the free list and pages used by none (quick_check of the whole file), each table's
// NOT NULL and CHECK constraints and records, that every row has its entry in each index of the
// table and each index as many entries as the table has rows, uniqueness. A rowid table whose
// indexes hold plain columns in binary order has its rows probed in ranges of rowids, each range
// against all its indexes; any other table gets integrity_check(table) as one part.
namespace IntegrityCheck {

// Told the parts checked so far and the parts in all; answering false stops the check.
using Progress = std::function<bool(int done, int total)>;

enum class Outcome { Intact, Damaged, Stopped };

struct Result
{
    Outcome outcome = Outcome::Intact;
    QString findings; // what is wrong, in SQLite's words where it gave them
};

inline constexpr int RowsPerPart = 20000;

// Throws a KundoraError with a German message when the file cannot be read at all. Progress
// is called on the calling thread; rowsPerPart and connections (0: one per core) are for tests.
Result run(const QString &file, const Progress &progress = {}, int rowsPerPart = RowsPerPart,
    int connections = 0);

} // namespace IntegrityCheck
