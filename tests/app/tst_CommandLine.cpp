/*
 * Tests the command line from two sides: parse() and startupLocale() call the classes in this
 * process, while the other tests start the built program and read its exit code and output. A
 * parse row gives the arguments, the action expected and the setting that results when the options
 * are laid over savedSetting(). The process tests first take the display variables out of the
 * environment, so that the desktop they run on has no say in the result. The exit codes told apart
 * are 0 for help and version, 2 for a bad option and 1 for a start without a display.
 */
#include "TestSupport.h"

#include "app/CommandLineOptions.h"
#include "app/StartupLocale.h"

#include <QDate>
#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Action = CommandLineOptions::Action;

// The data table of parse() has a column of this type, and QTest carries columns through Qt's meta
// type system.
Q_DECLARE_METATYPE(CommandLineOptions::Action)

namespace {

// Stands for what was saved before the start. The rows of parse_data() copy it and change only the
// fields their arguments name, so parse() also notices an option that disturbs a field it has no
// business with.
ConnectionSetting savedSetting()
{
    ConnectionSetting setting;
    setting.host = u"db-server"_s;
    setting.port = 6543;
    setting.sqliteFile = u"/daten/Kunden.sqlite"_s;
    return setting;
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
    void optionErrorsOnStderr_data();
    void optionErrorsOnStderr();
    void runWithoutDisplay();
    void startupLocale_data();
    void startupLocale();
};

// In the rows that fail, errorPart is the piece of the message that must appear; in the others it
// stays empty, and parse() then demands an empty error text.
void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<ConnectionSetting>("setting");
    QTest::addColumn<QString>("errorPart");

    const ConnectionSetting saved = savedSetting();
    ConnectionSetting otherServer = saved;
    otherServer.host = u"zentrale"_s;
    ConnectionSetting embedded = saved;
    // An empty host is what stands for the SQLite file in place of a server. The saved file name
    // stays in the setting and comes into use.
    embedded.host.clear();
    ConnectionSetting otherPort = saved;
    otherPort.port = 5433;
    ConnectionSetting otherFile = saved;
    otherFile.sqliteFile = u"/tmp/Prüfung.sqlite"_s;
    ConnectionSetting all = saved;
    all.host = u"zentrale"_s;
    // The lowest port allowed. With the rows for 0 and 65536 it marks the edges of the range 1 to
    // 65535.
    all.port = 1;
    all.sqliteFile = u"x.sqlite"_s;
    ConnectionSetting helpServer = saved;
    // What follows --server is its value, even when it looks like an option.
    helpServer.host = u"--help"_s;

    QTest::newRow("nothing") << QStringList() << Action::Run << saved << QString();
    QTest::newRow("--server") << QStringList({ u"--server"_s, u"zentrale"_s }) << Action::Run
                              << otherServer << QString();
    QTest::newRow("--server=") << QStringList({ u"--server=zentrale"_s }) << Action::Run
                               << otherServer << QString();
    QTest::newRow("empty server: SQLite")
        << QStringList({ u"--server="_s }) << Action::Run << embedded << QString();
    QTest::newRow("--port") << QStringList({ u"--port"_s, u"5433"_s }) << Action::Run << otherPort
                            << QString();
    QTest::newRow("--database-file")
        << QStringList({ u"--database-file"_s, u"/tmp/Prüfung.sqlite"_s }) << Action::Run
        << otherFile << QString();
    QTest::newRow("all three") << QStringList(
        { u"--port=1"_s, u"--database-file=x.sqlite"_s, u"--server"_s, u"zentrale"_s })
                               << Action::Run << all << QString();
    QTest::newRow("port 0") << QStringList({ u"--port"_s, u"0"_s }) << Action::Fail << saved
                            << u"Portnummer „0“"_s;
    QTest::newRow("port too large")
        << QStringList({ u"--port"_s, u"65536"_s }) << Action::Fail << saved << u"1 bis 65535"_s;
    QTest::newRow("port not a number")
        << QStringList({ u"--port=fünf"_s }) << Action::Fail << saved << u"Portnummer „fünf“"_s;
    // The option is the last argument, so there is nothing left to take as its value.
    QTest::newRow("port missing") << QStringList({ u"--port"_s }) << Action::Fail << saved
                                  << u"Die Option --port braucht einen Wert."_s;
    QTest::newRow("empty file name")
        << QStringList({ u"--database-file="_s }) << Action::Fail << saved << u"Dateinamen"_s;
    QTest::newRow("unknown option") << QStringList({ u"--bunt"_s }) << Action::Fail << saved
                                    << u"Unbekannte Option „--bunt“."_s;
    QTest::newRow("unknown short option")
        << QStringList({ u"-x"_s }) << Action::Fail << saved << u"Unbekannte Option „-x“."_s;
    QTest::newRow("stray argument") << QStringList({ u"Kunden.sqlite"_s }) << Action::Fail << saved
                                    << u"Unerwartetes Argument: „Kunden.sqlite“"_s;
    // 60 letters come back as the first 40 and an ellipsis, so a pasted monster cannot swell the
    // message.
    QTest::newRow("long stray argument echoed shortened") << QStringList(
        { QString(60, u'k') }) << Action::Fail << saved << u"„"_s + QString(40, u'k') + u"…“"_s;
    QTest::newRow("long port echoed shortened")
        << QStringList({ u"--port"_s, QString(50, u'9') }) << Action::Fail << saved
        << u"„"_s + QString(40, u'9') + u"…“"_s;
    QTest::newRow("--help") << QStringList({ u"--help"_s }) << Action::ShowHelp << saved
                            << QString();
    QTest::newRow("-h") << QStringList({ u"-h"_s }) << Action::ShowHelp << saved << QString();
    QTest::newRow("-?") << QStringList({ u"-?"_s }) << Action::ShowHelp << saved << QString();
    QTest::newRow("--version") << QStringList({ u"--version"_s }) << Action::ShowVersion << saved
                               << QString();
    QTest::newRow("-v") << QStringList({ u"-v"_s }) << Action::ShowVersion << saved << QString();
    // The bad port stands first and help still wins: the error may not be settled before all
    // arguments have been looked at.
    QTest::newRow("help wins over a bad port")
        << QStringList({ u"--port=x"_s, u"--help"_s }) << Action::ShowHelp << saved << QString();
    QTest::newRow("help after others") << QStringList({ u"--server"_s, u"x"_s, u"--help"_s })
                                       << Action::ShowHelp << saved << QString();
    QTest::newRow("a server named --help")
        << QStringList({ u"--server"_s, u"--help"_s }) << Action::Run << helpServer << QString();
    QTest::newRow("switch with a value") << QStringList({ u"--version=2"_s }) << Action::Fail
                                         << saved << u"Die Option --version erlaubt keinen Wert."_s;
    QTest::newRow("port 99999") << QStringList({ u"--port"_s, u"99999"_s }) << Action::Fail << saved
                                << u"Ungültige Portnummer „99999“: erlaubt sind 1 bis 65535."_s;

    // Qt's own options are Qt's: they are neither errors nor taken for ours.
    QTest::newRow("Qt option and help")
        << QStringList({ u"-platform"_s, u"offscreen"_s, u"--help"_s }) << Action::ShowHelp << saved
        << QString();
    // xcb and Fusion belong to the Qt options before them. Were only the option names skipped,
    // both would be reported as stray arguments.
    QTest::newRow("Qt options with two dashes")
        << QStringList({ u"--platform"_s, u"xcb"_s, u"--style"_s, u"Fusion"_s }) << Action::Run
        << saved << QString();
    // Three shapes of Qt option in one row: -style=Fusion carries its value itself, -reverse has
    // none, and -qwindowgeometry takes the next argument. A wrong guess for the first would
    // swallow --server, and one for the last would leave 800x600 as a stray argument.
    QTest::newRow("Qt options around ours") << QStringList({ u"-style=Fusion"_s, u"--server"_s,
        u"zentrale"_s, u"-reverse"_s, u"-qwindowgeometry"_s, u"800x600"_s })
                                            << Action::Run << otherServer << QString();
    QTest::newRow("the value of a Qt option is no argument")
        << QStringList({ u"-qwindowtitle"_s, u"Kunden"_s }) << Action::Run << saved << QString();
    // Here the value of a Qt option is missing. That is no error of ours, and skipping the value
    // must not run past the end of the list.
    QTest::newRow("Qt option at the end")
        << QStringList({ u"-platform"_s }) << Action::Run << saved << QString();
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(ConnectionSetting, setting);
    QFETCH(QString, errorPart);
    // The list has the program's name in front, as QCoreApplication::arguments() has it; the rows
    // leave it out.
    arguments.prepend(u"kundora"_s);
    const CommandLineOptions options = CommandLineOptions::parse(arguments);
    QCOMPARE(options.action(), action);
    // A row that fails is judged by its message alone; its setting column is not looked at. The
    // rows for help and version go through the other branch and must leave the saved setting as it
    // was.
    if (action == Action::Fail) {
        QVERIFY2(options.errorText().contains(errorPart), qPrintable(options.errorText()));
    } else {
        QCOMPARE(options.errorText(), QString());
        // The options hold only what was given on the command line; applyTo() lays that over the
        // saved values and returns the sum of both.
        const ConnectionSetting applied = options.applyTo(savedSetting());
        QCOMPARE(applied.host, setting.host);
        QCOMPARE(applied.port, setting.port);
        QCOMPARE(applied.sqliteFile, setting.sqliteFile);
    }
}

void tst_CommandLine::helpAndVersionWithoutDisplay_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("expectedParts");
    const QStringList help { u"Aufruf: kundora"_s, u"--server <Rechner>"_s, u"--port <Port>"_s,
        u"--database-file <Datei>"_s, u"Zeigt diese Hilfe an."_s };
    // The line break is part of the text looked for, so nothing may follow the version number on
    // its line.
    const QStringList version { u"Kundora "_s + QStringLiteral(KUNDORA_VERSION) + u"\n"_s };
    QTest::newRow("--help") << u"--help"_s << help;
    QTest::newRow("-h") << u"-h"_s << help;
    QTest::newRow("--version") << u"--version"_s << version;
    QTest::newRow("-v") << u"-v"_s << version;
}

// Starts the real program, since only that shows whether help and version are answered before Qt
// asks for a display.
void tst_CommandLine::helpAndVersionWithoutDisplay()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, expectedParts);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY and WAYLAND_DISPLAY lead Qt to a screen and QT_QPA_PLATFORM names the platform
    // plugin. Left in place, any of them could let a program pass that needs a display after all.
    for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KUNDORA_EXECUTABLE), { argument });
    // Also false when the program could not be started; errorString() tells the two apart.
    QVERIFY2(process.waitForFinished(30'000), qPrintable(process.errorString()));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    for (const QString &part : expectedParts)
        QVERIFY2(out.contains(part), qPrintable(out));
    // A warning from Qt about a missing display would show up here.
    QCOMPARE(err, QString());
}

namespace {

// The environment of this test run less the variables that lead Qt to a screen or a platform;
// optionErrorsOnStderr() puts back the one its case needs.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
        environment.remove(name);
    return environment;
}

// An X display that refuses every connection for as long as this lives, whatever X servers run
// on the machine (a virtual one taken for screenshots, say): the display's TCP port on the
// loopback, held without listening.
class RefusingDisplay
{
public:
    // Empty when no port could be held.
    QString name() const
    {
        constexpr int FirstDisplayPort = 6000;
        return m_port.port() > FirstDisplayPort
            ? u"127.0.0.1:%1"_s.arg(m_port.port() - FirstDisplayPort)
            : QString();
    }

private:
    // Held as a member, so the port stays taken exactly as long as the display object lives.
    // name() works from the port really held, not from the 0 given here.
    TestSupport::LoopbackPort m_port { 0 };
};

// The exit code stays at -1 when the program crashed or did not finish. No test expects that
// value, so both cases fail the comparison.
struct Finished
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end and gathers what it left. It makes no QTest checks of its own, so a
// timeout comes back as text in err and the caller's comparison reports it.
Finished runKundora(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KUNDORA_EXECUTABLE), arguments);
    Finished finished;
    // A program blocked by a message box nobody can close ends up here after 30 seconds.
    if (!process.waitForFinished(30'000)) {
        process.kill();
        // Waits for the killed process to be gone, as a QProcess should not be destroyed while its
        // program runs.
        process.waitForFinished();
        finished.err = u"did not finish: "_s + process.errorString();
        return finished;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        finished.exitCode = process.exitCode();
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err += QString::fromUtf8(process.readAllStandardError());
    return finished;
}

} // namespace

// Two mistakes in three environments make six rows; the seventh gives the platform on the command
// line instead of in the environment.
void tst_CommandLine::optionErrorsOnStderr_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environmentCase");
    QTest::addColumn<QString>("message");

    const QString bogus = u"Unbekannte Option „--bogus“."_s;
    const QString port = u"Ungültige Portnummer „99999“: erlaubt sind 1 bis 65535."_s;
    for (const QString &environment :
        { u"no display"_s, u"unreachable display"_s, u"offscreen"_s }) {
        QTest::addRow("--bogus, %s", qPrintable(environment))
            << QStringList { u"--bogus"_s } << environment << bogus;
        QTest::addRow("--port 99999, %s", qPrintable(environment))
            << QStringList { u"--port"_s, u"99999"_s } << environment << port;
    }
    // The Qt option and its value have to be passed over for --bogus to be the argument reported,
    // not offscreen.
    QTest::newRow("Qt option before the mistake")
        << QStringList { u"-platform"_s, u"offscreen"_s, u"--bogus"_s } << u"no display"_s << bogus;
}

// Reported before anything needs a display, with the exit code of a usage error; where the
// platform shows nobody a box, none blocks the exit.
void tst_CommandLine::optionErrorsOnStderr()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environmentCase);
    QFETCH(QString, message);

    QProcessEnvironment environment = withoutDisplay();
    // Made for every row and outside the branch, so that the port is still held while the program
    // runs.
    const RefusingDisplay unreachable;
    if (environmentCase == u"unreachable display") {
        // Without a held port the row would quietly turn into the case with no display, so it
        // fails instead.
        QVERIFY(!unreachable.name().isEmpty());
        environment.insert(u"DISPLAY"_s, unreachable.name());
    } else if (environmentCase == u"offscreen") {
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    }

    const Finished finished = runKundora(arguments, environment);
    QCOMPARE(finished.exitCode, 2);
    // The whole of stderr is compared, not a part: a line added by Qt about the display would fail
    // the row.
    QCOMPARE(finished.err, message + u"\n„kundora --help“ zeigt die Optionen.\n"_s);
    QCOMPARE(finished.out, QString());
}

// Nothing is wrong with the arguments here, so the start gets as far as needing a display and ends
// with 1, not with the 2 of a bad option.
void tst_CommandLine::runWithoutDisplay()
{
    const Finished finished = runKundora({}, withoutDisplay());
    QCOMPARE(finished.exitCode, 1);
    QVERIFY2(finished.err.contains(u"Kundora braucht eine grafische Oberfläche"_s),
        qPrintable(finished.err));
    // The command that works, for the program as it was started, and none of Qt's advice to
    // reinstall, which does not help here.
    QVERIFY2(finished.err.contains(u"xvfb-run "_s + QStringLiteral(KUNDORA_EXECUTABLE)),
        qPrintable(finished.err));
    QVERIFY2(finished.err.contains(u"xvfb-run make run"_s), qPrintable(finished.err));
    // Without its first letters the word is found in "Reinstalling" as well as in "reinstall".
    QVERIFY2(!finished.err.contains(u"einstall"_s), qPrintable(finished.err));
}

// The first three rows are locales that say nothing about the user and give way to German. The
// others are a real choice and must come through unchanged, name and formats alike.
void tst_CommandLine::startupLocale_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("number");

    // 22 December 2026, 1234.56
    QTest::newRow("C: German") << QLocale::c() << u"de_DE"_s << u"22.12.26"_s << u"1.234,56"_s;
    QTest::newRow("POSIX: German")
        << QLocale(u"POSIX"_s) << u"de_DE"_s << u"22.12.26"_s << u"1.234,56"_s;
    QTest::newRow("C.UTF-8: German")
        << QLocale(u"C.UTF-8"_s) << u"de_DE"_s << u"22.12.26"_s << u"1.234,56"_s;
    QTest::newRow("German stays") << QLocale(QLocale::German, QLocale::Germany) << u"de_DE"_s
                                  << u"22.12.26"_s << u"1.234,56"_s;
    // Same language as the default but another country: the no-break space between the thousands
    // shows that de_AT was not flattened to de_DE.
    QTest::newRow("Austrian stays") << QLocale(QLocale::German, QLocale::Austria) << u"de_AT"_s
                                    << u"22.12.26"_s << u"1\u00a0234,56"_s;
    QTest::newRow("English stays") << QLocale(QLocale::English, QLocale::UnitedStates) << u"en_US"_s
                                   << u"12/22/26"_s << u"1,234.56"_s;
    QTest::newRow("Swiss stays") << QLocale(QLocale::German, QLocale::Switzerland) << u"de_CH"_s
                                 << u"22.12.26"_s << u"1’234.56"_s;
}

void tst_CommandLine::startupLocale()
{
    QFETCH(QLocale, system);
    QFETCH(QString, chosen);
    QFETCH(QString, date);
    QFETCH(QString, number);
    const QLocale locale = StartupLocale::choose(system);
    QCOMPARE(locale.name(), chosen);
    // The name alone would not show an altered locale, so a date and a number are formatted as
    // well. 1234.56 is long enough to need both separators.
    QCOMPARE(locale.toString(QDate(2026, 12, 22), QLocale::ShortFormat), date);
    QCOMPARE(locale.toString(1234.56, 'f', 2), number);
}

// A QCoreApplication is enough, as no widget is made in this process; the test itself therefore
// runs without a display too.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
