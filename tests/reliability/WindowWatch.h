#pragma once

#include "ProgramUnderTest.h"

#include <QElapsedTimer>
#include <QString>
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

    // What the test machine adds by itself (a small runner under load): the longest stand-still
    // of the program over a second with nothing to do, measured the same way.
    static WindowWatch idle(ProgramUnderTest &program)
    {
        WindowWatch watch;
        program.ok("gaps");
        watch.pollFor(program, 1000);
        return watch;
    }
    // Empty when the window answered within 100 ms throughout, give or take what the machine
    // adds when the program is idle; otherwise how long it stood still.
    QString beyondBound(const WindowWatch &idle) const
    {
        const qint64 bound = 100 + idle.longest;
        qInfo("the window stood still for at most %lld ms (idle: %lld ms)", longest, idle.longest);
        return longest <= bound ? QString()
                                : QStringLiteral("the window stood still for %1 ms (bound %2 ms)")
                                      .arg(longest)
                                      .arg(bound);
    }
};
