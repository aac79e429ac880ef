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

    // The arguments with the program name first, as main() gets them. Qt's own options
    // (-platform, -style, ...) are left to Qt, so the options can be read before any
    // application object exists: a mistyped one is then told without a display.
    static CommandLineOptions parse(const QStringList &arguments);
    // The arguments without the options and values that Qt's application objects take.
    static QStringList withoutQtOptions(const QStringList &arguments);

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
