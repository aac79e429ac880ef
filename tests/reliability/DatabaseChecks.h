#pragma once

#include "TestSupport.h"
#include "data/Connection.h"
#include "data/Schema.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <array>

// What a test reads back after a fault: the file's own checks and every row of every table.
namespace DatabaseChecks {

// Empty when SQLite's integrity and foreign-key checks find nothing; else what they found.
inline QString sqliteProblems(const ConnectionSetting &setting)
{
    QString problems;
    try {
        const QList<QStringList> integrity
            = TestSupport::rawExec(setting, { QStringLiteral("PRAGMA integrity_check") });
        if (integrity != QList<QStringList> { { QStringLiteral("ok") } })
            for (const QStringList &row : integrity)
                problems += row.join(u' ') + u'\n';
        const QList<QStringList> keys
            = TestSupport::rawExec(setting, { QStringLiteral("PRAGMA foreign_key_check") });
        for (const QStringList &row : keys)
            problems += QStringLiteral("foreign key: ") + row.join(u' ') + u'\n';
    } catch (const KundoraError &error) {
        problems += QString::fromUtf8(error.what());
    }
    return problems;
}

struct Tables
{
    std::array<QStringList, 3> rows; // Kunden, Artikel, Bestellungen
    friend bool operator==(const Tables &, const Tables &) = default;
    const QStringList &operator[](Table table) const { return rows.at(std::size_t(table)); }
};

inline Tables read(const ConnectionSetting &setting)
{
    Connection connection(setting);
    Tables tables;
    for (const Table table : { Table::Kunden, Table::Artikel, Table::Bestellungen })
        tables.rows.at(std::size_t(table)) = TestSupport::snapshot(connection, table);
    connection.close();
    return tables;
}

// The rows of after that before does not have, and whether every row of before is still there.
inline QStringList added(const QStringList &before, const QStringList &after, bool *kept)
{
    QStringList extra = after;
    *kept = true;
    for (const QString &row : before) {
        if (!extra.removeOne(row))
            *kept = false;
    }
    return extra;
}

// How many trials a test runs: its own default in make test, KUNDORA_RELIABILITY_TRIALS for
// the long runs of make stress.
inline int trials(int usual)
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("KUNDORA_RELIABILITY_TRIALS", &ok);
    return ok && wanted > 0 ? wanted : usual;
}

} // namespace DatabaseChecks
