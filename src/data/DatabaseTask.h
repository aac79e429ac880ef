#pragma once

#include "data/KundoraError.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Runs database steps on one thread of their own, so that the window's thread keeps painting
// and taking input while a server or a lock makes a step wait. Qt's connections belong to the
// thread that made them: a connection made in a step lives on the database thread, and one
// kept between steps is used and closed there only (post() for closing it without waiting).
//
// A step that the user cancels gives up at its next statement, or at once where it waits: a
// PostgreSQL connection is dropped (the server rolls back what it had not committed), a SQLite
// statement is interrupted. run() then throws cancelledError() instead of the step's failure;
// a step that got through before the cancel reached it is done and returns as such.
class DatabaseTask
{
public:
    // How long the window's thread simply waits for a step: most are over by then, and the
    // window takes no events in the middle of what started the step.
    static constexpr int QuietMilliseconds = 50;

    // Runs the step on the database thread while this thread handles its events (after
    // QuietMilliseconds), and returns what it returns or throws what it throws. Called on the
    // database thread, it runs at once.
    template <class Step> static std::invoke_result_t<Step &> run(Step &&step)
    {
        return runStep(step, true);
    }
    // The same without handling events meanwhile: for reads inside a paint, where another
    // paint must not start.
    template <class Step> static std::invoke_result_t<Step &> runBlocking(Step &&step)
    {
        return runStep(step, false);
    }
    // For a read inside a paint that must not hold the window: waits for the step at most
    // QuietMilliseconds without handling events and returns what it returned, or throws what
    // it threw. A step not over by then goes on as one under way (isRunning(), the notice,
    // cancel()) and nothing is returned; `arrived` is then called on this thread once it is
    // over, with the step's result or its error (the cancel in its place), unless `context`
    // is gone by then. The step must not refer to the caller's variables.
    template <class Step>
    static std::optional<std::invoke_result_t<Step &>> runBriefly(Step step, QObject *context,
        std::function<void(std::optional<std::invoke_result_t<Step &>>, std::exception_ptr)>
            arrived)
    {
        using Result = std::invoke_result_t<Step &>;
        struct Outcome
        {
            std::optional<Result> result;
            std::exception_ptr error;
        };
        const auto outcome = std::make_shared<Outcome>();
        const std::optional<bool> cancelled = runLate(
            [step = std::move(step), outcome]() mutable {
                try {
                    outcome->result.emplace(step());
                } catch (...) {
                    outcome->error = std::current_exception();
                }
            },
            context,
            [outcome, arrived = std::move(arrived)](bool lateCancelled) {
                arrived(std::move(outcome->result), settled(outcome->error, lateCancelled));
            });
        if (!cancelled)
            return std::nullopt;
        finish(outcome->error, *cancelled);
        return std::move(outcome->result);
    }
    // Runs the step later on the database thread; nobody waits for it.
    static void post(std::function<void()> step);

    // A step started by run() is under way on the window's thread: a read that a paint asks
    // for waits until it is over.
    static bool isRunning();
    static bool onDatabaseThread();

    // The step under way gives up; it is reported as not done.
    static void cancel();
    static bool cancelRequested();
    // Whether the user cancelled the step that run() last returned from, also one that got
    // through: for work made of several steps, which stops at the next one.
    static bool lastStepCancelled();
    // What run() throws for a cancelled step.
    static KundoraError cancelledError(const QString &details = QString());

    // The user interface hears of every run() from the window's thread: started (true), and
    // over (false). It may call cancel() in between.
    using Observer = std::function<void(bool started)>;
    static void setObserver(Observer observer);

    // Whether this thread runs a step: the database thread always, another one inside an
    // Elsewhere::Running. Its connections stop at a cancel and tell how long they wait for a
    // lock.
    static bool inStep();
    // For the connection of this thread's step: what cancel() calls to end a wait at once.
    // Cleared by the connection before it lets go of what the function uses.
    static void setInterrupt(std::function<void()> interrupt);
    static void clearInterrupt();
    // How long this thread's step has waited for another program's lock, if it does (ms).
    static void reportLockWait(int waitedMilliseconds);
    // The longest such wait of the steps under way, or below zero.
    static int lockWait();

    // What a step shares with those who cancel it (DatabaseTask.cpp).
    struct StepState;

    // A step on a thread of its own, shown as one under way while it is watched: the list's
    // read at start-up, which goes on with a count that the database thread must not wait
    // for. The observer hears that it began and that it is over, cancel() reaches it as well,
    // and lockWait() tells its wait for a lock.
    class Elsewhere
    {
    public:
        Elsewhere();
        ~Elsewhere(); // watched no more
        Elsewhere(const Elsewhere &) = delete;
        Elsewhere &operator=(const Elsewhere &) = delete;

        // On the window's thread. When cancel() reaches the step, `cancelled` is called there
        // afterwards, unless `context` is gone by then.
        void watch(QObject *context, std::function<void()> cancelled);
        void unwatch();
        bool isWatched() const { return m_watched; }
        bool isCancelled() const;
        // How long the step had waited for a lock when it was cancelled, or below zero.
        int lockWaitWhenCancelled() const;

        // On the step's thread while the step runs: its connections obey the cancel and tell
        // their waits, as on the database thread.
        class Running
        {
        public:
            explicit Running(Elsewhere &step);
            ~Running();
            Running(const Running &) = delete;
            Running &operator=(const Running &) = delete;

        private:
            StepState *m_previous;
        };

    private:
        std::shared_ptr<StepState> m_state;
        bool m_watched = false;
    };

    // The program is ending while a step still holds on after its cancel (a server that does
    // not even let the login finish): the handler ends the process without waiting for it.
    // Without one, the end waits for the step.
    static constexpr int EndingMilliseconds = 500;
    static void setAbandonHandler(std::function<void()> handler);

    // At program end: cancels what runs and lets the thread go within the given time; false
    // when a step still holds it (a server that does not even let the login finish).
    static bool shutDown(int milliseconds);

private:
    template <class Step> static std::invoke_result_t<Step &> runStep(Step &step, bool events)
    {
        using Result = std::invoke_result_t<Step &>;
        if (onDatabaseThread())
            return step();
        std::exception_ptr error;
        if constexpr (std::is_void_v<Result>) {
            const bool cancelled = runErased(
                [&] {
                    try {
                        step();
                    } catch (...) {
                        error = std::current_exception();
                    }
                },
                events);
            finish(error, cancelled);
        } else {
            std::optional<Result> result;
            const bool cancelled = runErased(
                [&] {
                    try {
                        result.emplace(step());
                    } catch (...) {
                        error = std::current_exception();
                    }
                },
                events);
            finish(error, cancelled);
            return std::move(*result);
        }
    }
    // True when the step was cancelled.
    static bool runErased(const std::function<void()> &step, bool events);
    // Whether the step was cancelled, when it was over within QuietMilliseconds; otherwise
    // nothing, and `late` is called with that once it is.
    static std::optional<bool> runLate(
        std::function<void()> step, QObject *context, std::function<void(bool cancelled)> late);
    // The step's error, or the cancel in its place.
    static std::exception_ptr settled(const std::exception_ptr &error, bool cancelled);
    // Rethrows the step's error, or the cancel in its place.
    static void finish(const std::exception_ptr &error, bool cancelled);
};
