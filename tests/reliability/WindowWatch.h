#pragma once

#include "ProgramUnderTest.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

// While a fault lasts: the longest stand-still of the program's window, by its own timer (the
// test seam's "gaps") and by how long a command waited for its answer.
struct WindowWatch
{
    qint64 longest = 0;
    void poll(ProgramUnderTest &program)
    {
        QElapsedTimer asked;
        asked.start();
        const auto gaps = program.send("gaps", {}, 60000);
        longest = std::max({ longest, asked.elapsed(),
            gaps ? gaps->section(u' ', 0, 0).toLongLong() : qint64(0) });
    }
    void pollFor(ProgramUnderTest &program, int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds && program.running()) {
            poll(program);
            QThread::msleep(50);
        }
    }
};
