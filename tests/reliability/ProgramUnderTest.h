#pragma once

#include "data/ConnectionSetting.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// The real program as a child process on the offscreen platform, driven through its test seam
// (src/app/TestDriver.h): commands on its stdin, one answer line each on its stdout. Each
// program gets a home of its own, so its settings and data folder touch nothing else.
class ProgramUnderTest
{
public:
    explicit ProgramUnderTest(const QStringList &arguments, const QString &home = QString());
    ~ProgramUnderTest();
    ProgramUnderTest(const ProgramUnderTest &) = delete;
    ProgramUnderTest &operator=(const ProgramUnderTest &) = delete;

    // Starts it and waits until the main window, or a message box before it, is shown; false
    // with the reason in failure().
    bool start(int timeoutMs = 30000);
    // The answer after "ok" (percent-decoded words joined by blanks), or nothing on an "error"
    // answer or when none came in time.
    std::optional<QString> send(
        const QByteArray &command, const QStringList &arguments = {}, int timeoutMs = 30000);
    // Polls until the window of that name is visible.
    bool waitForWindow(const QString &name, int timeoutMs = 30000);
    bool waitForWindowGone(const QString &name, int timeoutMs = 30000);
    // Polls until a message box is shown; its text.
    std::optional<QString> waitForBox(int timeoutMs = 30000);
    // Polls until the text of the named widget starts with the prefix.
    bool waitForText(const QString &name, const QString &prefix, int timeoutMs = 30000);

    // Selects the first row of the view whose cell in the column shows the text, waiting
    // for the list to hold it (a list may still be loading).
    bool pick(const QString &view, int column, const QString &text, int timeoutMs = 30000);

    bool ok(const QByteArray &command, const QStringList &arguments = {}, int timeoutMs = 30000)
    {
        return send(command, arguments, timeoutMs).has_value();
    }

    void kill();
    // Waits for the program to end by itself; true once it has.
    bool ended(int timeoutMs) { return !running() || m_process.waitForFinished(timeoutMs); }
    // Asks it to close its windows and waits for the exit; true when it ended by itself
    // with exit code 0.
    bool quit(int timeoutMs = 15000);
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    bool crashed() const;
    int exitCode() const { return m_process.exitCode(); }
    qint64 pid() const { return m_process.processId(); }
    QString failure() const { return m_failure; }
    QByteArray standardError() { return m_stderr += m_process.readAllStandardError(); }
    const QString &home() const { return m_home; }

    static QString executable();
    // The options that start it on the database of the setting: a file or a server.
    static QStringList argumentsFor(const ConnectionSetting &setting);

private:
    std::optional<QByteArray> readLine(int timeoutMs);

    QTemporaryDir m_ownHome;
    QString m_home;
    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_buffer;
    QByteArray m_stderr;
    QString m_failure;
};
