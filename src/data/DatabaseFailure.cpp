/*
 * Turns errors of SQLite and PostgreSQL into a kind, and the kind into a German sentence for the
 * user with the technical details beside it. classify() decides by the error code where there is a
 * usable one and otherwise by the wording of the message or the state of the connection.
 * ofSqlite() and ofServer() wrap a raw error in a QSqlError, so that it takes the same way through
 * classify(), details() and error(). openingCancelled() needs no kind, because its caller already
 * knows what happened. Nothing is kept between calls.
 */
#include "data/DatabaseFailure.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

#include <sqlite3.h>

namespace {

using Kind = DatabaseFailure::Kind;

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode {
    SqlitePerm = 3,
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteIoError = 10,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteConstraint = 19,
    SqliteNotADatabase = 26,
};

Kind sqliteKind(int code, DatabaseFailure::Phase phase)
{
    // The low byte is the primary code, so extended codes need no cases of their own: 2067, a
    // violated UNIQUE constraint, is 8 * 256 + 19 and ends up as SqliteConstraint.
    switch (code & 0xff) {
    case SqliteBusy:
    case SqliteLocked:
        return Kind::Locked;
    case SqliteReadOnly:
        return Kind::ReadOnly;
    case SqliteFull:
        return Kind::DiskFull;
    case SqliteIoError:
        return Kind::DiskError;
    case SqliteConstraint:
        return Kind::Constraint;
    case SqlitePerm:
    case SqliteCantOpen:
        return Kind::CannotOpenFile;
    // A damaged file and one that was never a database share a kind, and its sentence names both
    // possibilities.
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return Kind::NotADatabase;
    default:
        // A code without a case still says when it happened: while opening, the user is pointed to
        // the settings, later the sentence speaks of a refused command.
        return phase == DatabaseFailure::Phase::Opening ? Kind::OpenFailed : Kind::Other;
    }
}

// Sorts by SQLSTATE, whose first two characters are the class. Classes 08, 28 and 23 are taken
// whole, so 23505 and 23503 are both Constraint. Class 57 has to be compared by full code, because
// its members mean different things here: 57P01 is a lost connection, 57P03 a busy server and
// 57014 a statement timeout.
Kind postgresKind(const QString &state)
{
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01")
        || state == QLatin1String("57P02"))
        return Kind::ConnectionLost;
    if (state.startsWith(QLatin1String("28")))
        return Kind::LoginRefused;
    if (state == QLatin1String("3D000"))
        return Kind::CatalogMissing;
    if (state == QLatin1String("57P03") || state == QLatin1String("53300"))
        return Kind::ServerBusy;
    if (state == QLatin1String("42501"))
        return Kind::NoPermission;
    if (state.startsWith(QLatin1String("23")))
        return Kind::Constraint;
    if (state == QLatin1String("57014"))
        return Kind::StatementTimeout;
    if (state == QLatin1String("55P03"))
        return Kind::LockTimeout;
    if (state == QLatin1String("53100"))
        return Kind::DiskFull;
    if (state == QLatin1String("25006"))
        return Kind::ReadOnly;
    // An empty or unlisted code gives Other, which classify() does not take as final while
    // opening.
    return Kind::Other;
}

// libpq reports a failed connection without an error code, only with a text in the client's
// language around the server's own. The words checked here are libpq's English ones; any
// other text still gets the general sentence, which is never wrong.
Kind postgresOpenKind(const QString &text)
{
    // The tests run from the specific to the general and the first match wins, so their order is
    // part of the result. Case is ignored.
    const auto has = [&text](const char *word) {
        return text.contains(QLatin1String(word), Qt::CaseInsensitive);
    };
    if (has("timeout expired"))
        return Kind::ConnectTimeout;
    if (has("starting up") || has("shutting down") || has("too many") || has("recovery mode"))
        return Kind::ServerBusy;
    // Both parts are required: a text that denies permission for database "x" has the first but
    // not the second and goes on to LoginRefused, as does one saying that role "x" does not exist.
    if (has("database \"") && has("does not exist"))
        return Kind::CatalogMissing;
    // Has to come before the next test, whose plain "password" would match this text too and
    // report a refused login where the user only has to enter a password.
    if (has("no password supplied"))
        return Kind::PasswordNeeded;
    if (has("authentication") || has("password") || has("pg_hba") || has("role \"")
        || has("permission denied"))
        return Kind::LoginRefused;
    // Tested after the server's own answers: a text that reports a refused connection for one
    // address and a failed password for another shows that a server did answer, and counts as
    // LoginRefused.
    if (has("connection refused") || has("no such file or directory") || has("could not translate")
        || has("name or service not known") || has("unreachable") || has("no route")
        || has("could not connect"))
        return Kind::Unreachable;
    return Kind::OpenFailed;
}

// libpq's own texts when the connection ended under a statement, which carry no code: the
// server was stopped or the network went away before the server could say why.
bool connectionGone(const QString &text)
{
    for (const char *words : { "server closed the connection", "no connection to the server",
             "could not send data to server", "could not receive data from server",
             "connection not open", "SSL SYSCALL error" }) {
        if (text.contains(QLatin1String(words), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString serverName(const ConnectionSetting &setting)
{
    return QStringLiteral("„%1“").arg(setting.serverDescription());
}

QString fileName(const ConnectionSetting &setting)
{
    return QStringLiteral("„%1“").arg(setting.description());
}

} // namespace

// The checks go from the surest evidence to the weakest: the caller's own knowledge that no reply
// came, then the error code, then the message text and the broken flag. With SQLite the code alone
// decides, and broken is not looked at.
DatabaseFailure::Kind DatabaseFailure::classify(
    bool postgres, const QSqlError &error, Phase phase, bool broken, bool noReply)
{
    // Comes first because the connection is cut in this case, and the later checks could take that
    // for a connection lost by itself.
    if (noReply)
        return Kind::NoReply;
    const QString code = error.nativeErrorCode().trimmed();
    if (!postgres) {
        // toInt() returns 0 for an empty or non-numeric code, so the flag is needed to tell a
        // missing code from a number.
        bool isNumber = false;
        const int number = code.toInt(&isNumber);
        return isNumber ? sqliteKind(number, phase)
                        : (phase == Phase::Opening ? Kind::OpenFailed : Kind::Other);
    }
    if (!code.isEmpty()) {
        const Kind kind = postgresKind(code);
        // During a statement a code settles the matter even if it is only Other. While opening, an
        // unlisted code is not enough, and the message text gets its turn.
        if (kind != Kind::Other || phase == Phase::Statement)
            return kind;
    }
    // The message may be in either text, so both are searched. The line break between them keeps
    // words from the end of one and the start of the other from forming a match.
    if (phase == Phase::Opening)
        return postgresOpenKind(error.databaseText() + QLatin1Char('\n') + error.driverText());
    if (broken || connectionGone(error.databaseText() + QLatin1Char('\n') + error.driverText()))
        return Kind::ConnectionLost;
    return Kind::Other;
}

// Server kinds name the server and file kinds the file; kinds that both databases can produce use
// database, which is whichever of the two the setting describes. The waiting times come from
// limits, so they are right only if these are the limits the connection was working under.
QString DatabaseFailure::sentence(
    Kind kind, const ConnectionSetting &setting, const ConnectionLimits &limits)
{
    const QString server = serverName(setting);
    const QString file = fileName(setting);
    const QString database = setting.isEmbedded() ? file : server;
    switch (kind) {
    case Kind::Unreachable:
        return QStringLiteral("Der Datenbankserver %1 ist nicht erreichbar; bitte prüfen Sie, ob "
                              "er läuft und der Servername in den Einstellungen stimmt.")
            .arg(server);
    case Kind::ConnectTimeout:
        return QStringLiteral("Der Datenbankserver %1 hat sich beim Verbinden %2 Sekunden lang "
                              "nicht gemeldet; bitte prüfen Sie Netz und Server und versuchen Sie "
                              "es dann erneut.")
            .arg(server, QString::number(limits.connectSeconds));
    case Kind::LoginRefused:
        // Both values go into one arg() call, which fills the places in a single pass. With two
        // chained calls, a server name containing "%2" would itself be filled in.
        return QStringLiteral(
            "Der Datenbankserver %1 hat die Anmeldung abgelehnt; bitte lassen "
            "Sie sich vom Administrator den Zugang zur Datenbank „%2“ einrichten.")
            .arg(server, KundoraError::echo(setting.catalogName(), KundoraError::NameLength));
    case Kind::PasswordNeeded:
        return QStringLiteral("Der Datenbankserver %1 verlangt für den Benutzer „%2“ ein Passwort; "
                              "bitte geben Sie es ein oder hinterlegen Sie es in der Datei "
                              ".pgpass.")
            .arg(server, KundoraError::echo(setting.userName(), KundoraError::NameLength));
    case Kind::CatalogMissing:
        return QStringLiteral("Auf dem Datenbankserver %1 gibt es die Datenbank „%2“ nicht; bitte "
                              "lassen Sie sie vom Administrator anlegen.")
            .arg(server, KundoraError::echo(setting.catalogName(), KundoraError::NameLength));
    case Kind::ServerBusy:
        return QStringLiteral("Der Datenbankserver %1 nimmt gerade keine Verbindungen an; bitte "
                              "versuchen Sie es in einigen Minuten erneut.")
            .arg(server);
    case Kind::ConnectionLost:
        return QStringLiteral("Die Verbindung zum Datenbankserver %1 ist abgebrochen; bitte "
                              "versuchen Sie es erneut, sobald der Server wieder erreichbar ist.")
            .arg(server);
    case Kind::NoReply:
        return QStringLiteral(
            "Der Datenbankserver %1 hat %2 Sekunden lang nicht geantwortet und "
            "die Verbindung wurde getrennt; bitte versuchen Sie es später erneut.")
            .arg(server, QString::number(limits.replySeconds));
    case Kind::StatementTimeout:
        return QStringLiteral("Der Datenbankserver %1 hat den Befehl nach %2 Sekunden "
                              "abgebrochen; bitte versuchen Sie es später erneut.")
            .arg(server, QString::number(limits.statementSeconds));
    case Kind::LockTimeout:
        return QStringLiteral(
            "Die Daten auf dem Datenbankserver %1 waren %2 Sekunden lang von "
            "einem anderen Benutzer gesperrt; bitte versuchen Sie es später erneut.")
            .arg(server, QString::number(limits.lockSeconds));
    case Kind::NoPermission:
        return QStringLiteral("Ihr Benutzerkonto hat in der Datenbank %1 nicht die nötigen Rechte; "
                              "bitte lassen Sie sie sich vom Administrator geben.")
            .arg(database);
    // The limit is in milliseconds and shown in seconds with up to three significant digits and no
    // trailing zeros: 5000 becomes 5, and 2500 becomes 2,5 in a German locale.
    case Kind::Locked:
        return QStringLiteral("Ein anderes Programm schreibt gerade in die Datenbank %1 und war "
                              "nach %2 Sekunden Warten nicht fertig; es wurde nichts geändert, "
                              "bitte versuchen Sie es später erneut.")
            .arg(file, QLocale().toString(limits.busyMilliseconds / 1000.0, 'g', 3));
    // Reached from SQLite's read-only code and from SQLSTATE 25006. Only for a file can the user
    // be told to make it writable.
    case Kind::ReadOnly:
        if (setting.isEmbedded())
            return QStringLiteral("Die Datei %1 kann nicht geschrieben werden, sie ist nur zum "
                                  "Lesen geöffnet; es wurde nichts gespeichert, bitte geben Sie "
                                  "die Datei zum Schreiben frei oder wählen Sie eine andere.")
                .arg(file);
        return QStringLiteral("Die Datenbank %1 lässt sich nur lesen, nicht ändern; bitte geben "
                              "Sie sie zum Schreiben frei oder wählen Sie eine andere.")
            .arg(database);
    // Also comes from both databases: on a server the user cannot free the space and is sent to
    // the administrator.
    case Kind::DiskFull:
        if (setting.isEmbedded())
            return QStringLiteral("Auf dem Datenträger der Datenbank %1 ist kein Platz mehr frei, "
                                  "die Änderung wurde nicht gespeichert; bitte schaffen Sie Platz, "
                                  "etwa indem Sie nicht mehr benötigte Dateien löschen, und "
                                  "versuchen Sie es dann erneut.")
                .arg(file);
        return QStringLiteral("Auf dem Datenbankserver %1 ist kein Speicherplatz mehr frei, die "
                              "Änderung wurde nicht gespeichert; bitte lassen Sie vom "
                              "Administrator Platz schaffen und versuchen Sie es dann erneut.")
            .arg(server);
    case Kind::DiskError:
        return QStringLiteral("Die Datei %1 lässt sich nicht lesen oder schreiben, der Datenträger "
                              "meldet einen Fehler; bitte prüfen Sie, ob auf ihm noch Platz frei "
                              "und er erreichbar ist, und versuchen Sie es dann erneut.")
            .arg(file);
    case Kind::Constraint:
        return QStringLiteral("Die Datenbank %1 hat die Änderung abgelehnt, weil sie gegen eine "
                              "Regel der Tabellen verstößt; bitte prüfen Sie die Eingaben.")
            .arg(database);
    case Kind::CannotOpenFile:
        return QStringLiteral("Die Datenbankdatei %1 lässt sich nicht öffnen; bitte prüfen Sie, "
                              "ob es den Ordner gibt und Sie darin schreiben dürfen.")
            .arg(file);
    case Kind::NotADatabase:
        return QStringLiteral("Die Datei %1 ist keine Kundora-Datenbank (keine SQLite-Datenbank) "
                              "oder beschädigt; Kundora hat nichts an ihr geändert, bitte wählen "
                              "Sie eine andere Datei.")
            .arg(file);
    case Kind::OpenFailed:
        return QStringLiteral("Die Datenbank %1 lässt sich nicht öffnen; bitte prüfen Sie die "
                              "Einstellungen und geben Sie sonst die Details an Ihren "
                              "Administrator weiter.")
            .arg(database);
    // Leaves the switch for the general sentence below. There is no default label, so a compiler
    // that checks enum switches can point out a new kind that has no sentence.
    case Kind::Other:
        break;
    }
    return QStringLiteral("Die Datenbank %1 hat einen Befehl abgelehnt; bitte versuchen Sie es "
                          "erneut und geben Sie sonst die Details an Ihren Administrator weiter.")
        .arg(database);
}

// Builds the text line by line: the database's message, the driver's text if it adds something,
// and the code last. An error with none of these gives an empty text.
QString DatabaseFailure::details(const QSqlError &error)
{
    const QString code = error.nativeErrorCode().trimmed();
    QString text = error.databaseText();
    // The PostgreSQL driver appends the error code in brackets, and empty brackets when the
    // connection is gone.
    static const QRegularExpression codeInBrackets(QStringLiteral("\\(([0-9A-Z]{5})?\\)\\s*$"));
    // Only brackets at the very end go, and only if empty or holding five digits or capitals:
    // "(23505)" is removed, "(id)" stays. The code is not lost, as it gets a line of its own
    // below.
    text.remove(codeInBrackets);
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.simplified();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    // Lines are joined with blanks for the comparison, so a driver text that the database's
    // message spreads over two lines is still found and not repeated.
    const QString driver = error.driverText().simplified();
    if (!driver.isEmpty() && !lines.join(QLatin1Char(' ')).contains(driver))
        lines.append(driver);
    if (!code.isEmpty())
        lines.append(QStringLiteral("Fehlercode der Datenbank: %1").arg(code));
    return lines.join(QLatin1Char('\n'));
}

KundoraError DatabaseFailure::error(Kind kind, const ConnectionSetting &setting,
    const ConnectionLimits &limits, const QString &details)
{
    // The missing password keeps an error number of its own, so that callers can tell it from
    // other data access errors without reading the sentence.
    if (kind == Kind::PasswordNeeded)
        return KundoraError(KundoraError::PasswordNeeded, sentence(kind, setting, limits), details);
    return KundoraError::dataAccess(sentence(kind, setting, limits), details);
}

// Call it right after the failed SQLite call and before any other on the same handle, because
// SQLite keeps the message and code of the latest call only.
KundoraError DatabaseFailure::ofSqlite(
    sqlite3 *db, const ConnectionSetting &setting, const ConnectionLimits &limits)
{
    // The extended code is passed on: classify() reduces it to the primary one, while the details
    // show it in full, for example 2067 instead of 19.
    const QSqlError error(QString(), QString::fromUtf8(sqlite3_errmsg(db)),
        QSqlError::StatementError, QString::number(sqlite3_extended_errcode(db)));
    const Kind kind = classify(false, error, Phase::Statement, false, false);
    // The qualified name is needed because the local variable error hides the function.
    return DatabaseFailure::error(kind, setting, limits, details(error));
}

KundoraError DatabaseFailure::ofServer(const char *message, const char *state, bool broken,
    bool noReply, const ConnectionSetting &setting, const ConnectionLimits &limits)
{
    // The text goes in as the database's, with the driver's left empty, so details() does not show
    // it twice. A null state becomes an empty code, and classify() then goes by broken and the
    // wording.
    const QSqlError error(QString(), QString::fromUtf8(message).trimmed(),
        QSqlError::StatementError, QString::fromLatin1(state ? state : ""));
    const Kind kind = classify(true, error, Phase::Statement, broken, noReply);
    return DatabaseFailure::error(kind, setting, limits, details(error));
}

// A lockWaitMilliseconds of 0 or more means that another program's lock was in the way, and a
// negative value that there was none. It only selects the sentence; the time shown is
// waitedMilliseconds.
KundoraError DatabaseFailure::openingCancelled(const ConnectionSetting &setting,
    int waitedMilliseconds, int lockWaitMilliseconds, const QString &details)
{
    // One decimal place is always shown, unlike in the sentence for Locked: 5000 gives 5,0 and
    // 3460 gives 3,5 in a German locale.
    const QString seconds = QLocale().toString(waitedMilliseconds / 1000.0, 'f', 1);
    QString sentence;
    // Asked before the type of database, so a known lock is named as the cause instead of a
    // database that did not answer.
    if (lockWaitMilliseconds >= 0)
        sentence = QStringLiteral("Ein anderes Programm schreibt gerade in die Datenbank %1; "
                                  "Kundora hat das Öffnen nach %2 Sekunden Warten abgebrochen und "
                                  "nichts an ihr geändert. Bitte versuchen Sie es erneut, sobald "
                                  "das andere Programm fertig ist.")
                       .arg(fileName(setting), seconds);
    else if (setting.isEmbedded())
        sentence = QStringLiteral("Die Datenbank %1 hat %2 Sekunden lang nicht geantwortet; "
                                  "Kundora hat das Öffnen abgebrochen und nichts an ihr geändert. "
                                  "Bitte versuchen Sie es erneut.")
                       .arg(fileName(setting), seconds);
    else
        sentence = QStringLiteral("Der Datenbankserver %1 hat %2 Sekunden lang nicht "
                                  "geantwortet; Kundora hat das Öffnen der Datenbank abgebrochen "
                                  "und nichts an ihr geändert. Bitte versuchen Sie es erneut, "
                                  "sobald der Server wieder antwortet.")
                       .arg(serverName(setting), seconds);
    return KundoraError::dataAccess(sentence, details);
}
