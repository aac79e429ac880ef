#include "app/CommandLineOptions.h"
#include "app/EndRequest.h"
#include "app/KundoraApplication.h"
#include "app/StartupLocale.h"
#include "app/TestDriver.h"
#include "app/frmMain.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"
#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/DatabaseTask.h"
#include "ui/MessageBox.h"
#include "ui/SortKeyNotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kundora"));
    QCoreApplication::setApplicationName(QStringLiteral("Kundora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KUNDORA_VERSION));
}

// The interface is German whatever the system's language, Qt's own buttons and messages too.
void installGermanQtTexts(QTranslator &translator)
{
    if (translator.load(
            QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

// Qt ends the process with an abort when it reaches no window system. While the application
// object is made, that end is turned into an exit code, with a word on what is missing. Qt's own
// advice at that point (that reinstalling may help, that a plugin was found but not loaded)
// misleads when there is only no display, so the hint names the command that works instead.
struct StartUp
{
    static inline QtMessageHandler previous = nullptr;
    static inline bool quiet = false;
    static inline int exitCode = 1;
    static inline QString program;

    static QString hint()
    {
        QString text = QStringLiteral("Kundora braucht eine grafische Oberfläche (X11 oder "
                                      "Wayland). Ohne Bildschirm: xvfb-run %1")
                           .arg(program);
        // Started from a build tree: make run does the same from the source folder.
        if (QFileInfo::exists(
                QFileInfo(program).absoluteDir().filePath(QStringLiteral("CMakeCache.txt"))))
            text += QStringLiteral(" (oder im Quellordner: xvfb-run make run)");
        return text + u'\n';
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        const bool pluginAdvice = qstrcmp(context.category, "qt.qpa.plugin") == 0
            || message.contains(QStringLiteral("no Qt platform plugin could be initialized"));
        if (type != QtFatalMsg) {
            if (!quiet && !pluginAdvice)
                previous(type, context, message);
            return;
        }
        if (!quiet) {
            if (!pluginAdvice)
                print(stderr, qFormatLogMessage(type, context, message) + u'\n');
            print(stderr, hint());
        }
        std::_Exit(exitCode);
    }
};

std::unique_ptr<KundoraApplication> makeApplication(
    int &argc, char **argv, bool quiet, int exitCode)
{
    StartUp::quiet = quiet;
    StartUp::exitCode = exitCode;
    StartUp::program = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QStringLiteral("kundora");
    StartUp::previous = qInstallMessageHandler(StartUp::handle);
    auto application = std::make_unique<KundoraApplication>(argc, argv);
    qInstallMessageHandler(StartUp::previous);
    return application;
}

// Told on stderr in any case. The box is for a user who started the program from a desktop;
// without a display, or on one that nobody sees, stderr is all there is.
int reportOptionError(int &argc, char **argv, const QString &error)
{
    constexpr int UsageError = 2;
    print(stderr, error + QStringLiteral("\n„kundora --help“ zeigt die Optionen.\n"));
    const auto application = makeApplication(argc, argv, true, UsageError);
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen" || platform == u"minimal")
        return UsageError;
    nameApplication();
    QTranslator translator;
    installGermanQtTexts(translator);
    MessageBox::error(nullptr, error);
    return UsageError;
}

} // namespace

int main(int argc, char *argv[])
{
    const CommandLineOptions options = CommandLineOptions::parse(argumentList(argc, argv));
    switch (options.action()) {
    case CommandLineOptions::Action::ShowHelp:
        print(stdout, CommandLineOptions::helpText());
        return 0;
    case CommandLineOptions::Action::ShowVersion:
        print(stdout, CommandLineOptions::versionText());
        return 0;
    case CommandLineOptions::Action::Fail:
        return reportOptionError(argc, argv, options.errorText());
    case CommandLineOptions::Action::Run:
        break;
    }

    const auto application = makeApplication(argc, argv, false, 1);
    nameApplication();
    QTranslator translator;
    installGermanQtTexts(translator);
    QLocale::setDefault(StartupLocale::choose(QLocale::system()));
    // Before the first box, so that a test can answer every one.
    TestDriver::startIfRequested();
    EndRequest::install();

    const QSettings settings;
    QString settingsProblem;
    const ConnectionSetting setting
        = options.applyTo(ConnectionSetting::fromSettings(settings, &settingsProblem));
    // A bad port in the file counts like a bad --port, unless --port replaces it.
    if (!settingsProblem.isEmpty() && setting.port == 0) {
        print(stderr, settingsProblem + QLatin1Char('\n'));
        MessageBox::error(nullptr, settingsProblem);
        return 1;
    }

    // The database works while the window is built; what its start-up step tells of a long
    // filling is shown from the start.
    SortKeyNotice::install();
    // Asked to end, the program does not wait for a server that does not answer: what it
    // keeps of SQLite files is let go of, and the rest ends with the process.
    const auto endNow = [](int code) {
        Connection::releaseDatabases();
        std::fflush(nullptr);
        std::_Exit(code);
    };
    DatabaseTask::setAbandonHandler([endNow] { endNow(0); });
    int status = 0;
    {
        frmMain window(
            setting, std::make_unique<CustomerListFirstLoad>(setting, CustomerListModel::PageSize));
        window.show();
        status = application->exec();
        // What still logs in at a server gives up, so that the window's readers end at once.
        Connection::endLogins();
        // Still opening ("Öffne …", "Verbinde mit …"), or a start-up read given up there, which
        // ends only at its time limit.
        if (window.customerList()->isConnecting() || CustomerListFirstLoad::anyLeftBehind())
            endNow(status);
    }
    Connection::releaseDatabases();
    // A login given up still waits for the server on a thread of its own, which what runs after
    // main would pull the ground from under.
    if (Connection::endLogins())
        endNow(status);
    return status;
}
