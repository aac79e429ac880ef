/*
 * Runs steps on one lazily started database thread and lets the calling thread wait for them,
 * either blocking or inside a nested event loop. A caller queues a step on an object living in
 * that thread, and a Pending carries the outcome back under its mutex. A process-wide Shared holds
 * the state of the current step, the list of watched steps on other threads and the count reported
 * to the observer. Each such thread finds its own step through a thread-local pointer, which is
 * how cancelling, interrupts and lock waits reach code deep inside a step.
 */
#include "data/DatabaseTask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

struct DatabaseTask::StepState
{
    // Guards interrupt only; the atomics below are read and written without it.
    std::mutex mutex;
    std::function<void()> interrupt;
    std::atomic<bool> cancelled { false };
    std::atomic<int> lockWait { -1 };
    std::atomic<int> lockWaitWhenCancelled { -1 };

    // The order matters: the lock wait is saved before the flag is set, so whoever sees cancelled
    // also sees the matching wait, and the flag is set before the interrupt, so a statement that
    // is woken up finds the cancel already requested.
    void cancel()
    {
        lockWaitWhenCancelled = lockWait.load();
        cancelled = true;
        // Held during the call as well, so clearInterrupt() on the step's thread returns only when
        // a running interrupt is over. The interrupt itself must therefore not set or clear the
        // interrupt of this step.
        const std::lock_guard lock(mutex);
        if (interrupt)
            interrupt();
    }
};

namespace {

using StepState = DatabaseTask::StepState;

// A step of another thread that the window's thread shows as under way.
struct Watched
{
    std::shared_ptr<StepState> step;
    QPointer<QObject> context;
    std::function<void()> cancelled;
};

// What the window's thread and the database thread share about the step under way.
struct Shared
{
    StepState step;
    // While this is false, step holds leftovers of the previous step, so cancel() and lockWait()
    // pass it over.
    std::atomic<bool> stepUnderWay { false };
    // Window's thread only.
    int running = 0;
    bool lastCancelled = false;
    DatabaseTask::Observer observer;
    std::function<void()> abandon;
    QList<Watched> watched;
    QThread *thread = nullptr;
    QObject *context = nullptr;
};

// The step whose connections this thread's statements belong to, if any.
thread_local StepState *stepOfThread = nullptr;

Shared &shared()
{
    static Shared current;
    return current;
}

// One step handed over and waited for.
struct Pending
{
    // Guards done, cancelled and waitedFor; loop stays outside it because one thread alone uses
    // it.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool cancelled = false;
    bool waitedFor = true; // false once the caller went on without it
    QEventLoop *loop = nullptr; // window's thread only
};

void stopThread()
{
    DatabaseTask::shutDown(1000);
}

// Starts the thread on the first call. The check for an existing thread is not locked, so first
// calls must not come from two threads at once.
QObject *databaseContext()
{
    Shared &state = shared();
    if (!state.thread) {
        // Never deleted: at program end it may still wait for a server that does not answer.
        state.thread = new QThread;
        state.thread->setObjectName(QStringLiteral("Kundora-Datenbank"));
        state.context = new QObject;
        state.context->moveToThread(state.thread);
        // The signal is emitted by the new thread, and the direct connection runs the lambda right
        // there, so it is that thread's own stepOfThread that is set, before its event loop takes
        // the first step.
        QObject::connect(
            state.thread, &QThread::started, state.context, [] { stepOfThread = &shared().step; },
            Qt::DirectConnection);
        state.thread->start();
        qAddPostRoutine(&stopThread);
    }
    return state.context;
}

// The predicate covers a step that finished before the wait began, whose notification would
// otherwise be missed.
void waitFor(Pending &pending)
{
    std::unique_lock lock(pending.mutex);
    pending.finished.wait(lock, [&pending] { return pending.done; });
}

bool waitFor(Pending &pending, int milliseconds)
{
    std::unique_lock lock(pending.mutex);
    return pending.finished.wait_for(
        lock, std::chrono::milliseconds(milliseconds), [&pending] { return pending.done; });
}

bool isDone(Pending &pending)
{
    const std::lock_guard lock(pending.mutex);
    return pending.done;
}

// On the database thread: runs a handed-over step and tells its caller it is over. Returns
// whether the caller still waits for it.
bool runHandedOver(const std::function<void()> &step, Pending &pending)
{
    Shared &state = shared();
    // One StepState serves every step in turn, so the marks of the last one are wiped before
    // stepUnderWay lets cancel() reach this one.
    state.step.cancelled = false;
    state.step.lockWait = -1;
    state.stepUnderWay = true;
    step();
    state.stepUnderWay = false;
    DatabaseTask::clearInterrupt();
    bool waitedFor = false;
    {
        // Setting done and reading waitedFor under one lock settles with runLate() who delivers
        // the outcome: either the caller sees done in time, or this side sees that it has gone on.
        const std::lock_guard lock(pending.mutex);
        pending.done = true;
        pending.cancelled = state.step.cancelled;
        waitedFor = pending.waitedFor;
    }
    pending.finished.notify_all();
    return waitedFor;
}

} // namespace

// Goes around runHandedOver(), so a posted step does not count as under way. Being queued, it runs
// after the steps handed over before it.
void DatabaseTask::post(std::function<void()> step)
{
    QMetaObject::invokeMethod(databaseContext(), std::move(step), Qt::QueuedConnection);
}

bool DatabaseTask::isRunning()
{
    return shared().running > 0;
}

bool DatabaseTask::onDatabaseThread()
{
    const QThread *thread = shared().thread;
    return thread && QThread::currentThread() == thread;
}

void DatabaseTask::cancel()
{
    Shared &state = shared();
    for (const Watched &watched : std::as_const(state.watched)) {
        // Keeps a second cancel from queuing the callback again.
        if (watched.step->cancelled)
            continue;
        watched.step->cancel();
        // Queued, so the callback runs after this loop; it may call unwatch(), which changes the
        // list being walked here.
        if (watched.context)
            QMetaObject::invokeMethod(watched.context, watched.cancelled, Qt::QueuedConnection);
    }
    if (state.stepUnderWay)
        state.step.cancel();
}

bool DatabaseTask::lastStepCancelled()
{
    return shared().lastCancelled;
}

bool DatabaseTask::cancelRequested()
{
    return stepOfThread && stepOfThread->cancelled;
}

bool DatabaseTask::inStep()
{
    return stepOfThread != nullptr;
}

KundoraError DatabaseTask::cancelledError(const QString &details)
{
    return KundoraError::dataAccess(
        QStringLiteral("Der Vorgang wurde abgebrochen, bevor die Datenbank ihn beendet hat; es "
                       "wurde nichts geändert. Bitte versuchen Sie es erneut, sobald die "
                       "Datenbank wieder antwortet."),
        details);
}

void DatabaseTask::setObserver(Observer observer)
{
    shared().observer = std::move(observer);
}

void DatabaseTask::setAbandonHandler(std::function<void()> handler)
{
    shared().abandon = std::move(handler);
}

void DatabaseTask::setInterrupt(std::function<void()> interrupt)
{
    if (!stepOfThread)
        return;
    const std::lock_guard lock(stepOfThread->mutex);
    stepOfThread->interrupt = std::move(interrupt);
}

void DatabaseTask::clearInterrupt()
{
    setInterrupt({});
}

void DatabaseTask::reportLockWait(int waitedMilliseconds)
{
    if (stepOfThread)
        stepOfThread->lockWait = waitedMilliseconds;
}

// Waits of -1, 300 and 1200 give 1200; with nobody waiting the result stays -1.
int DatabaseTask::lockWait()
{
    const Shared &state = shared();
    int longest = state.stepUnderWay ? state.step.lockWait.load() : -1;
    for (const Watched &watched : state.watched)
        longest = std::max(longest, watched.step->lockWait.load());
    return longest;
}

DatabaseTask::Elsewhere::Elsewhere()
    : m_state(std::make_shared<StepState>())
{ }

DatabaseTask::Elsewhere::~Elsewhere()
{
    unwatch();
}

void DatabaseTask::Elsewhere::watch(QObject *context, std::function<void()> cancelled)
{
    if (m_watched)
        return;
    m_watched = true;
    Shared &state = shared();
    state.watched.append({ m_state, context, std::move(cancelled) });
    ++state.running;
    if (state.observer)
        state.observer(true);
}

void DatabaseTask::Elsewhere::unwatch()
{
    if (!m_watched)
        return;
    m_watched = false;
    Shared &state = shared();
    // The shared state identifies the entry, since each Elsewhere creates its own.
    state.watched.removeIf([this](const Watched &watched) { return watched.step == m_state; });
    --state.running;
    if (state.observer)
        state.observer(false);
}

bool DatabaseTask::Elsewhere::isCancelled() const
{
    return m_state->cancelled;
}

int DatabaseTask::Elsewhere::lockWaitWhenCancelled() const
{
    return m_state->cancelled ? m_state->lockWaitWhenCancelled.load() : -1;
}

// Keeps the thread's former step for the destructor, so these objects can be nested. Only a raw
// pointer is stored: the Elsewhere must outlive this object.
DatabaseTask::Elsewhere::Running::Running(Elsewhere &step)
    : m_previous(std::exchange(stepOfThread, step.m_state.get()))
{ }

DatabaseTask::Elsewhere::Running::~Running()
{
    // Must come before the pointer is restored, because it clears the interrupt of whichever step
    // stepOfThread names.
    clearInterrupt();
    stepOfThread = m_previous;
}

bool DatabaseTask::shutDown(int milliseconds)
{
    Shared &state = shared();
    if (!state.thread)
        return true;
    // The cancel comes first because quit() takes effect only once the running step returns to the
    // thread's event loop.
    cancel();
    state.thread->quit();
    return state.thread->wait(QDeadlineTimer(milliseconds));
}

bool DatabaseTask::runErased(const std::function<void()> &step, bool events)
{
    Shared &state = shared();
    // Shared, because the queued call to quit the loop can arrive after this function has
    // returned, when a step was over within the quiet time; it then finds loop null and does
    // nothing.
    const auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    QObject *context = databaseContext();
    // The step is captured by reference, which holds only because every path below waits for done
    // before returning.
    QMetaObject::invokeMethod(
        context,
        [&step, pending, events] {
            runHandedOver(step, *pending);
            if (events) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [pending] {
                        if (pending->loop)
                            pending->loop->quit();
                    },
                    Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
    if (!events || !QCoreApplication::instance()) {
        waitFor(*pending);
    } else if (!waitFor(*pending, DatabaseTask::QuietMilliseconds)) {
        // The step's call to quit comes through this thread's events, so it finds the loop.
        pending->loop = &loop;
        ++state.running;
        if (state.observer)
            state.observer(true);
        loop.exec();
        // Every loop was told to end (the program quits): the step still uses the caller's
        // variables, so it is ended instead of left behind. Cancelled, it is rolled back, and
        // nobody is left to tell that it was not done: a message box would keep the program.
        if (!isDone(*pending)) {
            // A step cancelled before (a window's close) has had its time to give up already.
            const bool cancelledBefore = state.step.cancelled;
            cancel();
            if (!cancelledBefore)
                waitFor(*pending, EndingMilliseconds);
            // The handler may end the process. If it returns, or none is set, the wait below has
            // no limit.
            if (state.abandon)
                state.abandon();
            waitFor(*pending);
        }
        pending->loop = nullptr;
        --state.running;
        if (state.observer)
            state.observer(false);
    }
    state.lastCancelled = pending->cancelled;
    return pending->cancelled;
}

std::optional<bool> DatabaseTask::runLate(
    std::function<void()> step, QObject *context, std::function<void(bool cancelled)> late)
{
    Shared &state = shared();
    const auto pending = std::make_shared<Pending>();
    const QPointer<QObject> receiver(context);
    // Unlike in runErased(), the step is moved into the queued call, as it may outlive the caller.
    QMetaObject::invokeMethod(
        databaseContext(),
        [step = std::move(step), pending, late = std::move(late), receiver, &state]() mutable {
            if (runHandedOver(step, *pending))
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [pending, late = std::move(late), receiver, &state] {
                    // The count and the observer are settled even when the receiver is gone; only
                    // the delivery is dropped.
                    --state.running;
                    if (state.observer)
                        state.observer(false);
                    if (receiver)
                        late(pending->cancelled);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // The lock is held from the timed-out wait until waitedFor is cleared, so the step cannot
    // finish unnoticed in between.
    std::unique_lock lock(pending->mutex);
    if (pending->finished.wait_for(lock, std::chrono::milliseconds(QuietMilliseconds),
            [&pending] { return pending->done; }))
        return pending->cancelled;
    pending->waitedFor = false;
    lock.unlock();
    // Still ahead of the decrement, which is queued to the application's thread and runs only when
    // that thread handles events again.
    ++state.running;
    if (state.observer)
        state.observer(true);
    return std::nullopt;
}

// Turns what finish() would throw into a value, for a callback that has no caller to throw to.
std::exception_ptr DatabaseTask::settled(const std::exception_ptr &error, bool cancelled)
{
    try {
        finish(error, cancelled);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A step that got through in spite of the cancel is done, and said so.
void DatabaseTask::finish(const std::exception_ptr &error, bool cancelled)
{
    if (!error)
        return;
    // The step's failure survives as the details: message A with details B becomes A, a line
    // break, then B. An exception of another type leaves them empty.
    if (cancelled) {
        QString details;
        try {
            std::rethrow_exception(error);
        } catch (const KundoraError &failure) {
            details = failure.message();
            if (!failure.details().isEmpty())
                details += QLatin1Char('\n') + failure.details();
        } catch (...) { }
        throw cancelledError(details);
    }
    std::rethrow_exception(error);
}
