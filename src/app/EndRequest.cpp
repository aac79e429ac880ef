#include "app/EndRequest.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

int endPipe[2] = { -1, -1 };
volatile std::sig_atomic_t endSignal = 0;

void onSignal(int number)
{
    endSignal = number;
    const char byte = 1;
    // Only the first request counts; a full pipe is no loss.
    (void)!::write(endPipe[1], &byte, 1);
}

} // namespace

namespace EndRequest {

void install()
{
    if (::pipe2(endPipe, O_CLOEXEC) != 0)
        return;
    // A plain thread, not Qt's: it must run while the window's thread is busy.
    std::thread([] {
        char byte = 0;
        while (::read(endPipe[0], &byte, 1) < 0 && errno == EINTR) { }
        // Every event loop ends, the dialogs' too: no window can refuse, and a step at work on
        // the database thread is cancelled (DatabaseTask), rolled back and not reported.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        // Time for the window to close, for the steps on the database thread to be cancelled
        // and for the files to be let go of; then the end is forced.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        std::fflush(nullptr);
        std::_Exit(128 + int(endSignal));
    }).detach();
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(number, &action, nullptr);
}

} // namespace EndRequest
