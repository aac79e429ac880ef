/*
 * Keeps a short list of databases in numbered settings groups, such as "recentDatabases/1/host"
 * for the newest. add() reads the list, moves the given database to the front and writes the whole
 * list again, while read() skips unusable slots and repeated databases.
 */
#include "data/RecentDatabases.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString Group = QStringLiteral("recentDatabases");

ConnectionSetting readEntry(const QSettings &settings, const QString &prefix)
{
    ConnectionSetting entry;
    entry.host = settings.value(prefix + QStringLiteral("host")).toString();
    entry.sqliteFile = settings.value(prefix + QStringLiteral("sqliteFile")).toString();
    entry.catalog = settings.value(prefix + QStringLiteral("name")).toString();
    entry.user = settings.value(prefix + QStringLiteral("user")).toString();
    // A port that is missing or does not parse becomes 0, which add() treats as "none" and does
    // not write.
    entry.port = ConnectionSetting::portFromText(
        settings.value(prefix + QStringLiteral("port")).toString())
                     .value_or(0);
    return entry;
}

} // namespace

namespace RecentDatabases {

// Plain numbered keys rather than QSettings' arrays, so a hand-edited file with a gap or
// a broken entry still reads.
QList<ConnectionSetting> read(const QSettings &settings)
{
    QList<ConnectionSetting> entries;
    for (int i = 1; i <= MaxEntries; ++i) {
        const QString prefix = QStringLiteral("%1/%2/").arg(Group).arg(i);
        const ConnectionSetting entry = readEntry(settings, prefix);
        // With slots 1 and 3 filled and 2 missing, the result is two entries in that order.
        if (entry.host.isEmpty() && entry.sqliteFile.isEmpty())
            continue;
        // Slots are read from the newest on, so of two entries for the same database the newer one
        // stays.
        const bool known = std::any_of(entries.cbegin(), entries.cend(),
            [&entry](const ConnectionSetting &other) { return other.sameDatabase(entry); });
        if (!known)
            entries.append(entry.forRecentList());
    }
    return entries;
}

void add(QSettings &settings, const ConnectionSetting &setting)
{
    QList<ConnectionSetting> entries = read(settings);
    const ConnectionSetting entry = setting.forRecentList();
    entries.removeIf(
        [&entry](const ConnectionSetting &other) { return other.sameDatabase(entry); });
    entries.prepend(entry);
    // The old keys go before the new ones are written. A slot that held a server and now gets a
    // file would otherwise keep its host next to the file name, and unused slots would come back
    // on the next read. The list has already been read at this point.
    settings.remove(Group);
    // With five entries stored, a new database makes six; the loop writes slots 1 to 5 and the
    // oldest falls out.
    for (int i = 0; i < std::min<qsizetype>(entries.size(), MaxEntries); ++i) {
        const ConnectionSetting &kept = entries.at(i);
        const QString prefix = QStringLiteral("%1/%2/").arg(Group).arg(i + 1);
        if (kept.isEmbedded()) {
            settings.setValue(prefix + QStringLiteral("sqliteFile"), kept.sqliteFile);
            continue;
        }
        settings.setValue(prefix + QStringLiteral("host"), kept.host);
        if (kept.port > 0)
            settings.setValue(prefix + QStringLiteral("port"), kept.port);
        if (!kept.catalog.isEmpty())
            settings.setValue(prefix + QStringLiteral("name"), kept.catalog);
        if (!kept.user.isEmpty())
            settings.setValue(prefix + QStringLiteral("user"), kept.user);
    }
}

} // namespace RecentDatabases
