#include "app/CommandLineOptions.h"
#include "app/KundoraApplication.h"
#include "ui/MessageBox.h"
#include "app/frmMain.h"
#include "data/ConnectionSetting.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include <cstdio>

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

// Everything but a run is answered in text; the exit code tells a script what happened.
int answerInText(const CommandLineOptions &options)
{
    switch (options.action()) {
    case CommandLineOptions::Action::ShowHelp:
        print(stdout, CommandLineOptions::helpText());
        return 0;
    case CommandLineOptions::Action::ShowVersion:
        print(stdout, CommandLineOptions::versionText());
        return 0;
    case CommandLineOptions::Action::Fail:
        print(stderr, options.errorText() + QLatin1Char('\n'));
        return 1;
    case CommandLineOptions::Action::Run:
        break;
    }
    return 0;
}

// Help and version need no window system.
int answerWithoutWindows(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    nameApplication();
    QTranslator translator;
    installGermanQtTexts(translator);
    return answerInText(CommandLineOptions::parse(QCoreApplication::arguments()));
}

} // namespace

int main(int argc, char *argv[])
{
    if (CommandLineOptions::asksForTextOnly(argumentList(argc, argv)))
        return answerWithoutWindows(argc, argv);

    KundoraApplication application(argc, argv);
    nameApplication();
    QTranslator translator;
    installGermanQtTexts(translator);

    const CommandLineOptions options = CommandLineOptions::parse(QCoreApplication::arguments());
    if (options.action() == CommandLineOptions::Action::Fail)
        MessageBox::error(nullptr, options.errorText());
    if (options.action() != CommandLineOptions::Action::Run)
        return answerInText(options);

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
    ConnectionSetting::setCurrent(setting);

    frmMain window;
    window.show();
    return application.exec();
}
