// How quickly the new order dialog opens on a full article table of 32,767 articles: from the
// call until the window is shown and painted, with both database steps (the order number
// proposal and the article list), each on a connection of its own. Goal: under 150 ms.
// Then the article search: from each key typed into the search field until the narrowed list
// is painted, against a bare case-insensitive search of the same texts. Goal: under 50 ms.
// Runs on a new SQLite file, or with --server HOST [--port N] on that PostgreSQL server,
// whose tables it replaces, if KUNDORA_BENCH_PG_WIPE=yes.

#include "BenchSupport.h"
#include "SearchKeys.h"
#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/OrderBook.h"
#include "data/Recordset.h"
#include "orders/frmNeueBestellung.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Articles = 32767;
constexpr int OrderLines = 20000;
constexpr double GoalMs = 150;
constexpr double SearchGoalMs = 50;

qint32 fill(const ConnectionSetting &setting)
{
    Connection connection(setting);
    Bench::emptyTables(connection);
    connection.beginTransaction();
    Recordset kunden(connection, Table::Kunden);
    kunden.addNew();
    kunden.setField(QStringLiteral("Nachname"), QStringLiteral("Abel"));
    kunden.update();
    const qint32 customer = kunden.field(QStringLiteral("IDKunde")).toInt32();
    kunden.close();

    Bench::Draw draw;
    const qint32 firstArticle = Bench::addArticles(connection, Articles, draw);

    Recordset bestellungen(connection, Table::Bestellungen);
    for (int i = 0; i < OrderLines; ++i) {
        bestellungen.addNew();
        bestellungen.setField(QStringLiteral("IDKunde"), customer);
        bestellungen.setField(QStringLiteral("IDArtikel"), firstArticle + draw(Articles));
        bestellungen.setField(QStringLiteral("BestellungsNr"), qint16(i / 4 + 1));
        bestellungen.setField(
            QStringLiteral("bestellDatum"), DateValue::fromYmd(2024, 1 + draw(12), 1 + draw(28)));
        bestellungen.setField(QStringLiteral("Stück"), qint32(draw(10) + 1));
        bestellungen.update();
    }
    bestellungen.close();
    connection.commit();
    return customer;
}

using Bench::report;

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreenUnlessTold();
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    Bench::CommandLine commandLine(
        QStringLiteral("Messungen nach der ersten Öffnung"), QStringLiteral("6"));
    commandLine.process(application);
    QTemporaryDir folder;
    const std::optional<ConnectionSetting> target
        = commandLine.setting("bench_neuebestellung", folder);
    if (!target)
        return 2;
    const ConnectionSetting &setting = *target;
    std::printf("bench_neuebestellung: %d articles, %d order lines, %s\n", Articles, OrderLines,
        setting.description().toLocal8Bit().constData());

    try {
        QElapsedTimer timer;
        timer.start();
        const qint32 customer = fill(setting);
        report("fill the tables (one transaction)", timer.nsecsElapsed());

        timer.restart();
        {
            Connection cn(setting);
            const int rows = int(OrderBook(cn).articles().size());
            report("read the article list alone", timer.nsecsElapsed(),
                QStringLiteral("%1 rows").arg(rows));
        }

        // The dialog object lives for the program run; each opening makes the window anew.
        frmNeueBestellung dialog(setting);
        const int openings = 1 + commandLine.runs();
        qint64 worst = 0;
        qint64 total = 0;
        QString detail;
        for (int opening = 0; opening < openings; ++opening) {
            timer.restart();
            dialog.prepare(customer, QStringLiteral("Abel"));
            dialog.show();
            auto *list = dialog.findChild<QTreeView *>(QStringLiteral("lvwArtikel"));
            // Ready: laid out and painted once, as the user first sees it.
            QCoreApplication::processEvents();
            list->viewport()->repaint();
            dialog.repaint();
            const qint64 spent = timer.nsecsElapsed();
            if (opening == 0)
                report("first opening (loads plugins, fonts)", spent);
            else {
                worst = std::max(worst, spent);
                total += spent;
            }
            detail = QStringLiteral("%1 rows, first %2, proposal %3")
                         .arg(list->model()->rowCount())
                         .arg(list->model()->index(0, 0).data().toString(),
                             dialog.findChild<QWidget *>(QStringLiteral("txtBestellungsNr"))
                                 ->property("text")
                                 .toString());
            dialog.reject();
        }
        report("opening until shown and painted, mean", total / (openings - 1), detail);
        report("opening until shown and painted, worst", worst);
        const bool met = double(worst) / 1e6 < GoalMs;
        std::printf("  goal: under %.0f ms on every opening after the first: %s\n", GoalMs,
            met ? "met" : "MISSED");

        // The search: typed on (each key narrows what is left), then a key taken back (a
        // search of every article), then cleared.
        dialog.prepare(customer, QStringLiteral("Abel"));
        dialog.show();
        QCoreApplication::processEvents();
        auto *search = dialog.findChild<QLineEdit *>(QStringLiteral("txtArtikelSuche"));
        auto *list = dialog.findChild<QTreeView *>(QStringLiteral("lvwArtikel"));
        search->setFocus();
        const auto press = [&](Qt::Key key, const QString &text) {
            return Bench::typeKey(search, list, key, text);
        };
        qint64 searchWorst = 0;
        qint64 searchTotal = 0;
        int keys = 0;
        const auto measure = [&](const char *what, Qt::Key key, const QString &text) {
            const qint64 spent = press(key, text);
            searchWorst = std::max(searchWorst, spent);
            searchTotal += spent;
            ++keys;
            report(what, spent,
                QStringLiteral("\"%1\": %2 rows")
                    .arg(search->text())
                    .arg(list->model()->rowCount()));
        };
        measure("search key 1 (all articles searched)", Qt::Key_S, QStringLiteral("s"));
        measure("search key 2", Qt::Key_C, QStringLiteral("c"));
        measure("search key 3", Qt::Key_H, QStringLiteral("h"));
        measure("search key 4", Qt::Key_R, QStringLiteral("r"));
        measure("backspace (all articles searched)", Qt::Key_Backspace, QString());
        measure("a digit, nothing left", Qt::Key_1, QStringLiteral("1"));
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Backspace, QString());
        measure("last key taken back (all shown)", Qt::Key_Backspace, QString());
        report("search, mean per key", searchTotal / keys);

        // The floor: the same search over the same texts, without model, view or paint.
        QList<QString> texts;
        {
            Connection cn(setting);
            for (const ArticleRow &article : OrderBook(cn).articles())
                texts << (article.nummer + u'\n' + article.name + u'\n' + article.kategorie);
        }
        timer.restart();
        qsizetype found = 0;
        for (const QString &text : std::as_const(texts))
            found += text.contains(QStringLiteral("s"), Qt::CaseInsensitive) ? 1 : 0;
        report("floor: bare search of every article", timer.nsecsElapsed(),
            QStringLiteral("%1 found").arg(found));
        const bool searchMet = double(searchWorst) / 1e6 < SearchGoalMs;
        std::printf("  goal: every search key under %.0f ms: %s\n", SearchGoalMs,
            searchMet ? "met" : "MISSED");
        dialog.reject();
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_neuebestellung: Fehler %d: %s\n", error.number(), error.what());
        return 1;
    }
    return 0;
}
