#pragma once

#include "data/ConnectionLimits.h"
#include "data/ConnectionSetting.h"
#include "data/KundoraError.h"

#include <QString>

class QSqlError;
struct sqlite3;

// What went wrong with the database, in the terms a user can act on. The driver's own text,
// in whatever language the server speaks, never decides the sentence; it goes to the details.
class DatabaseFailure
{
public:
    enum class Kind {
        Unreachable, // no server at that address, or no such host
        ConnectTimeout, // reached, but no answer while connecting
        LoginRefused,
        PasswordNeeded, // the server asks for a password that libpq did not find
        CatalogMissing,
        ServerBusy, // starting, stopping, or too many connections
        ConnectionLost,
        NoReply, // the server stopped answering in the middle of a statement
        StatementTimeout,
        LockTimeout,
        NoPermission,
        Locked, // SQLite: another program writes
        ReadOnly,
        DiskFull,
        DiskError, // SQLite: reading or writing the file failed, most often for want of space
        Constraint,
        CannotOpenFile,
        NotADatabase,
        OpenFailed,
        Other,
    };

    enum class Phase { Opening, Statement };

    // From the driver's error. broken: the connection was found dead afterwards; noReply: the
    // program itself gave up waiting for the server.
    static Kind classify(
        bool postgres, const QSqlError &error, Phase phase, bool broken, bool noReply);

    static QString sentence(
        Kind kind, const ConnectionSetting &setting, const ConnectionLimits &limits);
    // The database's own text, one line per line it gave, without the driver's indentation.
    static QString details(const QSqlError &error);

    static KundoraError error(Kind kind, const ConnectionSetting &setting,
        const ConnectionLimits &limits, const QString &details);
    // A statement's failure as SQLite's or libpq's own calls tell it, past the driver, in the
    // same words as every other one: the database's own text as the details.
    static KundoraError ofSqlite(
        sqlite3 *db, const ConnectionSetting &setting, const ConnectionLimits &limits);
    // message and state (the SQLSTATE, or none) as libpq gives them.
    static KundoraError ofServer(const char *message, const char *state, bool broken, bool noReply,
        const ConnectionSetting &setting, const ConnectionLimits &limits);
    // The user gave up opening the database while the program waited for it: after
    // waitedMilliseconds, for another program's lock (lockWaitMilliseconds from zero on) or
    // for an answer.
    static KundoraError openingCancelled(const ConnectionSetting &setting, int waitedMilliseconds,
        int lockWaitMilliseconds, const QString &details);
};
