#pragma once

#include "data/ConnectionSetting.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class Connection;

// Copies of the embedded database, made with SQLite's online backup API on the program's own
// connection: consistent while other programs read or write the file. A copy is written
// beside its final name and takes that name only once it has passed the integrity check and
// the start-up step's checks, so a failed or stopped backup leaves no half file behind.
namespace DatabaseBackup {

struct Counts
{
    qint64 customers = 0;
    qint64 articles = 0;
    qint64 orders = 0;
};

// What a backup is doing while it tells its progress.
enum class Step { Copy, Check };

// Told the step, the pages copied or the parts of the check done so far and those in all;
// answering false stops the backup.
using Progress = std::function<bool(Step step, int done, int total)>;

// Kundora-Sicherung-<yyyy-MM-dd-HHmm>.sqlite, the name a backup is proposed under.
QString proposedName(const QDateTime &when);

// Writes a checked copy of the connection's SQLite database to target, replacing a file of
// that name, and returns the copy's counts. Empty when progress stopped it; throws a
// KundoraError with a German message when it fails. In both cases target stays as it was.
std::optional<Counts> save(
    Connection &connection, const QString &target, const Progress &progress = {});

// Before a demo-data run wipes the database: a backup into the folder Sicherungen beside the
// file, named <yyyy-MM-dd-HHmmss>.sqlite, of which the newest three are kept. Returns the
// copy's path.
QString saveSafetyCopy(Connection &connection, const QDateTime &when);
inline constexpr int SafetyCopiesKept = 3;

// Checks a file as a backup: a SQLite file that passes its integrity check and that the
// start-up step accepts (another program's file and a newer schema are refused). Nothing in it
// changes. Returns its counts; throws a KundoraError with a German message when it is refused.
Counts check(const QString &file);

// Called with the name of each step a restore has done, for tests that end it there.
using StepHook = std::function<void(const char *step)>;

// Puts a backup in the place of the embedded database in two steps, so that the user can be
// asked in between. No connection of this program may be open on the database while
// replace() runs; afterwards the start-up step is due again (Connection::prepareDatabase).
class Restore
{
public:
    // Copies the backup beside the database and checks the copy; throws a KundoraError with a
    // German message when the file is refused, and changes nothing then.
    Restore(const ConnectionSetting &setting, const QString &backupFile);
    ~Restore(); // removes the copy unless it replaced the database
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

    const Counts &counts() const { return m_counts; }

    // Keeps the current file as <name>-vor-Wiederherstellung-<timestamp>.sqlite beside it,
    // then renames the checked copy over it, so a kill at any moment leaves either the old or
    // the restored database. Returns the path of the kept file. Refused with a message while
    // another program has the database open.
    QString replace(const QDateTime &when, const StepHook &hook = {});

private:
    QString m_database;
    QString m_copy;
    Counts m_counts;
    bool m_replaced = false;
};

} // namespace DatabaseBackup
