/*
 * Runs the program as a child process and drives it with one-line commands on its standard input,
 * each answered by one line on its standard output. The constructor only prepares the environment;
 * start() launches the process and returns once a first window is reported. Commands go through
 * send(), which takes its reply from readLine(), and the waiting methods repeat a command every 20
 * ms until the answer fits, the time is up or the program has ended. When start(), send() or
 * quit() fails, m_failure says why.
 */
#include "ProgramUnderTest.h"

#include <QDir>
#include <QThread>

#include <csignal>

// Without a home the object uses its own directory; a home passed in lets several runs share their
// files. The initialiser reads m_ownHome, so that member must be declared before m_home.
ProgramUnderTest::ProgramUnderTest(const QStringList &arguments, const QString &home)
    : m_home(home.isEmpty() ? m_ownHome.path() : home)
    , m_arguments(arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KUNDORA_TEST_DRIVER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), m_home);
    // The XDG variables are set as well because inherited ones would take precedence over HOME and
    // lead to the user's own files.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home + QStringLiteral("/cache"));
    // LC_ALL overrides the other locale variables, so the program starts with the same locale on
    // every machine.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(executable());
    m_process.setArguments(arguments);
}

ProgramUnderTest::~ProgramUnderTest()
{
    // A test that fails midway returns without quit(), so a program still running is ended here.
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString ProgramUnderTest::executable()
{
    return QStringLiteral(KUNDORA_EXECUTABLE);
}

// The timeout bounds each wait separately, not the whole call: launching, the polling loop and a
// last command begun within it may each use it up.
bool ProgramUnderTest::start(int timeoutMs)
{
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_failure = QStringLiteral("did not start: ") + m_process.errorString();
        return false;
    }
    // The main window, or a message box shown while it is built.
    QElapsedTimer timer;
    timer.start();
    bool up = false;
    while (!up && timer.elapsed() < timeoutMs && running()) {
        const auto windows = send("windows", {}, timeoutMs);
        // Names are compared as whole words, so a window whose name merely contains frmMain does
        // not count.
        up = windows
            && (windows->split(u' ').contains(QStringLiteral("frmMain"))
                || windows->split(u' ').contains(QStringLiteral("MessageBox")));
        if (!up)
            QThread::msleep(20);
    }
    if (!up) {
        m_failure
            = QStringLiteral("no main window; stderr: ") + QString::fromLocal8Bit(standardError());
        return false;
    }
    return true;
}

std::optional<QByteArray> ProgramUnderTest::readLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // One read may bring several lines or half of one; what follows the line break stays in
        // m_buffer for the next call. The buffer is searched before the process state is tested,
        // so a reply written just before the program ended is still delivered.
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            return line;
        }
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || m_process.state() == QProcess::NotRunning)
            return std::nullopt;
        m_process.waitForReadyRead(int(std::min<qint64>(left, 200)));
        m_buffer += m_process.readAllStandardOutput();
    }
}

std::optional<QString> ProgramUnderTest::send(
    const QByteArray &command, const QStringList &arguments, int timeoutMs)
{
    if (!running()) {
        m_failure = QStringLiteral("not running (exit code %1): ").arg(m_process.exitCode())
            + QString::fromLocal8Bit(standardError().right(4000));
        return std::nullopt;
    }
    // Percent-encoding keeps blanks and line breaks inside an argument from splitting the command:
    // "A B" is sent as A%20B.
    QByteArray line = command;
    for (const QString &argument : arguments)
        line += ' ' + argument.toUtf8().toPercentEncoding();
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(timeoutMs);
    const std::optional<QByteArray> reply = readLine(timeoutMs);
    if (!reply) {
        m_failure = QStringLiteral("no answer to ") + QString::fromUtf8(command);
        if (!running())
            m_failure += QStringLiteral(" (ended, exit code %1): ").arg(m_process.exitCode())
                + QString::fromLocal8Bit(standardError().right(4000));
        return std::nullopt;
    }
    const QList<QByteArray> words = reply->split(' ');
    // Any reply not starting with the word ok counts as a failure and is kept whole as its reason.
    if (words.value(0) != "ok") {
        m_failure = QString::fromUtf8(*reply);
        return std::nullopt;
    }
    // "ok a%20b c" becomes "a b c". A bare "ok" gives an empty string, which is a success and
    // differs from nullopt.
    QStringList decoded;
    for (qsizetype i = 1; i < words.size(); ++i)
        decoded << QString::fromUtf8(QByteArray::fromPercentEncoding(words.at(i)));
    return decoded.join(u' ');
}

bool ProgramUnderTest::waitForWindow(const QString &name, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const auto windows = send("windows", {}, timeoutMs);
        if (windows && windows->split(u' ').contains(name))
            return true;
        if (!running())
            return false;
        QThread::msleep(20);
    }
    return false;
}

// Only an answer that lacks the name counts. Silence does not, and neither does the end of the
// program, although its windows are gone by then.
bool ProgramUnderTest::waitForWindowGone(const QString &name, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const auto windows = send("windows", {}, timeoutMs);
        if (windows && !windows->split(u' ').contains(name))
            return true;
        if (!running())
            return false;
        QThread::msleep(20);
    }
    return false;
}

std::optional<QString> ProgramUnderTest::waitForBox(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        auto text = send("box", {}, timeoutMs);
        // An empty answer is treated as no box yet, so polling goes on.
        if (text && !text->isEmpty())
            return text;
        if (!running())
            return std::nullopt;
        QThread::msleep(20);
    }
    return std::nullopt;
}

// Compares only the beginning, so text that varies further on does not matter; an empty prefix
// accepts any answer.
bool ProgramUnderTest::waitForText(const QString &name, const QString &prefix, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const auto text = send("get", { name }, timeoutMs);
        if (text && text->startsWith(prefix))
            return true;
        if (!running())
            return false;
        QThread::msleep(20);
    }
    return false;
}

bool ProgramUnderTest::pick(const QString &view, int column, const QString &text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The command itself is repeated until the program accepts it, so the entry may appear
        // later than the call.
        if (ok("pick", { view, QString::number(column), text }, timeoutMs))
            return true;
        if (!running())
            return false;
        QThread::msleep(20);
    }
    return false;
}

// SIGKILL leaves the program no chance to finish or tidy up. Waiting afterwards means that the
// process has normally ended when the caller looks at its files.
void ProgramUnderTest::kill()
{
    if (running()) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
}

bool ProgramUnderTest::quit(int timeoutMs)
{
    if (!ok("quit"))
        return false;
    // Closing the channel gives the program the end of its input. Success then takes a normal exit
    // with code 0 within the timeout.
    m_process.closeWriteChannel();
    const bool ended = m_process.waitForFinished(timeoutMs);
    if (ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0)
        return true;
    // What the program said on the way out, a sanitizer's report say.
    m_failure = (ended ? QStringLiteral("exit code %1: ").arg(m_process.exitCode())
                       : QStringLiteral("did not end: "))
        + QString::fromLocal8Bit(standardError().right(4000));
    return false;
}

// QProcess reports an end by signal as a crash, so this is also true after kill(). A process that
// was never started is not counted.
bool ProgramUnderTest::crashed() const
{
    return m_process.state() == QProcess::NotRunning
        && m_process.exitStatus() == QProcess::CrashExit;
}

// Passes on just the file path, or just host and port; other values of the setting do not reach
// the program this way.
QStringList ProgramUnderTest::argumentsFor(const ConnectionSetting &setting)
{
    if (setting.isEmbedded())
        return { QStringLiteral("--database-file"), setting.sqlitePath() };
    return { QStringLiteral("--server"), setting.host, QStringLiteral("--port"),
        QString::number(setting.port) };
}
