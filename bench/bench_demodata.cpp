// Times the demo-data run headless on SQLite at the default size and at the largest size a
// user can ask for, and compares it with the floor: the very same rows written through a bare
// loop of prepared SQLite inserts in one transaction. Optionally also times the run against a
// PostgreSQL server (--server HOST [--port N]); that run replaces the server's data, and runs
// only with KUNDORA_BENCH_PG_WIPE=yes.

#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/KundoraError.h"
#include "data/RandomSource.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "ServerWipeGuard.h"
#include "demodata/RowSink.h"
#include "demodata/DemoDataGenerator.h"
#include "demodata/DemoDataRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

#include <cstdio>
#include <optional>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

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
    QByteArray insert;
    int columns = 0;
    QList<Cell> cells; // row after row
    qsizetype rowCount() const { return columns ? cells.size() / columns : 0; }
};

PreparedTable prepare(const MemoryRows &rows, const SqlDialect &dialect)
{
    PreparedTable prepared;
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

// The floor: one transaction, one prepared insert per table, bind, step, reset.
double rawInserts(
    const QString &file, const QStringList &sessionSetup, const QList<PreparedTable> &tables)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db,
        "open");
    for (const QString &statement : sessionSetup)
        check(sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr), db,
            "setup");

    QElapsedTimer timer;
    timer.start();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (const PreparedTable &table : tables) {
        sqlite3_stmt *insert = nullptr;
        check(sqlite3_prepare_v2(
                  db, table.insert.constData(), int(table.insert.size()), &insert, nullptr),
            db, "prepare");
        const Cell *cell = table.cells.constData();
        for (qsizetype row = 0; row < table.rowCount(); ++row) {
            for (int column = 1; column <= table.columns; ++column, ++cell) {
                switch (cell->kind) {
                case Cell::Kind::Null:
                    sqlite3_bind_null(insert, column);
                    break;
                case Cell::Kind::Integer:
                    sqlite3_bind_int64(insert, column, cell->integer);
                    break;
                case Cell::Kind::Real:
                    sqlite3_bind_double(insert, column, cell->real);
                    break;
                case Cell::Kind::Text:
                    sqlite3_bind_text(insert, column, cell->text.constData(),
                        int(cell->text.size()), SQLITE_STATIC);
                    break;
                }
            }
            check(sqlite3_step(insert), db, "insert");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

// Every row of a table as the data layer reads it, for the check that both files agree.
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
    return rows;
}

struct Size
{
    const char *name;
    DemoDataRun::Counts counts;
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

bool runSqlite(const Size &size, const QTemporaryDir &folder)
{
    const DemoDataRun::Counts &counts = size.counts;
    out() << "== " << size.name << ": " << countsText(counts) << "\n";

    // The run as the dialog makes it, on a new file.
    ConnectionSetting runSetting;
    runSetting.sqliteFile
        = folder.filePath(QStringLiteral("run-%1.sqlite").arg(QLatin1String(size.name)));
    double runSeconds = 0;
    {
        DefaultRandomSource random;
        RandomSource::Override use(random);
        Connection cn(runSetting);
        QElapsedTimer timer;
        timer.start();
        DemoDataRun::run(cn, counts);
        runSeconds = double(timer.nsecsElapsed()) / 1e9;
    }

    // The same rows from the same draws, generated into memory. A new file numbers from 1.
    MemoryRows kunden(Table::Kunden);
    MemoryRows artikel(Table::Artikel);
    MemoryRows bestellungen(Table::Bestellungen);
    {
        DefaultRandomSource random;
        RandomSource::Override use(random);
        DemoDataGenerator::generateCustomers(kunden, counts.kundendaten);
        DemoDataGenerator::generateArticles(artikel, counts.artikeldaten);
        QList<qint32> customerKeys;
        QList<qint32> articleKeys;
        for (qint32 key = 1; key <= qMax<qint32>(counts.kundendaten, 0); ++key)
            customerKeys << key;
        for (qint32 key = 1; key <= qMax<qint32>(counts.artikeldaten, 0); ++key)
            articleKeys << key;
        DemoDataGenerator::generateOrders(bestellungen, customerKeys, articleKeys,
            counts.bestellungenProMonat, counts.testdatenMonate, counts.artikelProBestellung);
    }

    ConnectionSetting rawSetting;
    rawSetting.sqliteFile
        = folder.filePath(QStringLiteral("raw-%1.sqlite").arg(QLatin1String(size.name)));
    QStringList sessionSetup;
    QList<PreparedTable> tables;
    {
        Connection schema(rawSetting); // the identical schema, made by the data layer
        sessionSetup = schema.dialect().sessionSetup();
        for (const MemoryRows *rows : { &kunden, &artikel, &bestellungen })
            tables << prepare(*rows, schema.dialect());
    }
    const double rawSeconds = rawInserts(rawSetting.sqlitePath(), sessionSetup, tables);

    // Both files must hold the same rows, or the comparison means nothing.
    bool same = true;
    {
        Connection run(runSetting);
        Connection raw(rawSetting);
        for (const Table table : Schema::allTables()) {
            if (readAll(run, table) != readAll(raw, table)) {
                out() << "   MISMATCH in " << Schema::table(table).name << "\n";
                same = false;
            }
        }
    }

    const qint64 rows = tables[0].rowCount() + tables[1].rowCount() + tables[2].rowCount();
    out() << "   rows: " << number(tables[0].rowCount()) << " Kunden + "
          << number(tables[1].rowCount()) << " Artikel + " << number(tables[2].rowCount())
          << " Bestellungen = " << number(rows) << "\n";
    out() << QStringLiteral("   demo-data run (data layer): %1 s  (%2 rows/s)\n")
                 .arg(runSeconds, 0, 'f', 3)
                 .arg(number(qint64(double(rows) / runSeconds)));
    out() << QStringLiteral("   raw SQLite insert loop:     %1 s  (%2 rows/s)\n")
                 .arg(rawSeconds, 0, 'f', 3)
                 .arg(number(qint64(double(rows) / rawSeconds)));
    out() << QStringLiteral("   ratio run / raw: %1x   rows identical: %2\n")
                 .arg(runSeconds / rawSeconds, 0, 'f', 2)
                 .arg(same ? QStringLiteral("yes") : QStringLiteral("NO"));
    out().flush();
    return same;
}

void runServer(const Size &size, const QString &host, int port)
{
    ConnectionSetting setting;
    setting.host = host;
    setting.port = port;
    DefaultRandomSource random;
    RandomSource::Override use(random);
    Connection cn(setting);
    QElapsedTimer timer;
    timer.start();
    DemoDataRun::run(cn, size.counts);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 customers = cn.value(Statement::CustomerCount).toInt32();
    const qint64 articles = cn.value(Statement::ArticleCount).toInt32();
    out() << "== " << size.name << " on PostgreSQL " << setting.description() << ": "
          << QStringLiteral("%1 s for %2 customers, %3 articles and the orders\n")
                 .arg(seconds, 0, 'f', 3)
                 .arg(number(customers), number(articles));
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString host;
    int port = 0;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--server") && i + 1 < args.size()) {
            host = args[++i];
        } else if (args[i] == QStringLiteral("--port") && i + 1 < args.size()) {
            port = args[++i].toInt();
        } else {
            std::fprintf(stderr, "usage: bench_demodata [--server HOST [--port N]]\n");
            return 2;
        }
    }

    if (!host.isEmpty() && !serverWipeAllowed("bench_demodata", host))
        return 2;

    // The largest run a user can ask for: the counts at the top of the 16-bit range, and as
    // many orders as the 16-bit order numbers allow (120 × 273 = 32,760 at most).
    const Size sizes[] = {
        { "defaults", DemoDataRun::Counts() },
        { "largest", DemoDataRun::Counts { 32767, 32767, 274, 120, 10 } },
    };
    // Both runs and the in-memory rows see the same month, also across midnight.
    const QDate today = QDate::currentDate();
    DemoDataGenerator::ClockOverride clock([today] { return today; });

    QTemporaryDir folder;
    bool ok = true;
    try {
        for (const Size &size : sizes)
            ok = runSqlite(size, folder) && ok;
        if (!host.isEmpty()) {
            for (const Size &size : sizes)
                runServer(size, host, port);
        }
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_demodata: error %d: %s\n", error.number(), error.what());
        return 1;
    }
    return ok ? 0 : 1;
}
