#pragma once

// What the database benchmarks share: their command line and the database it names, the line
// of one figure, the spread of a step's times, a timer, and tables of demo customers and
// articles.

#include "ServerWipeGuard.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/ConnectionLimits.h"
#include "data/Currency.h"
#include "data/CustomerListSql.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"
#include "data/SqlDialect.h"
#include "data/SqliteFunctions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace Bench {

// Before the application object: a window benchmark paints off screen unless told otherwise.
inline void offscreenUnlessTold()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// --server HOST [--port N] and --runs N.
class CommandLine
{
public:
    CommandLine(const QString &runsDescription, const QString &runsDefault)
        : m_server(QStringLiteral("server"), QStringLiteral("PostgreSQL-Server"),
            QStringLiteral("Rechner"))
        , m_port(QStringLiteral("port"), QStringLiteral("Port"), QStringLiteral("Port"))
        , m_runs(QStringLiteral("runs"), runsDescription, QStringLiteral("Anzahl"), runsDefault)
    {
        parser.addOption(m_server);
        parser.addOption(m_port);
        parser.addOption(m_runs);
        parser.addHelpOption();
    }

    // Ends the program on --help or an unknown option, as QCommandLineParser::process does.
    void process(const QCoreApplication &application) { parser.process(application); }
    int runs() const { return std::max(1, parser.value(m_runs).toInt()); }

    // A new SQLite file in the folder, or the server named, if its tables may be wiped.
    std::optional<ConnectionSetting> setting(const char *program, const QTemporaryDir &folder) const
    {
        ConnectionSetting setting;
        setting.host = parser.value(m_server);
        setting.port = parser.value(m_port).toInt();
        if (setting.isEmbedded())
            setting.sqliteFile = folder.filePath(QStringLiteral("bench.sqlite"));
        else if (!serverWipeAllowed(program, setting.host))
            return std::nullopt;
        return setting;
    }

    QCommandLineParser parser;

private:
    QCommandLineOption m_server;
    QCommandLineOption m_port;
    QCommandLineOption m_runs;
};

inline void report(const char *what, qint64 nanoseconds, const QString &detail = QString())
{
    std::printf("  %-44s %9.2f ms  %s\n", what, double(nanoseconds) / 1e6,
        detail.toLocal8Bit().constData());
}

// The times of one step over the runs, as minimum, median and maximum.
struct Spread
{
    std::vector<double> ms;
    void print(const char *what, const char *goal)
    {
        if (ms.empty())
            return;
        std::sort(ms.begin(), ms.end());
        std::printf(
            "%-44s %9.0f %9.0f %9.0f   %s\n", what, ms.front(), ms[ms.size() / 2], ms.back(), goal);
        std::fflush(stdout);
    }
    // With the verdict on the median.
    void print(const char *what, double goalMs)
    {
        if (ms.empty())
            return;
        std::sort(ms.begin(), ms.end());
        const QByteArray goal = "goal < " + QByteArray::number(goalMs, 'f', 0) + " ms, "
            + (ms[ms.size() / 2] < goalMs ? "met" : "MISSED");
        print(what, goal.constData());
    }
};

inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The same draws on every run, so that figures of two runs compare.
class Draw
{
public:
    int operator()(int range)
    {
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) % quint32(range));
    }

private:
    quint32 m_state = 4711;
};

// On a server by TRUNCATE: a DELETE of a million customers can outlast the server's statement
// time limit on a loaded machine.
inline void emptyTables(Connection &connection)
{
    if (!connection.setting().isEmbedded()) {
        connection.run(QStringLiteral(R"(TRUNCATE "Bestellungen", "Artikel", "Kunden")"));
        return;
    }
    connection.execute(Statement::DeleteOrderLines);
    connection.execute(Statement::DeleteArticles);
    connection.execute(Statement::DeleteCustomers);
}

// The customers' draws in SQL: Draw's generator modulo 2^31, so that every step stays within
// 64-bit integers on both databases, a row's draws jumped to from the row's state s: the k-th
// is (A^k s + C_k) mod 2^31, and the next row's state is its last draw.
class SqlDraws
{
public:
    static constexpr qint64 Modulus = qint64(1) << 31;
    static constexpr qint64 Multiplier = 1103515245;
    static constexpr qint64 Increment = 12345;
    static constexpr qint64 FirstState = 4711;

    // The k-th value of a row (from 1), in [0, range); the bits above `low` of the state.
    QString draw(int k, int range, qint64 low = 65536) const
    {
        const auto [multiplier, increment] = jump(k);
        return QStringLiteral("((%1 * s + %2) % %3 / %4 % %5)")
            .arg(multiplier)
            .arg(increment)
            .arg(Modulus)
            .arg(low)
            .arg(range);
    }
    // The next row's state from this row's, after `draws` values.
    QString nextState(int draws) const
    {
        const auto [multiplier, increment] = jump(draws);
        return QStringLiteral("(s * %1 + %2) % %3").arg(multiplier).arg(increment).arg(Modulus);
    }
    // One of the texts, chosen by the k-th value.
    template <std::size_t N> QString pick(int k, const char *const (&texts)[N]) const
    {
        QString choice = QStringLiteral("CASE ") + draw(k, int(N));
        for (std::size_t i = 0; i < N; ++i) {
            QString text = QString::fromUtf8(texts[i]);
            text.replace(u'\'', QStringLiteral("''"));
            choice += QStringLiteral(" WHEN %1 THEN '%2'").arg(i).arg(text);
        }
        return choice + QStringLiteral(" END");
    }

private:
    static std::pair<qint64, qint64> jump(int steps)
    {
        qint64 multiplier = 1;
        qint64 increment = 0;
        for (int i = 0; i < steps; ++i) {
            multiplier = multiplier * Multiplier % Modulus;
            increment = (increment * Multiplier + Increment) % Modulus;
        }
        return { multiplier, increment };
    }
};

// Every customer, article and order replaced by count customers of German names (surnames many
// times over, umlauts), streets (ß), towns, birth dates and telephone numbers, the same on every
// run and on both databases. Written by one plain INSERT ... SELECT, as another program would
// write them: on SQLite without the stored sort keys, which the program's schema step then
// fills when it opens the database, as at the first start after such a program; the search
// index follows by its own triggers. On a server the list's indexes are dropped for the insert
// and made again from their own definitions. Makes the tables first when the database is new.
inline void replaceCustomers(const ConnectionSetting &setting, int count)
{
    static const char *const surnames[] = { "Müller", "Schmidt", "Schneider", "Fischer", "Weber",
        "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter",
        "Klein", "Wolf", "Schröder", "Neumann" };
    static const char *const firstNames[] = { "Anna", "Jörg", "Lukas", "Claudia", "Thomas", "Ayşe",
        "Emma", "Jürgen", "Sophie", "Paul", "Marie", "Ömer", "Lea" };
    static const char *const towns[] = { "Berlin", "Hamburg", "München", "Köln", "Frankfurt",
        "Stuttgart", "Düsseldorf", "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden" };
    const bool embedded = setting.isEmbedded();
    const SqlDraws d;
    const QString year = QStringLiteral("1930 + ") + d.draw(6, 75);
    const QString month = QStringLiteral("1 + ") + d.draw(7, 12);
    const QString day = QStringLiteral("1 + ") + d.draw(8, 28);
    const QString date = embedded
        ? QStringLiteral("printf('%04d-%02d-%02d', ") + year + u',' + month + u',' + day + u')'
        : QStringLiteral("make_date(CAST(") + year + QStringLiteral(" AS INTEGER), CAST(") + month
            + QStringLiteral(" AS INTEGER), CAST(") + day + QStringLiteral(" AS INTEGER))");
    constexpr int Draws = 10;
    const QString insert
        = QStringLiteral(
              "WITH RECURSIVE n(i, s) AS (SELECT CAST(1 AS BIGINT), CAST(%1 AS BIGINT) UNION ALL "
              "SELECT i + 1, %2 FROM n WHERE i < ?) "
              "INSERT INTO \"Kunden\" (\"Nachname\", \"Vorname\", \"Straße\", \"PLZ\", \"Ort\", "
              "\"Geburtsdatum\", \"Telefonnummer\") SELECT ")
              .arg(SqlDraws::FirstState)
              .arg(d.nextState(Draws))
        + d.pick(1, surnames) + QStringLiteral(", ") + d.pick(2, firstNames)
        + QStringLiteral(", 'Hauptstraße ' || CAST(1 + ") + d.draw(3, 200)
        + QStringLiteral(" AS TEXT), CAST(10000 + ") + d.draw(4, 30000)
        + QStringLiteral(" AS TEXT), ") + d.pick(5, towns) + QStringLiteral(", ") + date
        + QStringLiteral(", '0' || CAST(100 + ") + d.draw(9, 900)
        + QStringLiteral(" AS TEXT) || ' ' || CAST(100000 + ") + d.draw(10, 900000, 64)
        + QStringLiteral(" AS TEXT) FROM n");

    // One statement for all rows: no limit on its time on this connection alone.
    const ConnectionLimits programLimits = ConnectionLimits::current();
    ConnectionLimits longer = programLimits;
    longer.statementSeconds = 3600;
    longer.replySeconds = 3700;
    ConnectionLimits::setCurrent(longer);
    const auto restore
        = qScopeGuard([&programLimits] { ConnectionLimits::setCurrent(programLimits); });

    QElapsedTimer timer;
    timer.start();
    {
        DatabaseStatus status;
        const std::unique_ptr<Connection> connection = Connection::prepareAndOpen(setting, status);
        connection->beginTransaction();
        emptyTables(*connection);
        QStringList indexes;
        if (embedded) {
            // As another program's connection: no keys written with the rows. The schema step
            // drops their indexes anyway before it fills many keys.
            connection->execute(Statement::StopCustomerSortKeyOnInsert);
            connection->execute(Statement::DropCustomerSortKeyIndexes);
        } else {
            QSqlQuery listed = connection->prepare(QStringLiteral(
                "SELECT i.indexname, i.indexdef FROM pg_catalog.pg_indexes i WHERE i.schemaname = "
                "current_schema() AND i.tablename = 'Kunden' AND NOT EXISTS (SELECT 1 FROM "
                "pg_catalog.pg_constraint c WHERE c.conindid = to_regclass(quote_ident("
                "i.schemaname) || '.' || quote_ident(i.indexname)))"));
            connection->exec(listed);
            while (listed.next()) {
                QString name = listed.value(0).toString();
                name.replace(u'"', QStringLiteral("\"\""));
                connection->run(QStringLiteral("DROP INDEX \"%1\"").arg(name));
                indexes << listed.value(1).toString();
            }
            connection->run(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
        }
        if (count > 0) {
            QSqlQuery rows = connection->prepare(insert);
            rows.bindValue(0, qint64(count));
            connection->exec(rows);
        }
        for (const QString &index : std::as_const(indexes))
            connection->run(index);
        connection->commit();
        connection->close();
    }
    const double written = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    // The start-up step, which gives every customer its stored sort keys.
    Connection::prepareDatabase(setting);
    const double keyed = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    if (embedded) {
        // Every stored key as the program writes it.
        QStringList differing;
        for (const QString &column : CustomerListSql::sortKeyColumns())
            differing << QStringLiteral("\"%1\" IS NOT %2(\"%3\")")
                             .arg(CustomerListSql::sortKeyName(column),
                                 QLatin1String(SqliteFunctions::SortKeyFunction), column);
        Connection connection(setting);
        QSqlQuery wrong
            = connection.prepare(QStringLiteral("SELECT COUNT(*) FROM \"Kunden\" WHERE ")
                + differing.join(QStringLiteral(" OR ")));
        connection.exec(wrong);
        const qint64 differ = wrong.next() ? wrong.value(0).toLongLong() : -1;
        if (differ != 0) {
            throw KundoraError(KundoraError::ProgramError,
                QStringLiteral("%1 Kunden ohne richtige Sortierschlüssel nach dem Schemaschritt")
                    .arg(differ));
        }
    } else {
        // A refilled table has no statistics until the server's autovacuum comes by, soon
        // after, nor pages marked all visible, without which a read of an index alone looks
        // up every row in the table too; the figures are for the table as users have it. A
        // VACUUM right after the fill may leave the pages unmarked, so it goes on until they
        // are (at most half a minute).
        Connection connection(setting);
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            connection.run(QStringLiteral("VACUUM ANALYZE \"Kunden\""));
            QSqlQuery marked = connection.prepare(
                QStringLiteral("SELECT relallvisible >= relpages FROM pg_catalog.pg_class WHERE "
                               "oid = to_regclass('\"Kunden\"')"));
            connection.exec(marked);
            if ((marked.next() && marked.value(0).toBool()) || waited.elapsed() > 30'000)
                break;
            QThread::msleep(200);
        }
    }
    std::printf("  %d customers by plain SQL: %.0f ms, the schema step's sort keys: %.0f ms, "
                "%s: %.0f ms\n",
        count, written, keyed, embedded ? "keys checked" : "statistics",
        double(timer.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
}

// Articles with names, categories, numbers and prices of realistic spread; the key of the first.
inline qint32 addArticles(Connection &connection, int count, Draw &draw)
{
    static const char *const names[] = { "Schraube", "Mutter", "Dübel", "Winkel", "Scharnier",
        "Kabel", "Stecker", "Lampe", "Schalter", "Rohr" };
    static const char *const categories[]
        = { "Eisenwaren", "Elektro", "Sanitär", "Garten", "Werkzeug" };
    Recordset artikel(connection, Table::Artikel);
    qint32 first = 0;
    for (int i = 0; i < count; ++i) {
        artikel.addNew();
        artikel.setField(QStringLiteral("Artikelname"),
            QString::fromUtf8(names[draw(int(std::size(names)))])
                + QStringLiteral(" %1 mm").arg(draw(200) + 1));
        artikel.setField(QStringLiteral("Kategorie"),
            QString::fromUtf8(categories[draw(int(std::size(categories)))]));
        artikel.setField(QStringLiteral("Artikelnummer"),
            QStringLiteral("%1-%2").arg(QChar(u'A' + draw(26))).arg(i, 5, 10, QLatin1Char('0')));
        artikel.setField(
            QStringLiteral("NettoPreis"), Currency::fromTenThousandths(qint64(draw(500000)) * 100));
        artikel.setField(QStringLiteral("Mwst"), qint16(draw(2) ? 19 : 7));
        artikel.update();
        if (i == 0)
            first = artikel.field(QStringLiteral("IDArtikel")).toInt32();
    }
    artikel.close();
    return first;
}

} // namespace Bench
