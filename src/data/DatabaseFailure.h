#pragma once

#include "data/ConnectionLimits.h"
#include "data/ConnectionSetting.h"
#include "data/KundoraError.h"

#include <QString>

class QSqlError;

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
    // The user gave up opening the database while the program waited for it: after
    // waitedMilliseconds, for another program's lock (lockWaitMilliseconds from zero on) or
    // for an answer.
    static KundoraError openingCancelled(const ConnectionSetting &setting, int waitedMilliseconds,
        int lockWaitMilliseconds, const QString &details);
};
