#pragma once

// The currency calculator the main window starts: create it, call Start, release it.
// Every Start builds its window anew, so nothing typed survives into the next one.
class CurrencyCalculator
{
public:
    // Shows the calculator modally and returns when it is closed.
    // mode 2 opens on Deutsche Mark to euro; 1 and every other value on euro to Deutsche Mark.
    void Start(int mode);
};
