#pragma once

// What the database benchmarks share: their command line and the database it names, the line
// of one figure, the spread of a step's times, a timer, and tables of demo customers and
// articles.

#include "ServerWipeGuard.h"
#include "data/BulkLoad.h"
#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/Currency.h"
#include "data/DateValue.h"
#include "data/Recordset.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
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

// Every customer, article and order replaced by count customers of German names, streets,
// towns, birth dates and telephone numbers, through the program's own bulk path, which fills
// the stored sort keys too. On a server in loads of 20,000: with an index for each order of the
// list a load of 100,000 takes longer than the program waits for an answer.
inline void replaceCustomers(Connection &connection, int count, Draw &draw)
{
    static const char *const surnames[] = { "Müller", "Schmidt", "Schneider", "Fischer", "Weber",
        "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter",
        "Klein", "Wolf", "Schröder", "Neumann" };
    static const char *const firstNames[] = { "Anna", "Jörg", "Lukas", "Claudia", "Thomas", "Ayşe",
        "Emma", "Jürgen", "Sophie", "Paul", "Marie", "Ömer", "Lea" };
    static const char *const towns[] = { "Berlin", "Hamburg", "München", "Köln", "Frankfurt",
        "Stuttgart", "Düsseldorf", "Leipzig", "Dortmund", "Essen", "Bremen", "Dresden" };
    const int rowsPerLoad = connection.setting().isEmbedded() ? std::max(count, 1) : 20'000;
    for (int written = 0; written < count || written == 0; written += rowsPerLoad) {
        BulkLoad load(connection);
        if (written == 0)
            emptyTables(connection);
        Recordset kunden = Recordset::forAppending(connection, Table::Kunden);
        for (int i = written; i < std::min(count, written + rowsPerLoad); ++i) {
            kunden.addNew();
            kunden.setField(QStringLiteral("Nachname"),
                QString::fromUtf8(surnames[draw(int(std::size(surnames)))]));
            kunden.setField(QStringLiteral("Vorname"),
                QString::fromUtf8(firstNames[draw(int(std::size(firstNames)))]));
            kunden.setField(
                QStringLiteral("Straße"), QStringLiteral("Hauptstraße %1").arg(draw(200) + 1));
            kunden.setField(QStringLiteral("PLZ"), QString::number(10000 + draw(30000)));
            kunden.setField(
                QStringLiteral("Ort"), QString::fromUtf8(towns[draw(int(std::size(towns)))]));
            kunden.setField(QStringLiteral("Geburtsdatum"),
                DateValue::fromYmd(1930 + draw(75), 1 + draw(12), 1 + draw(28)));
            kunden.setField(QStringLiteral("Telefonnummer"),
                QStringLiteral("0%1 %2").arg(draw(900) + 100).arg(draw(900000) + 100000));
            kunden.update();
        }
        kunden.close();
        load.commit();
    }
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
