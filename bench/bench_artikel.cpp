// How quickly the article window opens on 32,767 articles (--articles N for another size):
// from the call until the window is shown and its list painted, its first page and the count
// read on a connection of its own. Goal: under 100 ms. Then the search: from each key typed
// into the search field until the narrowed list is painted (goal: under 50 ms), a header
// click until the list is painted in its new order, and Ctrl+End to the last page. Times are
// given as minimum, median and maximum over --runs openings and rounds of typing.
// Runs on a new SQLite file, or with --server HOST [--port N] on that PostgreSQL server, whose
// tables it replaces, if KUNDORA_BENCH_PG_WIPE=yes.

#include "BenchSupport.h"
#include "SearchKeys.h"
#include "articles/ArticleTableModel.h"
#include "articles/frmArtikel.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "data/KundoraError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

using Bench::report;

constexpr int DefaultArticles = 32767;
constexpr double GoalMs = 100;
constexpr double SearchGoalMs = 50;

void fill(const ConnectionSetting &setting, int articles)
{
    Connection connection(setting);
    Bench::emptyTables(connection);
    connection.beginTransaction();
    Bench::Draw draw;
    Bench::addArticles(connection, articles, draw);
    connection.commit();
    if (!setting.isEmbedded()) {
        // A refilled table has no statistics until the server's autovacuum comes by, soon
        // after; the figures are for the table as users have it.
        connection.run(QStringLiteral("VACUUM ANALYZE \"Artikel\""));
    }
}

qint64 maxOf(const QList<qint64> &times)
{
    return times.isEmpty() ? 0 : *std::max_element(times.cbegin(), times.cend());
}

void reportSpread(const char *what, QList<qint64> times, const QString &detail = QString())
{
    if (times.isEmpty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("  %-44s min %.2f / median %.2f / max %.2f ms (%lld times)  %s\n", what,
        double(times.constFirst()) / 1e6, double(times.at(times.size() / 2)) / 1e6,
        double(times.constLast()) / 1e6, static_cast<long long>(times.size()),
        detail.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    Bench::offscreenUnlessTold();
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    Bench::CommandLine commandLine(
        QStringLiteral("Messungen nach der ersten Öffnung"), QStringLiteral("10"));
    const QCommandLineOption articlesOption(QStringLiteral("articles"),
        QStringLiteral("Zahl der Artikel"), QStringLiteral("Anzahl"),
        QString::number(DefaultArticles));
    commandLine.parser.addOption(articlesOption);
    commandLine.process(application);
    const int articles = std::max(1, commandLine.parser.value(articlesOption).toInt());
    QTemporaryDir folder;
    const std::optional<ConnectionSetting> target = commandLine.setting("bench_artikel", folder);
    if (!target)
        return 2;
    const ConnectionSetting &setting = *target;
    std::printf("bench_artikel: %d articles, %s\n", articles,
        setting.description().toLocal8Bit().constData());

    try {
        QElapsedTimer timer;
        timer.start();
        Connection::prepareDatabase(setting);
        fill(setting, articles);
        report("fill the table (one transaction)", timer.nsecsElapsed());

        // The floors: what the window reads, without model, view or paint.
        {
            Connection cn(setting);
            ArticleStore store(cn);
            timer.restart();
            const qsizetype rows = store
                                       .firstRows(ArticleSort::Nummer, Qt::AscendingOrder,
                                           ArticleTableModel::PageSize)
                                       .size();
            const qint32 all = store.count(QString());
            report("floor: first page and count", timer.nsecsElapsed(),
                QStringLiteral("%1 rows of %2").arg(rows).arg(all));
            for (int round = 0; round < 3; ++round) {
                timer.restart();
                const ArticleStore::Found found = store.firstFound(QStringLiteral("s"),
                    ArticleSort::Nummer, Qt::AscendingOrder, ArticleTableModel::PageSize);
                report("floor: first page of the search \"s\", count", timer.nsecsElapsed(),
                    QStringLiteral("%1 found").arg(found.count));
                timer.restart();
                const qsizetype keys
                    = store.keys(QStringLiteral("s"), ArticleSort::Nummer, Qt::AscendingOrder)
                          .size();
                report("all keys of that search (for scrolling)", timer.nsecsElapsed(),
                    QStringLiteral("%1 keys").arg(keys));
            }
        }

        const int runs = commandLine.runs();
        QList<qint64> openings;
        QString detail;
        for (int opening = 0; opening <= runs; ++opening) {
            timer.restart();
            frmArtikel window(setting);
            window.prepare();
            window.show();
            auto *list = window.findChild<QTreeView *>(QStringLiteral("lvwArtikel"));
            // Ready: laid out and painted once, as the user first sees it.
            QCoreApplication::processEvents();
            list->viewport()->repaint();
            window.repaint();
            const qint64 spent = timer.nsecsElapsed();
            if (opening == 0)
                report("first opening (loads plugins, fonts)", spent);
            else
                openings << spent;
            detail = QStringLiteral("%1 rows, first %2")
                         .arg(list->model()->rowCount())
                         .arg(list->model()->index(0, 0).data().toString());
            window.reject();
        }
        reportSpread("opening until shown and painted", openings, detail);
        const bool met = double(maxOf(openings)) / 1e6 < GoalMs;
        std::printf("  goal: under %.0f ms on every opening after the first: %s\n", GoalMs,
            met ? "met" : "MISSED");

        frmArtikel window(setting);
        window.prepare();
        window.show();
        QCoreApplication::processEvents();
        auto *search = window.findChild<QLineEdit *>(QStringLiteral("txtSuche"));
        auto *list = window.findChild<QTreeView *>(QStringLiteral("lvwArtikel"));
        search->setFocus();
        struct Key
        {
            const char *what;
            Qt::Key key;
            const char *text;
        };
        static const Key typed[] = {
            { "search key 1", Qt::Key_S, "s" },
            { "search key 2", Qt::Key_C, "c" },
            { "search key 3", Qt::Key_H, "h" },
            { "search key 4", Qt::Key_R, "r" },
            { "backspace", Qt::Key_Backspace, "" },
            { "a digit, nothing left", Qt::Key_1, "1" },
            { "backspace", Qt::Key_Backspace, "" },
            { "backspace", Qt::Key_Backspace, "" },
            { "backspace", Qt::Key_Backspace, "" },
            { "last key taken back (all shown)", Qt::Key_Backspace, "" },
        };
        QList<qint64> keys;
        for (int run = 0; run < runs; ++run) {
            for (const Key &key : typed) {
                const qint64 spent
                    = Bench::typeKey(search, list, key.key, QString::fromLatin1(key.text));
                keys << spent;
                if (run == 0)
                    report(key.what, spent,
                        QStringLiteral("\"%1\": %2 rows")
                            .arg(search->text())
                            .arg(list->model()->rowCount()));
            }
        }
        reportSpread("search, per key", keys);

        // A header click: the name column, then again for the other direction.
        QHeaderView *header = list->header();
        for (const char *what : { "header click: by name", "header click: by name, descending" }) {
            timer.restart();
            const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                QPoint(x, header->height() / 2));
            QCoreApplication::processEvents();
            list->viewport()->repaint();
            report(what, timer.nsecsElapsed(), list->model()->index(0, 1).data().toString());
        }
        // The end of the list (Ctrl+End): the keys of the rest and the last page.
        list->setFocus();
        timer.restart();
        QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        list->viewport()->repaint();
        report("Ctrl+End: the last page", timer.nsecsElapsed(),
            list->currentIndex().siblingAtColumn(1).data().toString());

        const bool searchMet = double(maxOf(keys)) / 1e6 < SearchGoalMs;
        std::printf("  goal: every search key under %.0f ms: %s\n", SearchGoalMs,
            searchMet ? "met" : "MISSED");
        window.reject();
    } catch (const KundoraError &error) {
        std::fprintf(stderr, "bench_artikel: Fehler %d: %s\n", error.number(), error.what());
        return 1;
    }
    return 0;
}
