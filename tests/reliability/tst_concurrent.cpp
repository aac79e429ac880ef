// Four real programs on one database at once (a SQLite file, a PostgreSQL schema), each adding
// customers, editing the same customers and storing orders for a bounded number of rounds:
// every key a program reports belongs to the row it stored, no row is lost or doubled, no order
// number is given twice, and an edit of a row changed meanwhile is refused.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <latch>
#include <set>

namespace {

void seed(const ConnectionSetting &setting)
{
    Connection cn(setting);
    OrderFixture::addCustomers(cn,
        { QStringLiteral("Gemeinsam"), QStringLiteral("Besteller"), QStringLiteral("Zweiter") });
    OrderFixture::addArticles(cn,
        { { QStringLiteral("A-1"), QStringLiteral("Schraube"), QStringLiteral("Eisen"),
            OrderFixture::euro(0.5), qint16(19) } });
    cn.close();
}

// After a click: the message box shown, or nothing once the dialog has closed by itself.
std::optional<QString> outcome(ProgramUnderTest &program, const QString &dialog, qint64 *waitedMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        if (auto text = program.send("box"); text && !text->isEmpty()) {
            *waitedMs = timer.elapsed();
            return text;
        }
        const auto windows = program.send("windows");
        if (windows && !windows->split(u' ').contains(dialog)) {
            *waitedMs = timer.elapsed();
            return std::nullopt;
        }
        QThread::msleep(5);
    }
    *waitedMs = timer.elapsed();
    return QStringLiteral("(nothing happened in 60 s)");
}

struct Report
{
    QList<std::pair<qint32, QString>> customers; // key told, name typed
    QList<std::pair<qint16, QString>> orders; // number stored, by whom
    QStringList savedEdits;
    QStringList refusedEdits;
    QStringList failures;
    qint64 longestWaitMs = 0;
};

// One program's rounds; any surprise ends up in report.failures.
void drive(
    const ConnectionSetting &setting, int id, int rounds, std::latch &started, Report &report)
{
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(setting));
    const bool up = program.start();
    // All begin their rounds at once.
    started.arrive_and_wait();
    if (!up) {
        report.failures << program.failure();
        return;
    }
    const auto fail = [&](const QString &what) {
        report.failures
            << QStringLiteral("program %1: %2 (%3)").arg(id).arg(what, program.failure());
    };
    static const QRegularExpression told(QStringLiteral("mit der ID (\\d+) neu angelegt"));
    for (int round = 0; round < rounds; ++round) {
        qint64 waited = 0;
        // A new customer; the key comes in the box after the dialog.
        const QString name = QStringLiteral("P%1R%2").arg(id).arg(round);
        if (!program.ok("trigger", { QStringLiteral("mnuNeueAdresse") })
            || !program.waitForWindow(QStringLiteral("frmAdressenPflegen"))
            || !program.ok("text", { QStringLiteral("txtName"), name })
            || !program.ok("click", { QStringLiteral("btnOK") }))
            return fail(QStringLiteral("new address"));
        std::optional<QString> box = program.waitForBox();
        const QRegularExpressionMatch match = told.match(box.value_or(QString()));
        if (!match.hasMatch())
            return fail(QStringLiteral("no key told: ") + box.value_or(QString()));
        report.customers.append({ match.captured(1).toInt(), name });
        program.ok("answer", { QStringLiteral("Ok") });

        // The same customer as every other program.
        const QString phone = QStringLiteral("%1-%2").arg(id).arg(round);
        if (!program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Gemeinsam"))
            || !program.ok("trigger", { QStringLiteral("mnuAdresseBearbeiten") })
            || !program.waitForWindow(QStringLiteral("frmAdressenPflegen"))
            || !program.ok("text", { QStringLiteral("txtTelefon"), phone })
            || !program.ok("click", { QStringLiteral("btnOK") }))
            return fail(QStringLiteral("edit"));
        box = outcome(program, QStringLiteral("frmAdressenPflegen"), &waited);
        report.longestWaitMs = std::max(report.longestWaitMs, waited);
        if (!box) {
            report.savedEdits << phone;
        } else if (box->contains(QStringLiteral("inzwischen an anderer Stelle geändert"))) {
            report.refusedEdits << phone;
            program.ok("answer", { QStringLiteral("Ok") });
            program.waitForWindowGone(QStringLiteral("MessageBox"));
            program.ok("click", { QStringLiteral("btnAbbrechen") });
            program.waitForWindowGone(QStringLiteral("frmAdressenPflegen"));
        } else {
            return fail(QStringLiteral("edit answered: ") + *box);
        }

        // An order; a number taken meanwhile is told with the next free one, which is taken.
        if (!program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Besteller"))
            || !program.ok("trigger", { QStringLiteral("mnuNeueBestellung") })
            || !program.waitForWindow(QStringLiteral("frmNeueBestellung"))
            || !program.ok("row", { QStringLiteral("lvwArtikel"), QStringLiteral("0") })
            || !program.ok("click", { QStringLiteral("cmdZurBestellung") }))
            return fail(QStringLiteral("order"));
        for (int attempt = 0;; ++attempt) {
            const auto number = program.send("get", { QStringLiteral("txtBestellungsNr") });
            if (!number || attempt > 20 || !program.ok("click", { QStringLiteral("cmdOK") }))
                return fail(QStringLiteral("order number"));
            box = outcome(program, QStringLiteral("frmNeueBestellung"), &waited);
            report.longestWaitMs = std::max(report.longestWaitMs, waited);
            if (!box) {
                report.orders.append({ qint16(number->toInt()), QString::number(id) });
                break;
            }
            if (!box->contains(QStringLiteral("schon vergeben")))
                return fail(QStringLiteral("order answered: ") + *box);
            program.ok("answer", { QStringLiteral("Ok") });
            program.waitForWindowGone(QStringLiteral("MessageBox"));
        }
    }
    if (!program.quit())
        fail(QStringLiteral("did not end"));
}

} // namespace

class tst_concurrent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void fourPrograms_data() { TestSupport::addEngineRows(); }
    void fourPrograms();
    void laterEditRefused_data() { TestSupport::addEngineRows(); }
    void laterEditRefused();
};

void tst_concurrent::fourPrograms()
{
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    seed(setting);
    Connection::releaseDatabases();
    const int rounds = DatabaseChecks::trials(6);

    constexpr int Programs = 4;
    std::array<Report, Programs> reports;
    QList<QThread *> threads;
    std::latch started(Programs);
    for (int id = 0; id < Programs; ++id) {
        threads << QThread::create([&setting, id, rounds, &started, &reports] {
            drive(setting, id, rounds, started, reports.at(std::size_t(id)));
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(600000));
        delete thread;
    }

    const DatabaseChecks::Tables after = DatabaseChecks::read(setting);
    Connection::releaseDatabases();
    if (setting.isEmbedded()) {
        const QString problems = DatabaseChecks::sqliteProblems(setting);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    std::set<qint32> keys;
    std::set<qint16> numbers;
    QStringList saved;
    qint64 longestWait = 0;
    int refused = 0;
    for (const Report &report : reports) {
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        QCOMPARE(report.customers.size(), rounds);
        QCOMPARE(report.orders.size(), rounds);
        for (const auto &[key, name] : report.customers) {
            QVERIFY2(keys.insert(key).second, "a key told twice");
            // The key told is the row with the name typed, and that name is there once.
            const QString own = QString::number(key) + u'|' + name + u'|';
            const QString typed = name;
            const auto named
                = [&typed](const QString &row) { return row.section(u'|', 1, 1) == typed; };
            const auto owned = [&own](const QString &row) { return row.startsWith(own); };
            QVERIFY2(
                std::count_if(after[Table::Kunden].cbegin(), after[Table::Kunden].cend(), owned)
                    == 1,
                qPrintable(own + after[Table::Kunden].join(u'\n')));
            QCOMPARE(
                std::count_if(after[Table::Kunden].cbegin(), after[Table::Kunden].cend(), named),
                1);
        }
        for (const auto &[number, by] : report.orders)
            QVERIFY2(numbers.insert(number).second, "an order number given twice");
        saved << report.savedEdits;
        refused += int(report.refusedEdits.size());
        longestWait = std::max(longestWait, report.longestWaitMs);
    }
    // Nothing more than the programs told of: the three customers of the fixture and theirs.
    QCOMPARE(after[Table::Kunden].size(), 3 + Programs * rounds);
    QCOMPARE(after[Table::Bestellungen].size(), Programs * rounds);
    // The shared customer holds the last edit that was saved, never one that was refused.
    const QStringList shared = after[Table::Kunden].filter(QStringLiteral("|Gemeinsam|"));
    QCOMPARE(shared.size(), 1);
    const QString phone = shared.first().section(u'|', -1);

    QVERIFY2(saved.contains(phone), qPrintable(shared.first()));
    qInfo("%d programs, %d rounds: %lld edits saved, %d refused; longest answer to OK %lld ms",
        Programs, rounds, qlonglong(saved.size()), refused, longestWait);
}

void tst_concurrent::laterEditRefused()
{
    // Two editors open on one customer, both pressing OK at the same moment: one saves, the
    // other is refused, and neither waits long for its answer.
    QFETCH(TestSupport::Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    seed(setting);
    Connection::releaseDatabases();
    ProgramUnderTest first(ProgramUnderTest::argumentsFor(setting));
    ProgramUnderTest second(ProgramUnderTest::argumentsFor(setting));
    QVERIFY2(first.start(), qPrintable(first.failure()));
    QVERIFY2(second.start(), qPrintable(second.failure()));
    const int count = DatabaseChecks::trials(5);
    qint64 longest = 0;
    for (int i = 0; i < count; ++i) {
        for (ProgramUnderTest *program : { &first, &second }) {
            QVERIFY(program->pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Gemeinsam")));
            QVERIFY(program->ok("trigger", { QStringLiteral("mnuAdresseBearbeiten") }));
            QVERIFY(program->waitForWindow(QStringLiteral("frmAdressenPflegen")));
            QVERIFY(program->ok("text",
                { QStringLiteral("txtTelefon"),
                    QStringLiteral("%1-%2").arg(program->pid()).arg(i) }));
        }
        // Both clicks are sent before either answer is read.
        QVERIFY(first.ok("click", { QStringLiteral("btnOK") }));
        QVERIFY(second.ok("click", { QStringLiteral("btnOK") }));
        qint64 waitedFirst = 0;
        qint64 waitedSecond = 0;
        const auto firstBox = outcome(first, QStringLiteral("frmAdressenPflegen"), &waitedFirst);
        const auto secondBox = outcome(second, QStringLiteral("frmAdressenPflegen"), &waitedSecond);
        longest = std::max({ longest, waitedFirst, waitedSecond });
        QVERIFY2(bool(firstBox) != bool(secondBox),
            qPrintable(firstBox.value_or(QStringLiteral("saved")) + QStringLiteral(" / ")
                + secondBox.value_or(QStringLiteral("saved"))));
        ProgramUnderTest &refusedOne = firstBox ? first : second;
        const QString refusal = firstBox ? *firstBox : *secondBox;
        QVERIFY2(refusal.contains(QStringLiteral("inzwischen an anderer Stelle geändert")),
            qPrintable(refusal));
        QVERIFY(refusedOne.ok("answer", { QStringLiteral("Ok") }));
        QVERIFY(refusedOne.waitForWindowGone(QStringLiteral("MessageBox")));
        QVERIFY(refusedOne.ok("click", { QStringLiteral("btnAbbrechen") }));
        QVERIFY(refusedOne.waitForWindowGone(QStringLiteral("frmAdressenPflegen")));

        const DatabaseChecks::Tables after = DatabaseChecks::read(setting);
        Connection::releaseDatabases();
        ProgramUnderTest &savedOne = firstBox ? second : first;
        const QStringList shared = after[Table::Kunden].filter(QStringLiteral("|Gemeinsam|"));
        QCOMPARE(shared.size(), 1);
        QCOMPARE(
            shared.first().section(u'|', -1), QStringLiteral("%1-%2").arg(savedOne.pid()).arg(i));
    }
    QVERIFY2(first.quit(), qPrintable(first.failure()));
    QVERIFY2(second.quit(), qPrintable(second.failure()));
    qInfo(
        "%d pairs of simultaneous saves; the longest wait for an answer: %lld ms", count, longest);
    // A store waits at most for the busy limit; well below it here, as the other holds the
    // file only for one statement.
    QVERIFY2(longest < 5000, qPrintable(QString::number(longest)));
}

QTEST_GUILESS_MAIN(tst_concurrent)
#include "tst_concurrent.moc"
