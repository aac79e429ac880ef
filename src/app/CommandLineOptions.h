#pragma once

#include "data/ConnectionSetting.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for: help or version text, or a run with the connection
// setting overridden for this run only.
class CommandLineOptions
{
public:
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    // The arguments with the program name first, as QCoreApplication::arguments() gives them.
    static CommandLineOptions parse(const QStringList &arguments);
    // Help and version must work without a display, so main() checks for them before a
    // window system is touched.
    static bool asksForTextOnly(const QStringList &arguments);

    static QString helpText();
    static QString versionText();

    Action action() const { return m_action; }
    QString errorText() const { return m_error; }
    ConnectionSetting applyTo(ConnectionSetting setting) const;

private:
    Action m_action = Action::Run;
    QString m_error;
    std::optional<QString> m_server;
    std::optional<int> m_port;
    std::optional<QString> m_databaseFile;
};
