#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

// A benchmark on a server deletes every customer, article and order there, which may be
// somebody's real data: it runs only when KUNDORA_BENCH_PG_WIPE=yes says so.
inline bool serverWipeAllowed(const char *program, const QString &host)
{
    if (qEnvironmentVariable("KUNDORA_BENCH_PG_WIPE") == QStringLiteral("yes"))
        return true;
    std::fprintf(stderr,
        "%s: not run on the PostgreSQL server %s: it would delete every customer, article and "
        "order in its database KundoraSQL. Set KUNDORA_BENCH_PG_WIPE=yes to allow that.\n",
        program, host.toLocal8Bit().constData());
    return false;
}
