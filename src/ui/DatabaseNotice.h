#pragma once

#include <QString>

// While a database step runs (DatabaseTask) the windows take no input, so nothing is started
// twice, yet they keep painting; after a second a small box says what the program waits for
// and offers "Abbrechen". Asking a window to close during the step cancels it, and the window
// closes once it is over.
class DatabaseNotice
{
public:
    static constexpr int ShownAfterMilliseconds = 1000;
    // Set to true on the window whose closing ends the program.
    static constexpr const char *EndsProgram = "kundoraEndsProgram";
    // Makes the box answer every step of the program; calling it again changes nothing.
    static void install();
    // waitedMilliseconds: since the step began; lockWaitMilliseconds: how long of that it has
    // waited for another program's lock, or below zero.
    static QString text(int waitedMilliseconds, int lockWaitMilliseconds, bool cancelling);
};
