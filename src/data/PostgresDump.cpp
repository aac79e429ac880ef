/*
 * Prepares a pg_dump run and interprets its end, without starting the process itself. The caller
 * passes arguments() and environment() to the process, then hands exit code and error output to
 * outcome(). If that reports needsPassword, the same run is repeated with a password in the
 * environment.
 */
#include "data/PostgresDump.h"

#include <QDir>
#include <QStandardPaths>

namespace PostgresDump {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

QStringList arguments(const ConnectionSetting &setting, const QString &target)
{
    // Each option and its value form one argument, so a blank in a path needs no quoting. Without
    // a port, pg_dump falls back on its own default.
    QStringList list { QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
        QStringLiteral("--host=") + setting.host };
    if (setting.port > 0)
        list << QStringLiteral("--port=%1").arg(setting.port);
    // The login is the operating-system user, as for the program's own connections.
    list << QStringLiteral("--file=") + target
         << QStringLiteral("--dbname=") + ConnectionSetting::Catalog;
    return list;
}

QProcessEnvironment environment(const QString &password)
{
    // The password goes through the environment because a command line can show up in process
    // lists. An empty one leaves an inherited PGPASSWORD in force.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    return environment;
}

QString missingMessage(const ConnectionSetting &setting, const QString &target)
{
    QStringList command { QStringLiteral("pg_dump") };
    for (const QString &argument : arguments(setting, target)) {
        // Run by hand, the command may ask for a password, so that option is dropped.
        if (argument != u"--no-password")
            command << (argument.contains(u' ') ? u'"' + argument + u'"' : argument);
    }
    return QStringLiteral(
        "Für die Sicherung einer PostgreSQL-Datenbank braucht Kundora das Programm pg_dump, das "
        "hier nicht installiert ist (Debian-Paket postgresql-client). Die Sicherung macht dann "
        "der Befehl:\n%1")
        .arg(command.join(u' '));
}

Outcome outcome(const ConnectionSetting &setting, int exitCode, bool crashed, const QString &errors)
{
    Outcome result;
    // The exit code means something only after a normal end, hence the look at crashed first.
    if (!crashed && exitCode == 0) {
        result.done = true;
        return result;
    }
    result.details = errors.trimmed();
    result.needsPassword = errors.contains(QStringLiteral("no password supplied"))
        || errors.contains(QStringLiteral("password authentication failed"));
    result.message = result.needsPassword
        ? QStringLiteral("Der Server %1 verlangt für die Sicherung ein Passwort.").arg(setting.host)
        : QStringLiteral("Die Sicherung der Datenbank %1 ist fehlgeschlagen; pg_dump hat "
                         "sie abgebrochen (Einzelheiten unten).")
              .arg(setting.description());
    return result;
}

} // namespace PostgresDump
