#pragma once

#include <QtGlobal>

#include <functional>

// Tells the user interface how far the schema step has come in giving surnames another
// program wrote their stored sort keys: on a large table that takes seconds, done in parts
// that each commit, and the core has no window to show it in.
namespace SortKeyProgress {

// Called on the thread that runs the step: first with 0 of total, after each part with the
// keys given so far, then once with done -1 when the filling is over, finished or not.
using Observer = std::function<void(qint32 done, qint32 total)>;

void setObserver(Observer observer);
void report(qint32 done, qint32 total);
// Whether a filling is under way in this process.
bool running();

} // namespace SortKeyProgress
