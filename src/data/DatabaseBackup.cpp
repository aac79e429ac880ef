#include "data/DatabaseBackup.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/DriverHandle.h"
#include "data/IntegrityCheck.h"
#include "data/KundoraError.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace DatabaseBackup {

namespace {

// Pages per backup step: small enough for the progress to move, large enough to cost nothing.
constexpr int StepPages = 4096;
// How long a restore waits for another program to let go of the database before refusing.
constexpr int RestoreBusyMs = 2000;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

class SqliteFile
{
public:
    SqliteFile(const QString &path, int flags)
        : m_path(path)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            throw failure(
                QStringLiteral("Die Datei %1 lässt sich nicht öffnen.").arg(native(path)));
    }
    ~SqliteFile() { sqlite3_close_v2(m_db); }
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    sqlite3 *handle() const { return m_db; }

    KundoraError failure(const QString &message) const
    {
        return KundoraError::dataAccess(
            message, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
    }

    // The first column of the first row, or a null text when there is none.
    QString text(const QString &sql, const QStringList &values = {}) const
    {
        sqlite3_stmt *statement = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &statement, nullptr)
            != SQLITE_OK)
            throw failure(readFailure());
        QList<QByteArray> bound;
        for (qsizetype i = 0; i < values.size(); ++i) {
            bound << values.at(i).toUtf8();
            sqlite3_bind_text(statement, int(i + 1), bound.constLast().constData(),
                int(bound.constLast().size()), SQLITE_STATIC);
        }
        const int rc = sqlite3_step(statement);
        QString result;
        if (rc == SQLITE_ROW) {
            const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            result = value ? QString::fromUtf8(value) : QStringLiteral("");
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw failure(readFailure());
        return result;
    }

    void run(const QString &sql) const
    {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw failure(readFailure());
    }

private:
    QString readFailure() const
    {
        return QStringLiteral("Die Datei %1 lässt sich nicht lesen.").arg(native(m_path));
    }

    QString m_path;
    sqlite3 *m_db = nullptr;
};

void removeWithCompanions(const QString &path)
{
    for (const char *suffix : { "", "-journal", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

// Until the data is on the disk, a rename could survive a power cut that the data does not.
void syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void renameOver(const QString &from, const QString &to, const QString &message)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw KundoraError::dataAccess(message, QString::fromLocal8Bit(std::strerror(errno)));
    syncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
}

// A hidden name beside the final one, in the same folder, so that a rename can replace it.
QString partPath(const QString &target)
{
    const QFileInfo info(target);
    return info.absoluteDir().filePath(u'.' + info.fileName() + QStringLiteral(".part"));
}

// Copies the source's main database into a new file at target. The caller holds a read
// transaction on the source when it has to be one state while others write.
bool copyInto(sqlite3 *source, const QString &target, const Progress &progress)
{
    removeWithCompanions(target);
    SqliteFile destination(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A new file that nothing else reads: a failed copy is removed, not rolled back, and every
    // caller syncs the file itself before it counts on it.
    destination.run(QStringLiteral("PRAGMA journal_mode = OFF"));
    destination.run(QStringLiteral("PRAGMA synchronous = OFF"));
    sqlite3_backup *backup = sqlite3_backup_init(destination.handle(), "main", source, "main");
    if (!backup) {
        throw destination.failure(
            QStringLiteral("Die Sicherung %1 lässt sich nicht anlegen.").arg(native(target)));
    }
    int rc = SQLITE_OK;
    bool stopped = false;
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        rc = sqlite3_backup_step(backup, StepPages);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(5);
        if (progress && (rc == SQLITE_OK || rc == SQLITE_DONE)) {
            const int total = sqlite3_backup_pagecount(backup);
            if (!progress(Step::Copy, total - sqlite3_backup_remaining(backup), total)) {
                stopped = true;
                break;
            }
        }
    }
    sqlite3_backup_finish(backup);
    if (!stopped && rc != SQLITE_DONE) {
        throw KundoraError::dataAccess(
            QStringLiteral("Die Sicherung %1 ließ sich nicht schreiben; bitte prüfen Sie, ob "
                           "genug Platz frei ist.")
                .arg(native(target)),
            QString::fromUtf8(sqlite3_errstr(rc)));
    }
    return !stopped;
}

// False when progress stopped it.
bool checkIntegrity(const QString &file, const Progress &progress)
{
    IntegrityCheck::Progress told;
    if (progress)
        told = [&progress](int done, int total) { return progress(Step::Check, done, total); };
    const IntegrityCheck::Result result = IntegrityCheck::run(file, told);
    if (result.outcome == IntegrityCheck::Outcome::Damaged) {
        throw KundoraError::dataAccess(
            QStringLiteral("Die Datei %1 ist beschädigt (SQLite-Prüfung fehlgeschlagen).")
                .arg(native(file)),
            result.findings);
    }
    return result.outcome == IntegrityCheck::Outcome::Intact;
}

bool isSqliteFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArray("SQLite format 3", 16);
}

Counts countsOf(const QString &file)
{
    const SqliteFile copy(file, SQLITE_OPEN_READONLY);
    const auto count = [&](const QString &sql) { return copy.text(sql).toLongLong(); };
    const QString kunden = Schema::table(Table::Kunden).name;
    const QString artikel = Schema::table(Table::Artikel).name;
    const QString bestellungen = Schema::table(Table::Bestellungen).name;
    return { count(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(kunden)),
        count(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(artikel)),
        // orders, not their lines
        count(QStringLiteral("SELECT COUNT(DISTINCT \"BestellungsNr\") FROM \"%1\"")
                  .arg(bestellungen)) };
}

// With the seconds, two copies made in the same minute keep apart.
QString stamp(const QDateTime &when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
}

// Empty when progress stopped the check.
std::optional<Counts> checked(const QString &file, const Progress &progress)
{
    if (!isSqliteFile(file)) {
        throw KundoraError::dataAccess(
            QStringLiteral("Die Datei %1 ist keine SQLite-Datenbank und damit keine Sicherung "
                           "von Kundora.")
                .arg(native(file)));
    }
    if (!checkIntegrity(file, progress))
        return std::nullopt;
    {
        // The start-up step takes a file without tables for a new database.
        const SqliteFile copy(file, SQLITE_OPEN_READONLY);
        const QString tables
            = copy.text(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"));
        if (tables.toInt() == 0) {
            throw KundoraError::dataAccess(
                QStringLiteral("Die Datei %1 enthält keine Tabellen von Kundora und ist damit "
                               "keine Sicherung von Kundora.")
                    .arg(native(file)));
        }
    }
    ConnectionSetting setting;
    setting.sqliteFile = file;
    Connection::checkFile(setting);
    return countsOf(file);
}

} // namespace

QString proposedName(const QDateTime &when)
{
    return QStringLiteral("Kundora-Sicherung-%1.sqlite")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd-HHmm")));
}

Counts check(const QString &file)
{
    return *checked(file, {});
}

std::optional<Counts> save(Connection &connection, const QString &target, const Progress &progress)
{
    sqlite3 *source = DriverHandle::sqlite(connection.database());
    if (!source)
        throw KundoraError::program(
            QStringLiteral("Nur eine SQLite-Datenbank lässt sich so sichern."));
    const QString part = partPath(target);
    bool done = false;
    Counts counts;
    try {
        // One state of the data for the whole copy, whatever others write meanwhile.
        connection.beginTransaction();
        connection.value(Statement::CustomerCount);
        done = copyInto(source, part, progress);
        connection.rollback();
        if (done) {
            std::optional<Counts> found;
            {
                // The disk takes the copy while the check reads it from memory.
                const std::jthread sync([&part] { syncPath(part, O_RDONLY); });
                found = checked(part, progress);
            }
            done = found.has_value();
            if (done)
                counts = *found;
        }
        if (done) {
            renameOver(part, target,
                QStringLiteral("Die Sicherung lässt sich nicht unter dem Namen %1 ablegen.")
                    .arg(native(target)));
        }
    } catch (...) {
        connection.rollback();
        removeWithCompanions(part);
        throw;
    }
    removeWithCompanions(part);
    if (!done)
        return std::nullopt;
    return counts;
}

QString saveSafetyCopy(Connection &connection, const QDateTime &when)
{
    const QDir folder = QFileInfo(connection.setting().sqlitePath()).absoluteDir();
    const QString name = QStringLiteral("Sicherungen");
    if (!folder.mkpath(name)) {
        throw KundoraError::dataAccess(
            QStringLiteral("Der Ordner %1 für die Sicherung lässt sich nicht anlegen; es wurde "
                           "nichts gelöscht.")
                .arg(native(folder.filePath(name))));
    }
    const QDir copies(folder.filePath(name));
    // The folder says what they are; a short name fits the status line that names it.
    QString target = copies.filePath(stamp(when) + QStringLiteral(".sqlite"));
    save(connection, target);
    // The names sort by time; only the program's own copies count.
    QStringList kept = copies.entryList(
        { QStringLiteral("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9]*.sqlite") }, QDir::Files,
        QDir::Name | QDir::Reversed);
    for (qsizetype i = SafetyCopiesKept; i < kept.size(); ++i)
        QFile::remove(copies.filePath(kept.at(i)));
    return target;
}

Restore::Restore(const ConnectionSetting &setting, const QString &backupFile)
    : m_database(QFileInfo(setting.sqlitePath()).absoluteFilePath())
    , m_copy(partPath(m_database))
{
    if (!setting.isEmbedded()) {
        throw KundoraError::program(
            QStringLiteral("Eine Sicherung lässt sich nur in eine SQLite-Datei zurückspielen."));
    }
    if (QFileInfo(backupFile).absoluteFilePath() == m_database) {
        throw KundoraError::dataAccess(
            QStringLiteral("Die Datei %1 ist die geöffnete Datenbank selbst; bitte wählen Sie "
                           "eine Sicherung.")
                .arg(native(backupFile)));
    }
    try {
        if (!isSqliteFile(backupFile))
            check(backupFile); // says why in the words check() uses
        {
            // The copy, not the chosen file, is checked and later renamed: the chosen file
            // stays as it is, and what is checked is what goes in.
            const SqliteFile source(backupFile, SQLITE_OPEN_READONLY);
            copyInto(source.handle(), m_copy, {});
            SqliteFile(m_copy, SQLITE_OPEN_READWRITE)
                .run(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        m_counts = check(m_copy);
    } catch (const KundoraError &error) {
        removeWithCompanions(m_copy);
        // The message names the file the user chose, not the copy.
        throw KundoraError(error.number(),
            QString(error.message()).replace(native(m_copy), native(backupFile)), error.details());
    } catch (...) {
        removeWithCompanions(m_copy);
        throw;
    }
}

Restore::~Restore()
{
    if (!m_replaced)
        removeWithCompanions(m_copy);
}

QString Restore::replace(const QDateTime &when, const StepHook &hook)
{
    const auto step = [&hook](const char *name) {
        if (hook)
            hook(name);
    };
    const QFileInfo info(m_database);
    QString kept = info.absoluteDir().filePath(QStringLiteral("%1-vor-Wiederherstellung-%2.sqlite")
                                                   .arg(info.completeBaseName(), stamp(when)));
    const QString busy = QStringLiteral(
        "Die Datenbank %1 wird gerade von einem anderen Programm benutzt. Bitte beenden Sie es "
        "und versuchen Sie es noch einmal; es wurde nichts geändert.")
                             .arg(native(m_database));

    // the handle this program keeps on the file (Connection.cpp) would count as another program
    Connection::releaseDatabase(m_database);
    SqliteFile live(m_database, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(live.handle(), RestoreBusyMs);
    // Out of WAL mode, which needs every other connection gone: afterwards the file alone is
    // the database, and no -wal file of it can be applied to the restored one.
    QString mode;
    try {
        mode = live.text(QStringLiteral("PRAGMA journal_mode = DELETE"));
    } catch (const KundoraError &error) {
        throw KundoraError::dataAccess(busy, error.details());
    }
    if (mode != u"delete")
        throw KundoraError::dataAccess(busy);
    step("journal");
    // Held until the rename: others may read but no one writes or turns WAL on meanwhile.
    live.run(QStringLiteral("BEGIN"));
    live.text(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    try {
        copyInto(live.handle(), kept, {});
        syncPath(kept, O_RDONLY);
        step("kept");
        syncPath(m_copy, O_RDONLY);
        for (const char *suffix : { "-wal", "-shm" })
            QFile::remove(m_database + QLatin1String(suffix));
        renameOver(m_copy, m_database,
            QStringLiteral("Die Sicherung lässt sich nicht an die Stelle der Datenbank %1 "
                           "setzen; es wurde nichts geändert.")
                .arg(native(m_database)));
        m_replaced = true;
        step("renamed");
    } catch (...) {
        if (!m_replaced)
            QFile::remove(kept);
        live.run(QStringLiteral("ROLLBACK"));
        throw;
    }
    live.run(QStringLiteral("ROLLBACK"));
    return kept;
}

} // namespace DatabaseBackup
