#pragma once

#include "data/ConnectionSetting.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A backup of the server's catalog by PostgreSQL's own pg_dump in its custom format, with
// the host, port and login of the program's connections. pg_dump never asks on a terminal
// here: when the server wants a password, the caller asks the user and runs it again with it.
namespace PostgresDump {

// The pg_dump found on the PATH, or empty when it is not installed.
QString program();
QStringList arguments(const ConnectionSetting &setting, const QString &target);
// The caller's environment, with the password when one is given.
QProcessEnvironment environment(const QString &password = QString());

// What to tell the user when pg_dump is not installed: the command that makes the backup.
QString missingMessage(const ConnectionSetting &setting, const QString &target);

struct Outcome
{
    bool done = false;
    bool needsPassword = false; // the server asked for a password that was not given or wrong
    QString message; // German, when not done
    QString details; // what pg_dump said
};
Outcome outcome(
    const ConnectionSetting &setting, int exitCode, bool crashed, const QString &errors);

} // namespace PostgresDump
