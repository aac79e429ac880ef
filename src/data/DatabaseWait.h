#pragma once

#include <functional>

// Tells the user interface that a statement waits for another program that holds the database
// (a SQLite file locked by a writer): the core has no window to show it in.
namespace DatabaseWait {

// Called with the milliseconds waited so far while the wait lasts, then once with -1 when it
// is over, whether the lock came free or the wait gave up.
using Observer = std::function<void(int waitedMilliseconds)>;

void setObserver(Observer observer);
void waiting(int waitedMilliseconds);
void ended();

} // namespace DatabaseWait
