#pragma once

#include <QString>

// The progress box while the schema step gives surnames that another program wrote their
// stored sort keys: shown over the active window from the first part on, closed when the
// filling is over. A step on the main thread lets the box paint between the parts; one on
// another thread (the list's start-up read) reports to the main thread, which stays free.
class SortKeyNotice
{
public:
    // Makes the box answer every such filling of the program; calling it again changes
    // nothing.
    static void install();
    static QString text();
};
