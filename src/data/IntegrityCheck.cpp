/*
 * Checks an SQLite file by cutting the work into parts that worker threads take from a shared
 * counter. run opens the file once to plan the parts, then starts the workers, each with a
 * connection of its own, and reports progress from the calling thread while it waits. The workers
 * leave findings, row counts and index entry counts in Shared under its mutex; a Failure in one of
 * them stops the others, while an ordinary finding lets them go on. Rows and index entries are
 * compared only after the threads have joined, and only if nothing was found before.
 */
#include "data/IntegrityCheck.h"

#include "data/KundoraError.h"
#include "data/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

namespace IntegrityCheck {

namespace {

// The check reads every page several times over: mapped, each is read from the disk once and
// no connection keeps a copy of its own.
constexpr const char *MapWholeFile = "PRAGMA mmap_size = 4294967296";
constexpr int BusyMs = 5000;
// Rowids far apart give many ranges with few rows; each costs a statement, not more.
constexpr quint64 MostRowRanges = 1000;
// How often the waiting thread tells the progress.
constexpr auto ProgressEvery = std::chrono::milliseconds(50);

QString readFailure(const QString &file)
{
    return QStringLiteral("Die Datei %1 lässt sich nicht lesen.")
        .arg(QDir::toNativeSeparators(file));
}

// What a part found: damage is told, SQLite's damage codes count as damage, other failures
// (out of memory, the disk) are thrown at the end.
struct Failure
{
    int code = SQLITE_OK;
    QString text;
    bool damage() const
    {
        // The low byte of an extended code is the primary one: SQLITE_CORRUPT_INDEX is 779, and
        // 779 & 0xff is 11, SQLITE_CORRUPT.
        const int primary = code & 0xff;
        return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    }
};

class Handle
{
public:
    explicit Handle(const QString &file)
    {
        // Read-only, SQLite would not check the CHECK constraints; query_only keeps the
        // file as it is.
        const int rc = sqlite3_open_v2(
            QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            // The error text belongs to the connection, so it is copied before the close. The
            // close has to happen here because the destructor does not run when a constructor
            // throws.
            const Failure failed = failure();
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            throw failed;
        }
        // the connections opening a WAL file at once wait for each other's recovery of its index
        sqlite3_busy_timeout(m_db, BusyMs);
        sqlite3_exec(m_db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, MapWholeFile, nullptr, nullptr, nullptr);
    }
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    sqlite3 *db() const { return m_db; }
    Failure failure() const
    {
        // Without a connection there is no message to read; the code then given does not count as
        // damage.
        return { m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN,
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString() };
    }

private:
    sqlite3 *m_db = nullptr;
};

// A prepared statement, finalized with the object. It refers to its Handle, which must outlive it,
// and throws the connection's error as a Failure when preparing or stepping fails.
class Query
{
public:
    Query(const Handle &handle, const QString &sql)
        : m_handle(handle)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(
                handle.db(), utf8.constData(), int(utf8.size()), &m_statement, nullptr)
            != SQLITE_OK)
            throw handle.failure();
    }
    ~Query() { sqlite3_finalize(m_statement); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when bind returns and
        // the statement runs later.
        sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query &bind(int index, qint64 number)
    {
        sqlite3_bind_int64(m_statement, index, number);
        return *this;
    }
    bool next()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        // Reached after the last row as well as on an error; the reset ends the statement's read.
        // Callers that want a single row call next() a second time to get here.
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE)
            throw m_handle.failure();
        return false;
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const
    {
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }
    QString text(int column) const
    {
        const auto *value
            = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(value ? value : "");
    }

private:
    const Handle &m_handle;
    sqlite3_stmt *m_statement = nullptr;
};

// Names from the file go into the statements quoted, and only when they are plain words: a
// name of any other shape sends its table to integrity_check(table), which takes it bound.
bool plainName(const QString &name)
{
    // Letters of any script pass, so a name with umlauts is plain; a space, a hyphen, a quote or
    // an empty name is not.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}\\p{N}_]+$"));
    return plain.match(name).hasMatch();
}

struct ProbedIndex
{
    QString name;
    QStringList columns; // the key columns; the rowid follows them in every entry
};

// A table checked by statements of its own. probeSql takes the first and last rowid and gives the
// number of rows, the number of non-null values in lastColumn, and then for each index the number
// of rows without an entry. countSql gives the number of entries of each index. Both follow the
// order of indexes, and runPart relies on that order when it reads the columns.
struct ProbedTable
{
    QString name;
    QString lastColumn; // read so that each record's whole header is decoded
    QList<ProbedIndex> indexes;
    QString probeSql;
    QString countSql;
};

// A range of rowids of a probed table, checked against all its indexes.
struct RowRange
{
    // The position in Plan::probed, here and in IndexCounts.
    qsizetype table;
    // Both ends belong to the range, as the probe selects with BETWEEN.
    qint64 first;
    qint64 last;
};
// Counts the entries of each index of one probed table, to be compared with the rows that all its
// ranges counted together.
struct IndexCounts
{
    qsizetype table;
};
// quick_check does not match the contents of indexes with their tables; the other parts do that.
struct WholeFileQuickCheck
{
};
struct TableCheck
{
    QString table;
};
using Part = std::variant<WholeFileQuickCheck, TableCheck, RowRange, IndexCounts>;

// The table's indexes, when each is a plain one that probing checks as integrity_check does:
// not unique (uniqueness is not probed), not partial, plain columns in binary order.
std::optional<ProbedTable> probedTable(const Handle &handle, const QString &table)
{
    if (!plainName(table))
        return std::nullopt;
    ProbedTable probed { table, {}, {}, {}, {} };
    // Generated and hidden columns have a nonzero hidden value and are left out. The loop
    // overwrites the name on each row and so ends with the last ordinary column.
    Query columns(handle,
        QStringLiteral("SELECT name FROM pragma_table_xinfo(?1) WHERE hidden = 0 ORDER BY cid"));
    columns.bind(1, table);
    while (columns.next())
        probed.lastColumn = columns.text(0);
    if (!plainName(probed.lastColumn))
        return std::nullopt;
    Query indexes(handle,
        QStringLiteral(
            "SELECT name, \"unique\", partial FROM pragma_index_list(?1) ORDER BY name"));
    indexes.bind(1, table);
    while (indexes.next()) {
        // A primary key other than the rowid itself has a unique index, so a table with a text
        // key, for example, is turned down here.
        if (indexes.number(1) != 0 || indexes.number(2) != 0 || !plainName(indexes.text(0)))
            return std::nullopt;
        probed.indexes << ProbedIndex { indexes.text(0), {} };
    }
    // With no index there is nothing to probe, and integrity_check takes the table.
    if (probed.indexes.isEmpty())
        return std::nullopt;
    for (ProbedIndex &index : probed.indexes) {
        Query info(handle,
            QStringLiteral(
                "SELECT cid, name, coll, key FROM pragma_index_xinfo(?1) ORDER BY seqno"));
        info.bind(1, index.name);
        while (info.next()) {
            // key is 0 for what an entry stores besides its key columns; cid -1 is the rowid, the
            // one such column the probe knows how to compare.
            if (info.number(3) == 0) {
                if (info.number(0) != -1)
                    return std::nullopt;
                continue;
            }
            // A negative cid in the key is the rowid or an expression, neither of which the probe
            // can name as a column. Another collation, such as NOCASE, orders and compares entries
            // differently from the probe.
            if (info.number(0) < 0 || info.text(2) != u"BINARY" || !plainName(info.text(1)))
                return std::nullopt;
            index.columns << info.text(1);
        }
        if (index.columns.isEmpty())
            return std::nullopt;
    }

    // Each probe is the seek integrity_check makes: all of the entry's values and the rowid.
    const QString quotedTable = SqlDialect::quote(table);
    QStringList probes;
    QStringList counts;
    for (const ProbedIndex &index : std::as_const(probed.indexes)) {
        QStringList equal;
        for (const QString &column : index.columns) {
            const QString quoted = SqlDialect::quote(column);
            // IS instead of =, because NULL = NULL is not true: a row with a null key value would
            // count as missing although its entry is there.
            equal << QStringLiteral("i.%1 IS t.%1").arg(quoted);
        }
        equal << QStringLiteral("i.rowid = t.rowid");
        // NOT EXISTS is 1 for a row whose entry is not found, and sum adds these up. INDEXED BY
        // ties the search to this index; SQLite refuses the statement if it cannot use it, so
        // another index cannot answer in its place.
        probes << QStringLiteral("sum(NOT EXISTS (SELECT 1 FROM %1 AS i INDEXED BY %2 WHERE %3))")
                      .arg(quotedTable, SqlDialect::quote(index.name),
                          equal.join(QStringLiteral(" AND ")));
        // Counts by way of the named index, since a plain count(*) may be answered from any b-tree
        // of the table.
        counts << QStringLiteral("(SELECT count(*) FROM %1 INDEXED BY %2)")
                      .arg(quotedTable, SqlDialect::quote(index.name));
    }
    // NOT INDEXED makes the rows come from the table itself, not from an index that may lack some
    // of them. The search by rowid for the range still works with it.
    probed.probeSql = QStringLiteral("SELECT count(*), count(t.%1), %2 FROM %3 AS t NOT INDEXED "
                                     "WHERE t.rowid BETWEEN ?1 AND ?2")
                          .arg(SqlDialect::quote(probed.lastColumn),
                              probes.join(QStringLiteral(", ")), quotedTable);
    probed.countSql = QStringLiteral("SELECT %1").arg(counts.join(QStringLiteral(", ")));
    return probed;
}

// Ranges of about rowsPerPart rows each over the table's rowids, the first from the smallest
// rowid there can be and the last to the largest, so that no row falls between them.
QList<RowRange> rowRanges(
    const Handle &handle, qsizetype table, const QString &name, int rowsPerPart)
{
    // The ends of the rowids are found at once; counting the rows would read the whole table.
    Query bounds(handle,
        QStringLiteral("SELECT min(rowid), max(rowid) FROM %1 NOT INDEXED")
            .arg(SqlDialect::quote(name)));
    bounds.next();
    // An aggregate gives one row even for an empty table, with nulls. Both ends are then 0, and a
    // single range over all rowids comes out.
    const qint64 lowest = bounds.isNull(0) ? 0 : bounds.number(0);
    const qint64 highest = bounds.isNull(1) ? 0 : bounds.number(1);
    bounds.next();
    // Unsigned, because rowids can be negative and the distance can exceed a qint64.
    const auto span = static_cast<quint64>(highest) - static_cast<quint64>(lowest);
    // Rowids 1 to 100000 with 20000 rows per part: the span is 99999, which gives 4 + 1 = 5 parts
    // and a step of 19999. The ranges then start at the smallest qint64, 20000, 39999, 59998 and
    // 79997.
    const quint64 parts = std::min<quint64>(
        MostRowRanges, span / static_cast<quint64>(std::max(1, rowsPerPart)) + 1);
    // At least 1, or the ranges would not advance: a span of 3 with one row per part gives 4
    // parts, and 3 / 4 is 0.
    const quint64 step = std::max<quint64>(1, span / parts);
    QList<RowRange> ranges;
    qint64 first = std::numeric_limits<qint64>::min();
    for (quint64 i = 1; i < parts && i * step <= span; ++i) {
        const auto start = static_cast<qint64>(static_cast<quint64>(lowest) + i * step);
        // Ends right before the next start. A rowid in two ranges would be counted twice and make
        // the table's row count disagree with its indexes.
        ranges << RowRange { table, first, start - 1 };
        first = start;
    }
    ranges << RowRange { table, first, std::numeric_limits<qint64>::max() };
    return ranges;
}

// Everything one read shows at the start: which parts there are.
struct Plan
{
    QList<ProbedTable> probed;
    QList<Part> parts;
};

// Puts the check of the whole file first, then for each table either one TableCheck or its row
// ranges followed by its index counts. The parts name a probed table by its position, so probed
// must keep its order afterwards.
Plan plan(const Handle &handle, int rowsPerPart)
{
    Plan result;
    result.parts << WholeFileQuickCheck {};
    struct Listed
    {
        QString name;
        bool probe;
    };
    QList<Listed> tables;
    {
        // Views and virtual tables have other types and are left out; the shadow tables in which
        // virtual tables keep their data are included.
        Query list(handle,
            QStringLiteral("SELECT name, wr FROM pragma_table_list WHERE schema = 'main' "
                           "AND type IN ('table', 'shadow') ORDER BY name"));
        while (list.next()) {
            // SQLite's own tables and those without rowid are checked whole
            const QString name = list.text(0);
            tables << Listed { name,
                list.number(1) == 0 && !name.startsWith(u"sqlite_", Qt::CaseInsensitive) };
        }
    }
    for (const Listed &listed : std::as_const(tables)) {
        const QString &table = listed.name;
        std::optional<ProbedTable> probed;
        if (listed.probe)
            probed = probedTable(handle, table);
        if (!probed) {
            result.parts << TableCheck { table };
            continue;
        }
        const qsizetype index = result.probed.size();
        result.probed << *probed;
        for (const RowRange &range : rowRanges(handle, index, table, rowsPerPart))
            result.parts << range;
        result.parts << IndexCounts { index };
    }
    return result;
}

QString verdictOf(Query &query)
{
    // SQLite answers with the single row "ok" when it finds nothing, which becomes an empty
    // verdict; otherwise each row is one problem.
    QStringList lines;
    while (query.next())
        lines << query.text(0);
    if (lines == QStringList { QStringLiteral("ok") })
        return {};
    return lines.join(u'\n');
}

// What the parts share: the next part to take, the findings, the rows each probed table counted,
// and the connections, so that a stop can interrupt them.
class Shared
{
public:
    // The sizes are read from m_plan, as the parameter has been moved from by then. This needs
    // m_plan to be declared before m_rows and m_entries.
    explicit Shared(Plan plan)
        : m_plan(std::move(plan))
        , m_rows(m_plan.probed.size(), 0)
        , m_entries(m_plan.probed.size())
    { }

    const Plan &plan() const { return m_plan; }
    int total() const { return int(m_plan.parts.size()); }
    int done() const { return m_done; }
    // After a stop this is true while workers may still be running; run joins them before it reads
    // the results.
    bool finished() const { return m_done == total() || m_stopped; }

    std::optional<Part> take()
    {
        if (m_stopped)
            return std::nullopt;
        // The atomic increment gives each part to one worker. The counter runs past the end, as
        // every worker asks once more: 10 parts and 4 workers leave it at 14.
        const int next = m_next++;
        if (next >= total())
            return std::nullopt;
        return m_plan.parts.at(next);
    }

    void partDone()
    {
        {
            // m_done is atomic, but without the lock the change and its notification could fall
            // between the waiting thread's test of finished() and its sleep, and be missed.
            const std::lock_guard lock(m_mutex);
            ++m_done;
        }
        m_changed.notify_all();
    }

    void find(const QString &finding)
    {
        const std::lock_guard lock(m_mutex);
        m_findings << finding;
    }

    // Damage becomes a finding, so run answers Damaged; of other failures the first is kept for
    // run to throw. Either way the remaining work is stopped.
    void fail(const Failure &failure)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopped)
                return; // an interrupted statement's own failure
            if (failure.damage())
                m_findings << failure.text;
            else if (!m_failure)
                m_failure = failure;
        }
        // Called after the lock is released, because stop() takes the same mutex and std::mutex is
        // not recursive.
        stop();
    }

    void stop()
    {
        {
            // The same lock guards attach and detach, so a connection in the list has not been
            // closed yet. One attached later finds m_stopped set, and take() gives it no part.
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
            for (sqlite3 *db : m_connections)
                sqlite3_interrupt(db);
        }
        m_changed.notify_all();
    }

    // missing has one number for each index, in the order of ProbedTable::indexes. The rows of all
    // ranges add up in m_rows.
    void addRows(qsizetype table, qint64 rows, const QList<qint64> &missing)
    {
        const std::lock_guard lock(m_mutex);
        m_rows[table] += rows;
        for (qsizetype i = 0; i < missing.size(); ++i) {
            if (missing[i] != 0) {
                m_findings << QStringLiteral("%1 Zeilen der Tabelle %2 fehlen im Index %3")
                                  .arg(missing[i])
                                  .arg(m_plan.probed.at(table).name,
                                      m_plan.probed.at(table).indexes.at(i).name);
            }
        }
    }

    void setEntries(qsizetype table, QList<qint64> entries)
    {
        const std::lock_guard lock(m_mutex);
        m_entries[table] = std::move(entries);
    }

    void attach(sqlite3 *db)
    {
        const std::lock_guard lock(m_mutex);
        m_connections.push_back(db);
        if (m_stopped)
            sqlite3_interrupt(db);
    }
    void detach(sqlite3 *db)
    {
        const std::lock_guard lock(m_mutex);
        std::erase(m_connections, db);
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        // Wakes at the end or on a stop, otherwise after ProgressEvery, so run can report progress
        // during a long part too.
        m_changed.wait_for(lock, ProgressEvery, [this] { return finished(); });
    }

    // After all parts: the rows counted against each index's entries, as integrity_check does.
    void compareCounts()
    {
        // The probes find rows without an entry; this finds entries without a row, such as 5
        // entries for 4 rows. It takes no lock and must run after the workers have joined.
        for (qsizetype table = 0; table < m_plan.probed.size(); ++table) {
            const ProbedTable &probed = m_plan.probed.at(table);
            for (qsizetype i = 0; i < probed.indexes.size(); ++i) {
                // Counts that were never set read as -1, which no number of rows equals.
                if (m_entries[table].value(i, -1) != m_rows[table]) {
                    m_findings << QStringLiteral("wrong # of entries in index %1 (%2 statt %3)")
                                      .arg(probed.indexes.at(i).name)
                                      .arg(m_entries[table].value(i, -1))
                                      .arg(m_rows[table]);
                }
            }
        }
    }

    bool stopped() const { return m_stopped; }
    // This and findings() read without the lock, so they are for the time after the workers have
    // joined.
    const std::optional<Failure> &failure() const { return m_failure; }
    QStringList findings() const { return m_findings; }

private:
    // Does not change after construction, which lets the workers read it without the lock.
    const Plan m_plan;
    std::atomic<int> m_next { 0 };
    std::atomic<int> m_done { 0 };
    std::atomic<bool> m_stopped { false };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<sqlite3 *> m_connections;
    QList<qint64> m_rows;
    QList<QList<qint64>> m_entries;
    QStringList m_findings;
    std::optional<Failure> m_failure;
};

// Runs one part to its end on the worker's own connection and hands the result to shared. A
// Failure passes through to work, which stops the check.
void runPart(const Handle &handle, Shared &shared, const Part &part)
{
    if (std::holds_alternative<WholeFileQuickCheck>(part)) {
        Query query(handle, QStringLiteral("PRAGMA quick_check"));
        const QString verdict = verdictOf(query);
        if (!verdict.isEmpty())
            shared.find(verdict);
    } else if (const auto *table = std::get_if<TableCheck>(&part)) {
        Query query(handle, QStringLiteral("SELECT * FROM pragma_integrity_check(?1)"));
        query.bind(1, table->table);
        const QString verdict = verdictOf(query);
        if (!verdict.isEmpty())
            shared.find(verdict);
    } else if (const auto *range = std::get_if<RowRange>(&part)) {
        const ProbedTable &probed = shared.plan().probed.at(range->table);
        Query query(handle, probed.probeSql);
        query.bind(1, range->first).bind(2, range->last);
        query.next();
        QList<qint64> missing(probed.indexes.size());
        // Columns 0 and 1 are the number of rows and the count over lastColumn, so index i has its
        // number in column i + 2. In a range without rows sum gives null, which reads as 0:
        // nothing missing.
        for (qsizetype i = 0; i < missing.size(); ++i)
            missing[i] = query.number(int(i) + 2);
        shared.addRows(range->table, query.number(0), missing);
        // Steps past the only row, so that the statement runs to its end.
        query.next();
    } else if (const auto *counts = std::get_if<IndexCounts>(&part)) {
        const ProbedTable &probed = shared.plan().probed.at(counts->table);
        Query query(handle, probed.countSql);
        query.next();
        QList<qint64> entries(probed.indexes.size());
        for (qsizetype i = 0; i < entries.size(); ++i)
            entries[i] = query.number(int(i));
        shared.setEntries(counts->table, std::move(entries));
        query.next();
    }
}

void work(const QString &file, Shared &shared)
{
    try {
        const Handle handle(file);
        shared.attach(handle.db());
        // The inner try makes a failed part still reach detach() while the connection is open; the
        // outer one takes a failure to open the file.
        try {
            while (const std::optional<Part> part = shared.take()) {
                runPart(handle, shared, *part);
                shared.partDone();
            }
        } catch (const Failure &failure) {
            shared.fail(failure);
        }
        shared.detach(handle.db());
    } catch (const Failure &failure) {
        shared.fail(failure);
    }
}

} // namespace

Result run(const QString &file, const Progress &progress, int rowsPerPart, int connections)
{
    std::optional<Shared> shared;
    try {
        const Handle handle(file);
        // The planning connection is closed at the end of this block, before the workers open
        // theirs.
        shared.emplace(plan(handle, rowsPerPart));
    } catch (const Failure &failure) {
        // A file that is no database at all ends here too, as Damaged and not as an exception.
        if (failure.damage())
            return { Outcome::Damaged, failure.text };
        throw KundoraError::dataAccess(readFailure(file), failure.text);
    }
    // No more workers than parts: 8 cores and 3 parts give 3. The plan always has the whole-file
    // check, so the upper bound is at least 1, as std::clamp requires.
    const int workers = std::clamp(
        connections > 0 ? connections : QThread::idealThreadCount(), 1, shared->total());
    {
        // The end of this block joins the threads, also after a stop; everything below relies on
        // that.
        std::vector<std::jthread> threads;
        threads.reserve(size_t(workers));
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([&file, &shared] { work(file, *shared); });
        for (;;) {
            // Read before progress is told, so that the round that ends the loop after the last
            // part still reports the full number.
            const bool finished = shared->finished();
            if (progress && !shared->stopped() && !progress(shared->done(), shared->total()))
                shared->stop();
            if (finished || shared->stopped())
                break;
            shared->wait();
        }
    }
    // A failure to read comes before any findings, since the check is then incomplete.
    if (const std::optional<Failure> &failure = shared->failure())
        throw KundoraError::dataAccess(readFailure(file), failure->text);
    // A check stopped after something was found still answers Damaged.
    if (shared->stopped() && shared->findings().isEmpty())
        return { Outcome::Stopped, {} };
    // Every part has run here, as a stop without findings has returned above. Counts from an
    // unfinished check would differ without any damage.
    if (shared->findings().isEmpty())
        shared->compareCounts();
    const QStringList findings = shared->findings();
    if (!findings.isEmpty())
        return { Outcome::Damaged, findings.join(u'\n') };
    return {};
}

} // namespace IntegrityCheck
