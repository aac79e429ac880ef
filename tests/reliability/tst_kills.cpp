// The real program killed (SIGKILL) at moments spread over a demo-data run and over storing an
// order, a new and an edited address, on SQLite and on PostgreSQL: after each kill a file passes
// its own checks, and the database holds either the data of before or the data of after, row
// for row.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <map>
#include <tuple>

using DatabaseChecks::Tables;

namespace {

// Customers "Alt01" ... with orders, so a run has something to replace.
void seed(const ConnectionSetting &setting)
{
    Connection cn(setting);
    QStringList surnames;
    // stores() picks its customer by a number from 1 to 30 built into the same two-digit form, so
    // this count and the padding must match the surname expression there.
    for (int i = 1; i <= 30; ++i)
        surnames << QStringLiteral("Alt%1").arg(i, 2, 10, QLatin1Char('0'));
    const QList<qint32> customers = OrderFixture::addCustomers(cn, surnames);
    const QList<qint32> articles = OrderFixture::addArticles(cn,
        { { QStringLiteral("A-1"), QStringLiteral("Schraube"), QStringLiteral("Eisen"),
              OrderFixture::euro(0.5), qint16(19) },
            { QStringLiteral("A-2"), QStringLiteral("Brot"), QStringLiteral("Essen"),
                OrderFixture::euro(2.25), qint16(7) } });
    OrderFixture::addOrderLines(cn,
        { { customers.at(0), articles.at(0), 1, 3 }, { customers.at(0), articles.at(1), 1, 1 },
            { customers.at(1), articles.at(1), 2, 5 } });
    cn.close();
}

// PostgreSQL keeps its own files whole; what it could get wrong is the rows.
QString checkedState(const ConnectionSetting &setting)
{
    // The callers take an empty string as passed, so a server database is judged by the row
    // comparisons alone.
    return setting.isEmbedded() ? DatabaseChecks::sqliteProblems(setting) : QString();
}

// The rows without their keys, which a server numbers on from run to run.
QStringList withoutKeys(const QStringList &rows)
{
    QStringList values;
    // Field 0 is the key, and section() from 1 drops it: "17|Alt01|x" becomes "Alt01|x". Sorting
    // afterwards makes two lists comparable whatever order the rows were read in, while duplicates
    // still count.
    for (const QString &row : rows)
        values << row.section(u'|', 1);
    values.sort();
    return values;
}

} // namespace

// Both tests follow one pattern: read the rows, start the program, kill it at a measured delay,
// check the file, read the rows again and compare. Qt Test feeds each test from the slot of the
// same name ending in _data.
class tst_kills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void demoDataRun_data();
    void demoDataRun();
    void stores_data();
    void stores();
};

void tst_kills::demoDataRun_data()
{
    TestSupport::addEngineRows();
}

void tst_kills::demoDataRun()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(pristine, engine);
    seed(pristine);
    // Each direct access to the database in these tests is followed by this call before the file
    // is copied or the program is started on it.
    Connection::releaseDatabases();
    const bool embedded = pristine.isEmbedded();
    // A SQLite trial runs on a copy of the seeded file; the server's schema is the one for all,
    // so what one trial left is what the next one starts from.
    const auto trialSetting = [&](const QString &suffix) {
        if (!embedded)
            return pristine;
        ConnectionSetting copy;
        copy.sqliteFile = pristine.sqlitePath() + suffix;
        // QFile::copy() refuses to overwrite, so a copy left from an earlier run has to go first.
        QFile::remove(copy.sqliteFile);
        // QVERIFY cannot be used here because it expands to a bare return and this lambda returns
        // a setting; qFatal() ends the whole test process instead.
        if (!QFile::copy(pristine.sqlitePath(), copy.sqliteFile))
            qFatal("cannot copy %s", qPrintable(pristine.sqlitePath()));
        return copy;
    };

    const QList<std::pair<QString, QString>> runSize { { QStringLiteral("txtAnzahlKundendaten"),
                                                           QStringLiteral("10000") },
        { QStringLiteral("txtAnzahlArtikeldaten"), QStringLiteral("500") },
        { QStringLiteral("txtBestellungenProMonat"), QStringLiteral("200") },
        { QStringLiteral("txtTestdatenMonate"), QStringLiteral("24") },
        { QStringLiteral("txtAnzahlArtikelProBestellung"), QStringLiteral("10") } };
    // Drives one generator run through the program's window. Without a delay it follows the run to
    // its end and fills stages, which must then not be null. With a delay it kills the program and
    // leaves stages alone, so null is fine. True means "killed as asked" or "finished and quit
    // properly"; what is in the database is for the caller to judge.
    const auto runOnce = [&](const ConnectionSetting &setting, std::optional<qint64> killAfterUs,
                             QList<std::pair<qint64, QString>> *stages) -> bool {
        ProgramUnderTest program(ProgramUnderTest::argumentsFor(setting));
        if (!program.start()) {
            qWarning("%s", qPrintable(program.failure()));
            return false;
        }
        if (!program.ok("trigger", { QStringLiteral("mnuTestdatenGenerieren") })
            || !program.waitForWindow(QStringLiteral("frmTestdatenGenerieren")))
            return false;
        // Large enough for every stage to last a while.
        for (const auto &[box, count] : runSize) {
            if (!program.ok("text", { box, count }))
                return false;
        }
        if (!program.ok("click", { QStringLiteral("cmdJetztErstellen") }) || !program.waitForBox())
            return false;
        QElapsedTimer timer;
        if (!program.ok("answer", { QStringLiteral("Yes") }))
            return false;
        // The stage times and the kill delays both count from here, after the answer was accepted,
        // which is what makes a calibrated time usable as a delay.
        timer.start();
        if (killAfterUs) {
            // Sleeping in short steps can overshoot the delay a little but never kills too early.
            while (timer.nsecsElapsed() / 1000 < *killAfterUs)
                QThread::usleep(100);
            program.kill();
            return true;
        }
        QString last;
        while (timer.elapsed() < 120000) {
            const auto status = program.send("get", { QStringLiteral("lblStatus") });
            if (!status)
                return false;
            // The stages name themselves "...:"; the label's first text is no stage.
            const bool stage
                = status->endsWith(u':') || status->startsWith(QStringLiteral("Fertig"));
            // Only a change of text is recorded, so each time is when a stage was first seen. A
            // stage shorter than one round of polling can be missed.
            if (stage && *status != last) {
                stages->append({ timer.nsecsElapsed() / 1000, *status });
                last = *status;
            }
            // The final text was appended just above, so the last entry of stages holds the length
            // of the whole run.
            if (status->startsWith(QStringLiteral("Fertig")))
                return program.quit();
            QThread::usleep(500);
        }
        return false;
    };

    // One run to its end shows how long the stages take; the kills are spread over that time.
    const ConnectionSetting calibrated = trialSetting(QStringLiteral(".calibration"));
    QList<std::pair<qint64, QString>> stages;
    QVERIFY(runOnce(calibrated, std::nullopt, &stages));
    QVERIFY(!stages.isEmpty());
    const qint64 whole = stages.last().first;
    for (const auto &[at, text] : stages)
        qInfo("calibration: %lld us %s", at, qPrintable(text));
    // These rows are the reference for every trial that ends with new data. On the server the
    // calibration ran in the shared schema, so the first kill trial starts from its rows and not
    // from the seeded ones.
    const Tables fresh = DatabaseChecks::read(calibrated);
    Connection::releaseDatabases();

    // The moments: in turn in each stretch the calibration saw (before the first stage, each
    // stage, and around the commit at the end), at a random place inside it.
    QList<std::tuple<qint64, qint64, QString>> stretches;
    stretches.append({ 0, stages.first().first,
        embedded ? QStringLiteral("start (safety copy)") : QStringLiteral("start") });
    // Each stretch runs from one stage to the next and bears the name of the earlier one. The
    // final "Fertig" only closes the last stretch, so n recorded stages give n - 1 stretches here.
    for (qsizetype s = 0; s + 1 < stages.size(); ++s)
        stretches.append({ stages.at(s).first, stages.at(s + 1).first, stages.at(s).second });
    // A run of 2000000 us gives 1800000 to 2200000 us. Kills in the later part may find the run
    // already over, and then the new data is the right outcome.
    stretches.append({ whole * 9 / 10, whole * 11 / 10, QStringLiteral("the commit") });
    // From here on the name hides the function seed(), which has to be called before. The logged
    // number repeats the random draws, but the delays also depend on the calibrated times.
    const auto seed = quint32(QDateTime::currentMSecsSinceEpoch());
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);
    const int count = DatabaseChecks::trials(12);
    std::map<QString, int> perStage;
    int olds = 0;
    int news = 0;
    for (int i = 0; i < count; ++i) {
        const auto &[from, to, stage] = stretches.at(i % stretches.size());
        // A stretch from 400000 to 900000 us gives a delay of at least 400000 and less than
        // 900000. The lower limit of 1 keeps the range valid when two stages were seen at the same
        // microsecond.
        const qint64 delay = from + qint64(random.bounded(double(std::max<qint64>(to - from, 1))));
        const ConnectionSetting setting = trialSetting(QStringLiteral(".kill%1").arg(i));
        const Tables before = DatabaseChecks::read(setting);
        Connection::releaseDatabases();
        QVERIFY2(runOnce(setting, delay, nullptr), "the program could not be driven to the run");
        ++perStage[stage];

        // Checked before the rows are read, so a damaged file is reported as such and not as a
        // difference in rows.
        const QString problems = checkedState(setting);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        const Tables after = DatabaseChecks::read(setting);
        Connection::releaseDatabases();
        // Rows are compared with their keys. On the server the rows of before can have the same
        // values as the new ones, and only the keys then tell a finished run from one that left
        // nothing.
        if (after == before) {
            ++olds;
            continue;
        }
        ++news;
        // New data: the rows asked for, as the run to its end wrote them, and nothing of the
        // old rows left.
        QCOMPARE(withoutKeys(after[Table::Kunden]), withoutKeys(fresh[Table::Kunden]));
        QCOMPARE(withoutKeys(after[Table::Artikel]), withoutKeys(fresh[Table::Artikel]));
        QVERIFY(!after[Table::Bestellungen].isEmpty());
        // Whole rows again, keys included: a customer generated anew with equal values but another
        // key does not count as an old row left over.
        for (const QString &row : before[Table::Kunden])
            QVERIFY2(!after[Table::Kunden].contains(row), qPrintable(row));
        if (embedded)
            QFile::remove(setting.sqlitePath());
    }
    // The map is ordered by stage name, so the lines do not follow the course of the run.
    for (const auto &[stage, kills] : perStage)
        qInfo("kills at \"%s\": %d", qPrintable(stage), kills);
    qInfo("demo-data run on %s: %d kills over %lld ms, %d left the old data, %d the new",
        qPrintable(TestSupport::engineName(engine)), count, whole / 1000, olds, news);
}

void tst_kills::stores_data()
{
    QTest::addColumn<TestSupport::Engine>("engine");
    QTest::addColumn<QString>("kind");
    for (const TestSupport::Engine engine : TestSupport::engines()) {
        // stores() tests for "order" and "new" only; any other kind takes the branch that edits an
        // address.
        TestSupport::newRow(engine, "order") << QStringLiteral("order");
        TestSupport::newRow(engine, "new address") << QStringLiteral("new");
        TestSupport::newRow(engine, "edited address") << QStringLiteral("edit");
    }
}

void tst_kills::stores()
{
    QFETCH(TestSupport::Engine, engine);
    QFETCH(QString, kind);
    KUNDORA_FRESH_DATABASE(setting, engine);
    seed(setting);
    Connection::releaseDatabases();
    const int count = DatabaseChecks::trials(10);
    const auto seed = quint32(QDateTime::currentMSecsSinceEpoch());
    qInfo("random seed %u", seed);
    QRandomGenerator random(seed);
    qint64 longestStore = 0;
    int olds = 0;
    int news = 0;
    // Pass 0 runs to its end and measures, the others kill, so a count of 10 makes 11 passes. All
    // passes share one database, which is why the rows of before are read anew in each.
    for (int i = 0; i <= count; ++i) {
        const bool calibrating = i == 0;
        const Tables before = DatabaseChecks::read(setting);
        Connection::releaseDatabases();
        ProgramUnderTest program(ProgramUnderTest::argumentsFor(setting));
        QVERIFY2(program.start(), qPrintable(program.failure()));
        // Pass 0 gives "Alt01", pass 29 "Alt30" and pass 30 "Alt01" again.
        const QString surname = QStringLiteral("Alt%1").arg(i % 30 + 1, 2, 10, QLatin1Char('0'));
        // The pass number makes each text new, so editing the same customer a second time still
        // changes the row. The quote and the SQL behind it must come back as plain text, which the
        // checks at the end compare in full.
        const QString typed = QStringLiteral("Neu%1 '; DROP TABLE Kunden; --").arg(i);
        QString okButton = QStringLiteral("btnOK");
        QString dialog = QStringLiteral("frmAdressenPflegen");
        if (kind == u"order") {
            okButton = QStringLiteral("cmdOK");
            dialog = QStringLiteral("frmNeueBestellung");
            QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, surname));
            QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueBestellung") }));
            QVERIFY(program.waitForWindow(dialog));
            // One line for each of the two seeded articles, hence the two added rows expected
            // below. The quantity differs from pass to pass: 2 in pass 0, 3 in pass 1.
            for (const QString &row : { QStringLiteral("0"), QStringLiteral("1") }) {
                QVERIFY(program.ok("row", { QStringLiteral("lvwArtikel"), row }));
                QVERIFY(program.ok("text", { QStringLiteral("Text2"), QString::number(i + 2) }));
                QVERIFY(program.ok("click", { QStringLiteral("cmdZurBestellung") }));
            }
        } else if (kind == u"new") {
            QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueAdresse") }));
            QVERIFY(program.waitForWindow(dialog));
            QVERIFY(program.ok("text", { QStringLiteral("txtName"), typed }));
            QVERIFY(program.ok("text", { QStringLiteral("txtOrt"), QStringLiteral("Köln") }));
        } else {
            QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, surname));
            QVERIFY(program.ok("trigger", { QStringLiteral("mnuAdresseBearbeiten") }));
            QVERIFY(program.waitForWindow(dialog));
            QVERIFY(program.ok("text", { QStringLiteral("txtVorname"), typed }));
        }
        QElapsedTimer timer;
        QVERIFY(program.ok("click", { okButton }));
        timer.start();
        if (calibrating) {
            QVERIFY(program.waitForWindowGone(dialog));
            // The lower limit of 1000 us keeps the range of the delays from shrinking to nothing
            // when the dialog is already gone at the first look.
            longestStore = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
            qInfo("one store to the closed dialog: %lld us", longestStore);
            QVERIFY2(program.quit(), qPrintable(program.failure()));
        } else {
            // With a store of 20000 us the delays lie between 0 and 30000 us, so about a third of
            // the kills fall after the time the calibrated store took.
            const qint64 delay = qint64(random.bounded(double(longestStore) * 1.5));
            while (timer.nsecsElapsed() / 1000 < delay)
                QThread::usleep(50);
            program.kill();
        }

        const QString problems = checkedState(setting);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        const Tables after = DatabaseChecks::read(setting);
        Connection::releaseDatabases();
        // Unchanged rows are a valid outcome of a kill, but never of the pass that was allowed to
        // finish.
        if (after == before) {
            QVERIFY2(!calibrating, "the store to its end left nothing");
            ++olds;
            continue;
        }
        if (!calibrating)
            ++news;
        const Table changed = kind == u"order" ? Table::Bestellungen : Table::Kunden;
        // The two tables the store has no business with must be the same to the row, keys
        // included.
        for (const Table table : { Table::Kunden, Table::Artikel, Table::Bestellungen }) {
            if (table != changed)
                QCOMPARE(after[table], before[table]);
        }
        bool kept = false;
        const QStringList extra = DatabaseChecks::added(before[changed], after[changed], &kept);
        if (kind == u"order") {
            QVERIFY(kept);
            QCOMPARE(extra.size(), 2);
            // Both lines of one order with the quantity typed.
            for (const QString &line : extra) {
                QCOMPARE(line.section(u'|', 3, 3), extra.first().section(u'|', 3, 3));
                // Fields count from 0, so this is the sixth one; in pass 4 it has to read "6".
                QVERIFY2(line.section(u'|', 5, 5) == QString::number(i + 2), qPrintable(line));
            }
        } else if (kind == u"new") {
            QVERIFY(kept);
            QCOMPARE(extra.size(), 1);
            // The bars on both sides make the text match a whole field, not a part of a longer
            // one.
            QVERIFY2(extra.first().contains(u'|' + typed + u'|'), qPrintable(extra.first()));
            QVERIFY2(extra.first().contains(QStringLiteral("|Köln|")), qPrintable(extra.first()));
        } else {
            // An edit replaces a row: its old form is gone, one new form is there, and the number
            // of rows stays the same.
            QVERIFY(!kept);
            QCOMPARE(extra.size(), 1);
            QVERIFY2(extra.first().contains(u'|' + surname + u'|' + typed + u'|'),
                qPrintable(extra.first()));
            QCOMPARE(after[changed].size(), before[changed].size());
        }
    }
    qInfo("%s: %d kills, %d left the data of before, %d of after", qPrintable(kind), count, olds,
        news);
}

// The windows belong to the separate program, so this process needs no GUI application. The moc
// file is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_kills)
#include "tst_kills.moc"
