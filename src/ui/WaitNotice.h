#pragma once

#include <QString>

// The small box that says the program waits for another one writing to the database, with the
// time waited so far; it goes away when the wait is over.
class WaitNotice
{
public:
    // Makes the box answer every such wait of the program, and DatabaseNotice every step run
    // off the window's thread; calling it again changes nothing.
    static void install();
    static QString text(int waitedMilliseconds);
};
