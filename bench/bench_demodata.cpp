// Times the demo-data run headless at the default size and at the largest size a user can ask
// for, each against floors that write the very same rows (compared) in one transaction:
//  - the honest floor: the same rows, schema and session settings, the same bulk-load steps
//    around the rows as the run (on SQLite the data layer's own BulkLoad), every stored column
//    filled (sort keys, search index, the order lines' prices), the rows sent by a bare loop of
//    prepared inserts on the C interface (sqlite3 / libpq); goal at the largest size: the run
//    at most 1.0x this floor.
//  - SQLite also: the honest floor of grouped rows, the same with as many rows in one INSERT as
//    the run's writer puts in one, for comparison (as COPY is on PostgreSQL).
//  - for comparison, the floors of before: SQLite, a bare loop of prepared inserts with every
//    constraint and index live and the sort keys left empty; PostgreSQL, COPY through libpq
//    (the run within 3x of it).
// PostgreSQL with --server HOST [--port N], instead of SQLite; the server's data is replaced,
// so only with KUNDORA_BENCH_PG_WIPE=yes.
// Every figure is the min / median / max of --runs N paired runs (5 unless told), the ratio
// taken within each pair, so that a machine shared with other work still compares like with
// like; on SQLite the run and its honest floors take turns at going first. Next to them: the
// run's time over its floor within each pair, and the time the generators take to draw the same
// rows into memory, which is what the run does and its floor does not.

#include "ServerWipeGuard.h"
#include "data/BulkLoad.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/DriverHandle.h"
#include "data/KundoraError.h"
#include "data/RandomSource.h"
#include "data/Recordset.h"
#include "data/RowWriter.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "data/SqliteFunctions.h"
#include "demodata/DemoDataGenerator.h"
#include "demodata/DemoDataRun.h"
#include "demodata/RowSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

struct Spread
{
    QList<double> values;
    double min() const { return *std::min_element(values.cbegin(), values.cend()); }
    double max() const { return *std::max_element(values.cbegin(), values.cend()); }
    double median() const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const qsizetype n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    QString seconds() const
    {
        return QStringLiteral("min %1 / median %2 / max %3 s")
            .arg(min(), 0, 'f', 3)
            .arg(median(), 0, 'f', 3)
            .arg(max(), 0, 'f', 3);
    }
    QString ratio() const
    {
        return QStringLiteral("min %1x / median %2x / max %3x")
            .arg(min(), 0, 'f', 2)
            .arg(median(), 0, 'f', 2)
            .arg(max(), 0, 'f', 2);
    }
};

// Rows kept in memory, each field at its column's position.
class MemoryRows : public RowSink
{
public:
    explicit MemoryRows(Table table)
        : m_table(Schema::table(table))
    { }

    void addNew() override { m_rows.append(QList<FieldValue>(m_table.columns.size())); }
    void setField(const QString &name, const FieldValue &value) override
    {
        m_rows.last()[m_table.indexOf(name)] = value;
    }
    int column(const QString &name) override { return m_table.indexOf(name); }
    void set(int column, const FieldValue &value) override { m_rows.last()[column] = value; }
    FieldValue field(const QString &name) override
    {
        return m_rows.last().at(m_table.indexOf(name));
    }
    void update() override { }

    const TableInfo &table() const { return m_table; }
    const QList<QList<FieldValue>> &rows() const { return m_rows; }

private:
    const TableInfo &m_table;
    QList<QList<FieldValue>> m_rows;
};

// A value as SQLite's C interface binds it, prepared before the clock starts.
struct Cell
{
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
};

struct PreparedTable
{
    Table table = Table::Kunden;
    QByteArray insert;
    int columns = 0;
    QList<Cell> cells; // row after row
    qsizetype rowCount() const { return columns ? cells.size() / columns : 0; }
};

PreparedTable prepare(const MemoryRows &rows, const SqlDialect &dialect)
{
    PreparedTable prepared;
    prepared.table = rows.table().table;
    prepared.insert = dialect.insert(rows.table().table).toUtf8();
    prepared.columns = int(rows.table().columns.size()) - 1;
    prepared.cells.reserve(rows.rows().size() * prepared.columns);
    for (const QList<FieldValue> &row : rows.rows()) {
        for (qsizetype i = 1; i < row.size(); ++i) {
            const QVariant value = dialect.toStorage(rows.table().columns.at(i), row.at(i));
            Cell cell;
            switch (value.metaType().id()) {
            case QMetaType::UnknownType:
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
                cell.kind = Cell::Kind::Integer;
                cell.integer = value.toLongLong();
                break;
            case QMetaType::Double:
                cell.kind = Cell::Kind::Real;
                cell.real = value.toDouble();
                break;
            default:
                cell.kind = Cell::Kind::Text;
                cell.text = value.toString().toUtf8();
                break;
            }
            prepared.cells.append(std::move(cell));
        }
    }
    return prepared;
}

void check(int result, sqlite3 *db, const char *what)
{
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        throw KundoraError::dataAccess(QStringLiteral("%1: %2").arg(
            QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
    }
}

void execute(sqlite3 *db, const QString &statement)
{
    check(sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr), db,
        statement.toUtf8().constData());
}

// A connection to the file with the session's settings; with the program's functions where
// the bulk-load steps need them to fill the sort keys.
sqlite3 *openFile(const QString &file, const QStringList &sessionSetup, bool functions)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db,
        "open");
    if (functions && !SqliteFunctions::install(db))
        throw KundoraError::dataAccess(QStringLiteral("functions not installed"));
    for (const QString &statement : sessionSetup)
        execute(db, statement);
    return db;
}

void bind(sqlite3 *db, sqlite3_stmt *insert, int parameter, const Cell &cell)
{
    int result = SQLITE_OK;
    switch (cell.kind) {
    case Cell::Kind::Null:
        result = sqlite3_bind_null(insert, parameter);
        break;
    case Cell::Kind::Integer:
        result = sqlite3_bind_int64(insert, parameter, cell.integer);
        break;
    case Cell::Kind::Real:
        result = sqlite3_bind_double(insert, parameter, cell.real);
        break;
    case Cell::Kind::Text:
        result = sqlite3_bind_text(
            insert, parameter, cell.text.constData(), int(cell.text.size()), SQLITE_STATIC);
        break;
    }
    check(result, db, "bind");
}

sqlite3_stmt *prepareInsert(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *insert = nullptr;
    check(
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &insert, nullptr), db, "prepare");
    return insert;
}

// What the floors send: one prepared insert per table, bind, step, reset; a row a statement,
// or (rowsPerStatement above 1) as many rows a statement as the run's writer puts in one, the
// rest in one statement for them.
void insertRows(sqlite3 *db, const QList<PreparedTable> &tables, int rowsPerStatement = 1)
{
    for (const PreparedTable &table : tables) {
        const BulkLoadSql &bulkLoad = BulkLoadSql::of(SqlDialect::Kind::SQLite);
        const int perStatement = rowsPerStatement > 1
            ? std::clamp(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / table.columns, 1,
                rowsPerStatement)
            : 1;
        sqlite3_stmt *insert = perStatement > 1
            ? prepareInsert(db, bulkLoad.insert(table.table, perStatement).toUtf8())
            : prepareInsert(db, table.insert);
        const Cell *cell = table.cells.constData();
        for (qsizetype row = 0; row < table.rowCount(); row += perStatement) {
            const qsizetype rows = std::min<qsizetype>(perStatement, table.rowCount() - row);
            sqlite3_stmt *statement = insert;
            if (rows < perStatement) {
                sqlite3_finalize(insert);
                insert = prepareInsert(db, bulkLoad.insert(table.table, int(rows)).toUtf8());
                statement = insert;
            }
            const int values = int(rows) * table.columns;
            for (int parameter = 1; parameter <= values; ++parameter, ++cell)
                bind(db, statement, parameter, *cell);
            check(sqlite3_step(statement), db, "insert");
            sqlite3_reset(statement);
        }
        sqlite3_finalize(insert);
    }
}

// The floor of before: the rows alone in one transaction, every constraint and index live.
double rawInserts(
    const QString &file, const QStringList &sessionSetup, const QList<PreparedTable> &tables)
{
    sqlite3 *db = openFile(file, sessionSetup, false);
    QElapsedTimer timer;
    timer.start();
    execute(db, QStringLiteral("BEGIN"));
    insertRows(db, tables);
    execute(db, QStringLiteral("COMMIT"));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

// The honest floor: the same inserts inside the data layer's own bulk load (BulkLoad) on a
// connection of the program, so that the steps around the rows, the sort keys, the search index
// and the order lines' prices are the run's; only the rows go through the bare loop.
double honestInserts(
    const ConnectionSetting &setting, const QList<PreparedTable> &tables, int rowsPerStatement = 1)
{
    Connection cn(setting);
    sqlite3 *db = DriverHandle::sqlite(cn.database());
    QElapsedTimer timer;
    timer.start();
    {
        BulkLoad load(cn);
        insertRows(db, tables, rowsPerStatement);
        if (cn.hasOrderLinePrices())
            cn.execute(Statement::PriceOrderLinesFromArticles);
        load.commit();
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// How many surnames lack their stored key, or have one that is not theirs.
qint64 keylessSurnames(const ConnectionSetting &setting)
{
    Connection cn(setting);
    if (!cn.hasCustomerSortKey())
        return 0;
    QSqlQuery query = cn.prepare(
        QStringLiteral("SELECT COUNT(*) FROM \"Kunden\" WHERE \"Nachname\" IS NOT NULL "
                       "AND \"NachnameSortierung\" IS NOT kundora_sortkey(\"Nachname\")"));
    cn.exec(query);
    return query.next() ? query.value(0).toLongLong() : -1;
}

// Every row of a table as the data layer reads it, by key, for the check that both sides agree.
QList<QList<FieldValue>> readAll(Connection &cn, Table table)
{
    QList<QList<FieldValue>> rows;
    Recordset rs(cn, table);
    while (!rs.eof()) {
        QList<FieldValue> row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row << rs.field(i);
        rows << row;
        rs.moveNext();
    }
    std::sort(rows.begin(), rows.end(), [](const QList<FieldValue> &a, const QList<FieldValue> &b) {
        return a.front().toInt32() < b.front().toInt32();
    });
    return rows;
}

struct Size
{
    const char *name;
    DemoDataRun::Counts counts;
    bool hasGoal;
};

QString number(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

QString countsText(const DemoDataRun::Counts &c)
{
    return QStringLiteral(
        "%1 customers, %2 articles, < %3 orders a month for %4 months, <= %5 lines an order")
        .arg(number(c.kundendaten), number(c.artikeldaten), number(c.bestellungenProMonat),
            number(c.testdatenMonate), number(c.artikelProBestellung));
}

struct GeneratedRows
{
    MemoryRows kunden { Table::Kunden };
    MemoryRows artikel { Table::Artikel };
    MemoryRows bestellungen { Table::Bestellungen };
    qint64 count() const
    {
        return kunden.rows().size() + artikel.rows().size() + bestellungen.rows().size();
    }
};

// The same rows from the same draws as a run that finds these keys after writing its
// customers and articles.
void generate(GeneratedRows &rows, const DemoDataRun::Counts &counts,
    const QList<qint32> &customerKeys, const QList<qint32> &articleKeys)
{
    DefaultRandomSource random;
    RandomSource::Override use(random);
    DemoDataGenerator::generateCustomers(rows.kunden, counts.kundendaten);
    DemoDataGenerator::generateArticles(rows.artikel, counts.artikeldaten);
    DemoDataGenerator::generateOrders(rows.bestellungen, customerKeys, articleKeys,
        counts.bestellungenProMonat, counts.testdatenMonate, counts.artikelProBestellung);
}

QList<qint32> numbersFromOne(qint16 count)
{
    QList<qint32> keys;
    for (qint32 key = 1; key <= qMax<qint32>(count, 0); ++key)
        keys << key;
    return keys;
}

void printLine(const QString &text)
{
    out() << text << "\n";
    out().flush();
}

bool runSqlite(const Size &size, const QTemporaryDir &folder, int runs)
{
    const DemoDataRun::Counts &counts = size.counts;
    printLine(
        QStringLiteral("== SQLite, %1: %2").arg(QLatin1String(size.name), countsText(counts)));

    // A new file numbers from 1.
    GeneratedRows generated;
    generate(
        generated, counts, numbersFromOne(counts.kundendaten), numbersFromOne(counts.artikeldaten));

    Spread run;
    Spread floor;
    Spread ratio;
    Spread honest;
    Spread honestRatio;
    Spread grouped;
    Spread groupedRatio;
    bool same = true;
    qint64 keyless = 0;
    qint64 honestKeyless = 0;
    qint64 groupedKeyless = 0;
    Spread generation;
    Spread excess;
    for (int attempt = 1; attempt <= runs; ++attempt) {
        // The run as the dialog makes it, on a new file.
        ConnectionSetting runSetting;
        runSetting.sqliteFile = folder.filePath(
            QStringLiteral("run-%1-%2.sqlite").arg(QLatin1String(size.name)).arg(attempt));
        double runSeconds = 0;
        const auto timeRun = [&] {
            DefaultRandomSource random;
            RandomSource::Override use(random);
            Connection cn(runSetting);
            QElapsedTimer timer;
            timer.start();
            DemoDataRun::run(cn, counts);
            runSeconds = double(timer.nsecsElapsed()) / 1e9;
        };

        ConnectionSetting rawSetting;
        rawSetting.sqliteFile = folder.filePath(
            QStringLiteral("raw-%1-%2.sqlite").arg(QLatin1String(size.name)).arg(attempt));
        QStringList sessionSetup;
        QList<PreparedTable> tables;
        {
            Connection schema(rawSetting); // the identical schema, made by the data layer
            sessionSetup = schema.dialect().sessionSetup();
            for (const MemoryRows *rows :
                { &generated.kunden, &generated.artikel, &generated.bestellungen })
                tables << prepare(*rows, schema.dialect());
        }

        ConnectionSetting honestSetting;
        honestSetting.sqliteFile = folder.filePath(
            QStringLiteral("honest-%1-%2.sqlite").arg(QLatin1String(size.name)).arg(attempt));
        ConnectionSetting groupedSetting;
        groupedSetting.sqliteFile = folder.filePath(
            QStringLiteral("grouped-%1-%2.sqlite").arg(QLatin1String(size.name)).arg(attempt));
        double honestSeconds = 0;
        double groupedSeconds = 0;
        // The run and its honest floors take turns at going first, so that none always finds
        // the machine as another left it.
        const std::function<void()> timed[] = {
            timeRun,
            [&] { honestSeconds = honestInserts(honestSetting, tables); },
            [&] {
                groupedSeconds
                    = honestInserts(groupedSetting, tables, RowWriter::SqliteRowsPerStatement);
            },
        };
        for (int i = 0; i < 3; ++i)
            timed[(attempt + i) % 3]();
        const double rawSeconds = rawInserts(rawSetting.sqlitePath(), sessionSetup, tables);

        // What the run does that its floor does not: drawing the rows.
        {
            GeneratedRows again;
            QElapsedTimer timer;
            timer.start();
            generate(again, counts, numbersFromOne(counts.kundendaten),
                numbersFromOne(counts.artikeldaten));
            generation.values << double(timer.nsecsElapsed()) / 1e9;
        }
        excess.values << runSeconds - honestSeconds;

        if (attempt == 1) {
            // Both files must hold the same rows, or the comparison means nothing.
            Connection runCn(runSetting);
            Connection rawCn(rawSetting);
            Connection honestCn(honestSetting);
            Connection groupedCn(groupedSetting);
            for (const Table table : Schema::allTables()) {
                const QList<QList<FieldValue>> written = readAll(runCn, table);
                if (written != readAll(rawCn, table) || written != readAll(honestCn, table)
                    || written != readAll(groupedCn, table)) {
                    printLine(QStringLiteral("   MISMATCH in %1").arg(Schema::table(table).name));
                    same = false;
                }
            }
            keyless = keylessSurnames(runSetting);
            honestKeyless = keylessSurnames(honestSetting);
            groupedKeyless = keylessSurnames(groupedSetting);
        }
        QFile::remove(runSetting.sqlitePath());
        QFile::remove(rawSetting.sqlitePath());
        QFile::remove(honestSetting.sqlitePath());
        QFile::remove(groupedSetting.sqlitePath());
        run.values << runSeconds;
        floor.values << rawSeconds;
        ratio.values << runSeconds / rawSeconds;
        honest.values << honestSeconds;
        honestRatio.values << runSeconds / honestSeconds;
        grouped.values << groupedSeconds;
        groupedRatio.values << runSeconds / groupedSeconds;
    }

    const qint64 rows = generated.count();
    printLine(
        QStringLiteral("   rows: %1 Kunden + %2 Artikel + %3 Bestellungen = %4; rows identical: %5")
            .arg(number(generated.kunden.rows().size()), number(generated.artikel.rows().size()),
                number(generated.bestellungen.rows().size()), number(rows),
                same ? QStringLiteral("yes") : QStringLiteral("NO")));
    printLine(QStringLiteral("   surnames without their right sort key: run %1, honest floor %2, "
                             "honest floor of grouped rows %3")
                  .arg(keyless)
                  .arg(honestKeyless)
                  .arg(groupedKeyless));
    printLine(QStringLiteral("   demo-data run:                %1  (median %2 rows/s)")
                  .arg(run.seconds(), number(qint64(double(rows) / run.median()))));
    printLine(
        QStringLiteral("   honest floor, the run's bulk load, every stored column filled: %1  "
                       "(median %2 rows/s)")
            .arg(honest.seconds(), number(qint64(double(rows) / honest.median()))));
    printLine(QStringLiteral("   honest floor of grouped rows, the same with %1 rows an INSERT as "
                             "the run's writer: %2  (median %3 rows/s)")
                  .arg(RowWriter::SqliteRowsPerStatement)
                  .arg(grouped.seconds(), number(qint64(double(rows) / grouped.median()))));
    printLine(QStringLiteral("   run - honest floor, per pair: %1; the same rows drawn into memory "
                             "alone: %2")
                  .arg(excess.seconds(), generation.seconds()));
    printLine(QStringLiteral("   floor of before, prepared-insert loop, no sort keys: %1  "
                             "(median %2 rows/s)")
                  .arg(floor.seconds(), number(qint64(double(rows) / floor.median()))));
    printLine(
        QStringLiteral("   run / honest floor over %1 paired runs: %2   goal: at most 1.00x%3")
            .arg(runs)
            .arg(honestRatio.ratio(),
                size.hasGoal ? (honestRatio.median() <= 1.0 ? QStringLiteral(", met")
                                                            : QStringLiteral(", MISSED"))
                             : QStringLiteral(" at the largest size; shown for comparison")));
    printLine(QStringLiteral("   run / honest floor of grouped rows over %1 paired runs: %2   "
                             "(for comparison)")
                  .arg(runs)
                  .arg(groupedRatio.ratio()));
    printLine(QStringLiteral("   run / floor of before over %1 paired runs: %2   (for comparison)")
                  .arg(runs)
                  .arg(ratio.ratio()));
    return same;
}

QByteArray isoDate(QDate date)
{
    return date.toString(Qt::ISODate).toLatin1();
}

// A value as PostgreSQL reads it in text form; a null QByteArray for NULL.
QByteArray plainValue(const Column &column, const FieldValue &value)
{
    if (value.isNull())
        return QByteArray();
    switch (column.type) {
    case ColumnType::Date:
        return isoDate(value.toDate().date());
    case ColumnType::Currency:
        return value.toCurrency().toDecimalText().toLatin1();
    case ColumnType::Int16:
        return QByteArray::number(value.toInt16());
    case ColumnType::Key:
    case ColumnType::WholeNumber:
    case ColumnType::Reference:
        return QByteArray::number(value.toInt32());
    case ColumnType::Text:
    case ColumnType::PostalCode:
        break;
    }
    const QString text
        = column.type == ColumnType::PostalCode && value.kind() != FieldValue::Kind::Text
        ? QString::number(qint64(value.toDouble()))
        : value.toText();
    // an empty text is not NULL
    const QByteArray utf8 = text.toUtf8();
    return utf8.isNull() ? QByteArray("", 0) : utf8;
}

// COPY text: tab between columns, \N for null, backslash escapes.
void appendCopyValue(QByteArray &line, const Column &column, const FieldValue &value)
{
    const QByteArray plain = plainValue(column, value);
    if (plain.isNull()) {
        line += "\\N";
        return;
    }
    for (const char c : plain) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// One table's rows as COPY data, with the keys given (the run's, in the order it wrote them).
QByteArray copyData(const MemoryRows &rows, const QList<qint32> &keys)
{
    QByteArray data;
    const QList<Column> &columns = rows.table().columns;
    for (qsizetype r = 0; r < rows.rows().size(); ++r) {
        const QList<FieldValue> &row = rows.rows().at(r);
        data += QByteArray::number(keys.at(r));
        for (qsizetype i = 1; i < columns.size(); ++i) {
            data += '\t';
            appendCopyValue(data, columns.at(i), row.at(i));
        }
        data += '\n';
    }
    return data;
}

class Postgres
{
public:
    explicit Postgres(const ConnectionSetting &setting)
    {
        const QByteArray info = QStringLiteral("host='%1' port=%2 dbname='%3'")
                                    .arg(setting.host)
                                    .arg(setting.port > 0 ? setting.port : 5432)
                                    .arg(ConnectionSetting::Catalog)
                                    .toUtf8();
        m_conn = PQconnectdb(info.constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail("connect");
        exec("SET client_encoding TO 'UTF8'");
    }
    ~Postgres() { PQfinish(m_conn); }
    Postgres(const Postgres &) = delete;
    Postgres &operator=(const Postgres &) = delete;

    void exec(const QByteArray &sql)
    {
        PGresult *result = PQexec(m_conn, sql.constData());
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(sql.constData());
    }

    void copy(const QByteArray &sql, const QByteArray &data)
    {
        PGresult *result = PQexec(m_conn, sql.constData());
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status != PGRES_COPY_IN)
            fail(sql.constData());
        constexpr qsizetype Chunk = 1 << 16;
        for (qsizetype at = 0; at < data.size(); at += Chunk) {
            if (PQputCopyData(m_conn, data.constData() + at, int(qMin(Chunk, data.size() - at)))
                != 1)
                fail("COPY data");
        }
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            fail("COPY end");
        bool failed = false;
        while (PGresult *end = PQgetResult(m_conn)) {
            failed = failed || PQresultStatus(end) != PGRES_COMMAND_OK;
            PQclear(end);
        }
        if (failed)
            fail(sql.constData());
    }

    // One prepared insert sent per row, as a program's bound statement would be, each answer
    // waited for.
    void insertRows(const QByteArray &sql, const QList<QList<QByteArray>> &rows, int columns)
    {
        PGresult *prepared = PQprepare(m_conn, "floor_insert", sql.constData(), columns, nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
        if (!ok)
            fail(sql.constData());
        QList<const char *> values(columns);
        for (const QList<QByteArray> &row : rows) {
            for (int i = 0; i < columns; ++i)
                values[i] = row.at(i).isNull() ? nullptr : row.at(i).constData();
            PGresult *result = PQexecPrepared(
                m_conn, "floor_insert", columns, values.constData(), nullptr, nullptr, 0);
            const bool inserted = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!inserted)
                fail(sql.constData());
        }
        exec("DEALLOCATE floor_insert");
    }

private:
    [[noreturn]] void fail(const char *what)
    {
        throw KundoraError::dataAccess(QStringLiteral("%1: %2").arg(
            QString::fromUtf8(what), QString::fromUtf8(PQerrorMessage(m_conn))));
    }

    PGconn *m_conn = nullptr;
};

QList<qint32> keysOf(const QList<QList<FieldValue>> &rows)
{
    QList<qint32> keys;
    keys.reserve(rows.size());
    for (const QList<FieldValue> &row : rows)
        keys << row.front().toInt32();
    return keys;
}

struct Timing
{
    double whole = 0; // the wipe and the rows
    double rows = 0; // the rows alone
};

// What both server floors do: one transaction that empties the tables like the run, then
// writes the rows; the rows are also timed apart from the wipe.
template <class Write> Timing wipeAndWrite(Postgres &pg, const SqlDialect &dialect, Write write)
{
    QElapsedTimer timer;
    timer.start();
    pg.exec("BEGIN");
    for (const Statement statement :
        { Statement::DeleteOrderLines, Statement::DeleteArticles, Statement::DeleteCustomers })
        pg.exec(dialect.bulkLoad().statement(statement).toUtf8());
    const qint64 wiped = timer.nsecsElapsed();
    write();
    pg.exec("COMMIT");
    const qint64 done = timer.nsecsElapsed();
    return { double(done) / 1e9, double(done - wiped) / 1e9 };
}

// The floor of before: the same rows with the run's keys by COPY.
Timing copyFloor(const ConnectionSetting &setting, const SqlDialect &dialect,
    const GeneratedRows &rows, const QList<QList<qint32>> &keys)
{
    const QList<QByteArray> data { copyData(rows.kunden, keys[0]), copyData(rows.artikel, keys[1]),
        copyData(rows.bestellungen, keys[2]) };
    Postgres pg(setting);
    return wipeAndWrite(pg, dialect, [&] {
        int index = 0;
        for (const Table table : Schema::allTables()) {
            QStringList columns;
            for (const Column &column : Schema::table(table).columns)
                columns << dialect.quote(column.name);
            pg.copy(QStringLiteral("COPY %1 (%2) FROM STDIN")
                        .arg(dialect.quote(Schema::table(table).name),
                            columns.join(QStringLiteral(", ")))
                        .toUtf8(),
                data[index++]);
        }
    });
}

// The honest floor: the same rows with the run's keys, one bound insert each through libpq,
// and the order lines' prices filled as the run fills them (the run takes no other bulk-load
// steps on a server).
Timing insertFloor(const ConnectionSetting &setting, const SqlDialect &dialect,
    const GeneratedRows &rows, const QList<QList<qint32>> &keys, bool orderLinePrices)
{
    const MemoryRows *tables[] = { &rows.kunden, &rows.artikel, &rows.bestellungen };
    QList<QByteArray> inserts;
    QList<QList<QList<QByteArray>>> values;
    for (int t = 0; t < 3; ++t) {
        const QList<Column> &columns = tables[t]->table().columns;
        QStringList names;
        QStringList placeholders;
        for (const Column &column : columns) {
            names << dialect.quote(column.name);
            placeholders << QStringLiteral("$%1").arg(placeholders.size() + 1);
        }
        inserts << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(dialect.quote(tables[t]->table().name),
                           names.join(QStringLiteral(", ")),
                           placeholders.join(QStringLiteral(", ")))
                       .toUtf8();
        QList<QList<QByteArray>> tableValues;
        for (qsizetype r = 0; r < tables[t]->rows().size(); ++r) {
            const QList<FieldValue> &row = tables[t]->rows().at(r);
            QList<QByteArray> cells { QByteArray::number(keys[t].at(r)) };
            for (qsizetype i = 1; i < columns.size(); ++i)
                cells << plainValue(columns.at(i), row.at(i));
            tableValues << cells;
        }
        values << tableValues;
    }
    Postgres pg(setting);
    return wipeAndWrite(pg, dialect, [&] {
        for (int t = 0; t < 3; ++t)
            pg.insertRows(inserts[t], values[t], int(tables[t]->table().columns.size()));
        if (orderLinePrices)
            pg.exec(dialect.bulkLoad().statement(Statement::PriceOrderLinesFromArticles).toUtf8());
    });
}

bool runServer(const Size &size, const ConnectionSetting &setting, int runs)
{
    const DemoDataRun::Counts &counts = size.counts;
    printLine(QStringLiteral("== PostgreSQL %1, %2: %3")
                  .arg(setting.description(), QLatin1String(size.name), countsText(counts)));
    Spread run;
    Spread floor;
    Spread ratio;
    Spread runRows;
    Spread floorRows;
    Spread rowsRatio;
    Spread honest;
    Spread honestRatio;
    bool same = true;
    qint64 rowCount = 0;
    for (int attempt = 1; attempt <= runs; ++attempt) {
        Connection cn(setting);
        Timing runTime;
        {
            DefaultRandomSource random;
            RandomSource::Override use(random);
            QElapsedTimer timer;
            qint64 wiped = 0;
            timer.start();
            DemoDataRun::run(
                cn, [&counts](DemoDataRun::Input input) { return counts.value(input); },
                [&](DemoDataRun::Stage stage) {
                    if (stage == DemoDataRun::Stage::Customers)
                        wiped = timer.nsecsElapsed();
                    return true;
                });
            const qint64 done = timer.nsecsElapsed();
            runTime = { double(done) / 1e9, double(done - wiped) / 1e9 };
        }
        // The rows the run wrote, and the same rows again from the keys it found.
        QList<QList<QList<FieldValue>>> written;
        for (const Table table : Schema::allTables())
            written << readAll(cn, table);
        GeneratedRows generated;
        {
            Recordset orders(cn, Table::Bestellungen);
            generate(generated, counts, DemoDataGenerator::customerKeys(orders),
                DemoDataGenerator::articleKeys(orders));
        }
        rowCount = generated.count();
        const QList<QList<qint32>> keys { keysOf(written[0]), keysOf(written[1]),
            keysOf(written[2]) };
        // Taking turns, as what follows the run may fare differently.
        Timing copyTime;
        Timing insertTime;
        const auto compare = [&] {
            if (attempt != 1)
                return;
            int index = 0;
            for (const Table table : Schema::allTables()) {
                if (readAll(cn, table) != written[index++]) {
                    printLine(QStringLiteral("   MISMATCH in %1").arg(Schema::table(table).name));
                    same = false;
                }
            }
        };
        if (attempt % 2) {
            copyTime = copyFloor(setting, cn.dialect(), generated, keys);
            compare();
            insertTime
                = insertFloor(setting, cn.dialect(), generated, keys, cn.hasOrderLinePrices());
            compare();
        } else {
            insertTime
                = insertFloor(setting, cn.dialect(), generated, keys, cn.hasOrderLinePrices());
            compare();
            copyTime = copyFloor(setting, cn.dialect(), generated, keys);
            compare();
        }
        honest.values << insertTime.whole;
        honestRatio.values << runTime.whole / insertTime.whole;
        run.values << runTime.whole;
        floor.values << copyTime.whole;
        ratio.values << runTime.whole / copyTime.whole;
        runRows.values << runTime.rows;
        floorRows.values << copyTime.rows;
        rowsRatio.values << runTime.rows / copyTime.rows;
    }
    const QString goal = size.hasGoal ? QStringLiteral("goal: at most 3.00x")
                                      : QStringLiteral("(goal at the largest size)");
    const auto verdict = [&size](const Spread &spread) {
        return size.hasGoal
            ? (spread.median() <= 3.0 ? QStringLiteral(", met") : QStringLiteral(", MISSED"))
            : QString();
    };
    printLine(
        QStringLiteral("   rows: %1 (the wipe before them deletes as many); rows identical: %2")
            .arg(number(rowCount), same ? QStringLiteral("yes") : QStringLiteral("NO")));
    printLine(QStringLiteral("   demo-data run, wipe and rows:  %1").arg(run.seconds()));
    printLine(QStringLiteral("   floor, same wipe and COPY:     %1").arg(floor.seconds()));
    printLine(QStringLiteral("   demo-data run, rows alone:     %1  (median %2 rows/s)")
                  .arg(runRows.seconds(), number(qint64(double(rowCount) / runRows.median()))));
    printLine(QStringLiteral("   floor, COPY alone:             %1  (median %2 rows/s)")
                  .arg(floorRows.seconds(), number(qint64(double(rowCount) / floorRows.median()))));
    printLine(QStringLiteral("   whole run / whole floor over %1 paired runs: %2   %3%4")
                  .arg(runs)
                  .arg(ratio.ratio(), goal, verdict(ratio)));
    printLine(QStringLiteral("   rows alone / COPY alone over %1 paired runs: %2   %3%4")
                  .arg(runs)
                  .arg(rowsRatio.ratio(), goal, verdict(rowsRatio)));
    printLine(QStringLiteral("   honest floor, same wipe and a bound insert a row: %1")
                  .arg(honest.seconds()));
    printLine(QStringLiteral("   whole run / honest floor over %1 paired runs: %2   %3")
                  .arg(runs)
                  .arg(honestRatio.ratio(),
                      size.hasGoal ? (honestRatio.median() <= 1.0
                              ? QStringLiteral("goal: at most 1.00x, met")
                              : QStringLiteral("goal: at most 1.00x, MISSED"))
                                   : QStringLiteral("(goal at the largest size)")));
    return same;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ConnectionSetting server;
    int runs = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--server") && i + 1 < args.size()) {
            server.host = args[++i];
        } else if (args[i] == QStringLiteral("--port") && i + 1 < args.size()) {
            server.port = args[++i].toInt();
        } else if (args[i] == QStringLiteral("--runs") && i + 1 < args.size()) {
            runs = qMax(1, args[++i].toInt());
        } else {
            std::fprintf(stderr, "usage: bench_demodata [--server HOST [--port N]] [--runs N]\n");
            return 2;
        }
    }

    if (!server.isEmbedded() && !serverWipeAllowed("bench_demodata", server.host))
        return 2;

    // The largest run a user can ask for: the counts at the top of the 16-bit range, and as
    // many orders as the 16-bit order numbers allow (120 × 273 = 32,760 at most).
    const Size sizes[] = {
        { "defaults", DemoDataRun::Counts(), false },
        { "largest", DemoDataRun::Counts { 32767, 32767, 274, 120, 10 }, true },
    };
    // Both runs and the in-memory rows see the same month, also across midnight.
    const QDate today = QDate::currentDate();
    DemoDataGenerator::ClockOverride clock([today] { return today; });

    QTemporaryDir folder;
    bool ok = true;
    try {
        if (server.isEmbedded()) {
            for (const Size &size : sizes)
                ok = runSqlite(size, folder, runs) && ok;
        } else {
            for (const Size &size : sizes)
                ok = runServer(size, server, runs) && ok;
        }
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_demodata: error %d: %s\n", error.number(), error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_demodata: %s\n", error.what());
        return 1;
    }
    return ok ? 0 : 1;
}
