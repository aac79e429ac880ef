// Hostile texts typed into the text boxes of the real program's dialogs and given as its
// options and settings: each is stored exactly as the box holds it or refused with a German
// message that leaves the database as it was; the program never crashes.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QThread>

namespace {

QStringList hostileTexts()
{
    return { QString(), QStringLiteral("   "), QStringLiteral("1.5"), QStringLiteral("-0"),
        QStringLiteral("+5"), QStringLiteral("1e3"), QStringLiteral("32768"), QStringLiteral("١٢"),
        QStringLiteral("0x10"), QString(100000, u'9'), QStringLiteral("a\tb\rc\nd\x1b"),
        QStringLiteral("vor") + QChar(u'\0') + QStringLiteral("nach"),
        QStringLiteral("😀👍🏽"), QStringLiteral("e\u0301\u0308\u0327"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u202Eabc"),
        QStringLiteral("'; DROP TABLE Kunden; --") };
}

QString shown(const QString &text)
{
    return text.size() > 40 ? text.left(20) + QStringLiteral("…(%1)").arg(text.size()) : text;
}

// A message for the user: German, no driver text in front.
bool german(const QString &text)
{
    static const QStringList words { QStringLiteral(" ist "), QStringLiteral(" nicht"),
        QStringLiteral("Bitte"), QStringLiteral("bitte"), QStringLiteral("keine"),
        QStringLiteral("Eingabefehler"), QStringLiteral(" die "), QStringLiteral(" der ") };
    return std::any_of(words.cbegin(), words.cend(),
               [&text](const QString &word) { return text.contains(word); })
        && !text.contains(QStringLiteral("QSQLITE")) && !text.contains(QStringLiteral("error"));
}

// After a press: the message box's text (answered with its default), or nothing once the
// window has closed by itself.
std::optional<QString> outcome(ProgramUnderTest &program, const QString &window)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && program.running()) {
        if (auto text = program.send("box"); text && !text->isEmpty())
            return text;
        const auto windows = program.send("windows");
        if (windows && !windows->split(u' ').contains(window))
            return std::nullopt;
        QThread::msleep(5);
    }
    return QStringLiteral("(no answer)");
}

void answer(ProgramUnderTest &program, const QString &button)
{
    program.ok("answer", { button });
    program.waitForWindowGone(QStringLiteral("MessageBox"));
}

// A program that still tries to reach a server of that name answers and is then killed: ending
// it normally would wait for the connection attempt to give up.
void endRun(ProgramUnderTest &program, bool boxAnswered, bool reachingServer, const QString &text)
{
    // A setting refused in a box before the window ends the program once it is answered.
    if ((boxAnswered && program.ended(3000)) || !program.running()) {
        QVERIFY2(!program.crashed(), qPrintable(shown(text)));
        return;
    }
    if (reachingServer) {
        QThread::msleep(200);
        QVERIFY2(program.ok("windows"), qPrintable(shown(text)));
        program.kill();
        return;
    }
    QVERIFY2(program.quit(), qPrintable(shown(text)));
}

} // namespace

class tst_hostileinput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void addressEditor_data();
    void addressEditor();
    void orderDialog_data();
    void orderDialog();
    void searchesAndCounts();
    void options_data();
    void options();
    void settings_data();
    void settings();

private:
    ConnectionSetting m_setting;
};

void tst_hostileinput::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto made = TestSupport::freshDatabase(TestSupport::Engine::SQLite);
    QVERIFY(made);
    m_setting = *made;
    Connection cn(m_setting);
    OrderFixture::addCustomers(cn, { QStringLiteral("Alt01") });
    OrderFixture::addArticles(cn,
        { { QStringLiteral("A-1"), QStringLiteral("Schraube"), QStringLiteral("Eisen"),
            OrderFixture::euro(0.5), qint16(19) } });
    cn.close();
    Connection::releaseDatabases();
}

void tst_hostileinput::addressEditor_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("column"); // in the rows of Kunden
    const QList<std::pair<const char *, int>> boxes { { "txtName", 1 }, { "txtVorname", 2 },
        { "txtStrasse", 3 }, { "txtPlz", 4 }, { "txtOrt", 5 }, { "txtGeburtsdatum", 6 },
        { "txtTelefon", 7 } };
    for (const auto &[box, column] : boxes)
        QTest::newRow(box) << QString::fromLatin1(box) << column;
}

void tst_hostileinput::addressEditor()
{
    QFETCH(QString, box);
    QFETCH(int, column);
    ProgramUnderTest program({ QStringLiteral("--database-file"), m_setting.sqlitePath() });
    QVERIFY2(program.start(), qPrintable(program.failure()));
    int stored = 0;
    int refused = 0;
    int round = 0;
    for (const QString &text : hostileTexts()) {
        const DatabaseChecks::Tables before = DatabaseChecks::read(m_setting);
        Connection::releaseDatabases();
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueAdresse") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmAdressenPflegen")));
        // A name of its own, so no duplicate is asked about.
        if (box != u"txtName")
            QVERIFY(program.ok("text",
                { QStringLiteral("txtName"), QStringLiteral("Feind%1%2").arg(box).arg(++round) }));
        const auto held = program.send("text", { box, text });
        QVERIFY(held);
        QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
        // Stored or not, a box tells.
        const auto told = program.waitForBox();
        QVERIFY2(told && program.running(), qPrintable(shown(text)));
        const DatabaseChecks::Tables after = DatabaseChecks::read(m_setting);
        Connection::releaseDatabases();
        if (told->contains(QStringLiteral("neu angelegt"))) {
            ++stored;
            answer(program, QStringLiteral("Ok"));
            bool kept = false;
            const QStringList added
                = DatabaseChecks::added(before[Table::Kunden], after[Table::Kunden], &kept);
            QVERIFY(kept);
            QCOMPARE(added.size(), 1);
            const QString value = added.first().section(u'|', column, column);
            if (box == u"txtGeburtsdatum")
                continue; // a date is stored as a date, its text may differ
            // What the box held, exactly; an empty box leaves the column empty.
            if (held->isEmpty())
                QVERIFY2(value == u"NULL" || value.isEmpty(), qPrintable(value));
            else
                QVERIFY2(value == *held || value == held->trimmed(),
                    qPrintable(shown(value) + QStringLiteral(" / ") + shown(*held)));
        } else if (told->startsWith(QStringLiteral("Es gibt bereits"))) {
            answer(program, QStringLiteral("No"));
            QVERIFY(program.ok("click", { QStringLiteral("btnAbbrechen") }));
            QVERIFY(program.waitForWindowGone(QStringLiteral("frmAdressenPflegen")));
        } else {
            ++refused;
            QVERIFY2(german(*told), qPrintable(*told));
            QVERIFY2(after == before, qPrintable(shown(text)));
            answer(program, QStringLiteral("Ok"));
            QVERIFY(program.ok("click", { QStringLiteral("btnAbbrechen") }));
            QVERIFY(program.waitForWindowGone(QStringLiteral("frmAdressenPflegen")));
        }
    }
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    qInfo("%s: %d texts stored exactly, %d refused", qPrintable(box), stored, refused);
}

void tst_hostileinput::orderDialog_data()
{
    QTest::addColumn<QString>("box");
    for (const char *box : { "txtBestellungsNr", "txtBestelldatum", "Text2", "txtArtikelSuche" })
        QTest::newRow(box) << QString::fromLatin1(box);
}

void tst_hostileinput::orderDialog()
{
    QFETCH(QString, box);
    ProgramUnderTest program({ QStringLiteral("--database-file"), m_setting.sqlitePath() });
    QVERIFY2(program.start(), qPrintable(program.failure()));
    QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Alt01")));
    int stored = 0;
    int refused = 0;
    for (const QString &text : hostileTexts()) {
        const DatabaseChecks::Tables before = DatabaseChecks::read(m_setting);
        Connection::releaseDatabases();
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueBestellung") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmNeueBestellung")));
        if (box == u"Text2")
            QVERIFY(program.ok("text", { box, text }));
        QVERIFY(program.ok("row", { QStringLiteral("lvwArtikel"), QStringLiteral("0") }));
        QVERIFY(program.ok("click", { QStringLiteral("cmdZurBestellung") }));
        if (auto quantity = program.send("box"); quantity && !quantity->isEmpty()) {
            // A quantity refused before anything is in the order.
            ++refused;
            QVERIFY2(german(*quantity), qPrintable(*quantity));
            answer(program, QStringLiteral("Ok"));
            QVERIFY(program.ok("text", { QStringLiteral("Text2"), QStringLiteral("1") }));
            QVERIFY(program.ok("click", { QStringLiteral("cmdZurBestellung") }));
        }
        if (box != u"Text2")
            QVERIFY(program.ok("text", { box, text }));
        const auto number = program.send("get", { QStringLiteral("txtBestellungsNr") });
        QVERIFY(program.ok("click", { QStringLiteral("cmdOK") }));
        const auto told = outcome(program, QStringLiteral("frmNeueBestellung"));
        QVERIFY2(program.running(), qPrintable(shown(text)));
        const DatabaseChecks::Tables after = DatabaseChecks::read(m_setting);
        Connection::releaseDatabases();
        if (!told) {
            ++stored;
            bool kept = false;
            const QStringList added = DatabaseChecks::added(
                before[Table::Bestellungen], after[Table::Bestellungen], &kept);
            QVERIFY(kept);
            QCOMPARE(added.size(), 1);
            QCOMPARE(added.first().section(u'|', 3, 3).toInt(), number->trimmed().toInt());
            continue;
        }
        ++refused;
        QVERIFY2(german(*told), qPrintable(*told));
        QVERIFY2(after == before, qPrintable(shown(text)));
        answer(program, QStringLiteral("Ok"));
        QVERIFY(program.ok("click", { QStringLiteral("cmdCancel") }));
        // The lines typed are thrown away only when asked.
        if (auto question = program.waitForBox(2000))
            answer(program, QStringLiteral("Yes"));
        QVERIFY(program.waitForWindowGone(QStringLiteral("frmNeueBestellung")));
    }
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    qInfo("%s: %d orders stored, %d refusals", qPrintable(box), stored, refused);
}

void tst_hostileinput::searchesAndCounts()
{
    // Boxes that store nothing: the program answers each text and stays up; the demo-data
    // counts are refused or asked about (and declined) before anything is deleted.
    ProgramUnderTest program({ QStringLiteral("--database-file"), m_setting.sqlitePath() });
    QVERIFY2(program.start(), qPrintable(program.failure()));
    const DatabaseChecks::Tables before = DatabaseChecks::read(m_setting);
    Connection::releaseDatabases();
    for (const QString &text : hostileTexts()) {
        QVERIFY(program.ok("text", { QStringLiteral("txtFilter"), text }));
        QVERIFY(program.ok("get", { QStringLiteral("lblAnzahl") }));
    }
    QVERIFY(program.ok("text", { QStringLiteral("txtFilter"), QString() }));

    QVERIFY(program.ok("trigger", { QStringLiteral("mnuArtikel") }));
    QVERIFY(program.waitForWindow(QStringLiteral("frmArtikel")));
    for (const QString &text : hostileTexts())
        QVERIFY(program.ok("text", { QStringLiteral("txtSuche"), text }));
    QVERIFY(program.ok("get", { QStringLiteral("lblAnzahl") }));

    QVERIFY(program.ok("trigger", { QStringLiteral("mnuWährungsRechner") }));
    if (program.waitForWindow(QStringLiteral("frmCurrencyCalculator"), 5000)) {
        for (const QString &text : hostileTexts())
            QVERIFY(program.ok("text", { QStringLiteral("txtBetrag"), text }));
    }

    const QStringList counts { QStringLiteral("txtAnzahlKundendaten"),
        QStringLiteral("txtAnzahlArtikeldaten"), QStringLiteral("txtBestellungenProMonat"),
        QStringLiteral("txtTestdatenMonate"), QStringLiteral("txtAnzahlArtikelProBestellung") };
    ProgramUnderTest runner({ QStringLiteral("--database-file"), m_setting.sqlitePath() });
    QVERIFY2(runner.start(), qPrintable(runner.failure()));
    QVERIFY(runner.ok("trigger", { QStringLiteral("mnuTestdatenGenerieren") }));
    QVERIFY(runner.waitForWindow(QStringLiteral("frmTestdatenGenerieren")));
    int refused = 0;
    for (const QString &count : counts) {
        for (const QString &text : hostileTexts()) {
            QVERIFY(runner.ok("text", { count, text }));
            QVERIFY(runner.ok("click", { QStringLiteral("cmdJetztErstellen") }));
            const auto told = runner.waitForBox();
            QVERIFY2(told, qPrintable(shown(text)));
            if (told->startsWith(QStringLiteral("Möchten Sie"))) {
                answer(runner, QStringLiteral("No"));
            } else {
                ++refused;
                QVERIFY2(german(*told), qPrintable(*told));
                answer(runner, QStringLiteral("Ok"));
            }
        }
        QVERIFY(runner.ok("text", { count, QStringLiteral("10") }));
    }
    QVERIFY(runner.ok("click", { QStringLiteral("cmdOK") }));
    QVERIFY2(runner.quit(), qPrintable(runner.failure()));
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    QVERIFY(DatabaseChecks::read(m_setting) == before);
    Connection::releaseDatabases();
    qInfo("demo-data counts: %d refused", refused);
}

void tst_hostileinput::options_data()
{
    QTest::addColumn<QString>("option");
    for (const char *option : { "--port", "--server", "--database-file" })
        QTest::newRow(option) << QString::fromLatin1(option);
}

void tst_hostileinput::options()
{
    // Refused on stderr with exit code 2, or started (and, with a server that is not there,
    // told in the window); never a crash. A NUL cannot be part of an argument.
    QFETCH(QString, option);
    for (QString text : hostileTexts()) {
        text.remove(QChar(u'\0'));
        QTemporaryDir home;
        ProgramUnderTest program({ option,
                                     option == u"--database-file" && !text.trimmed().isEmpty()
                                         ? home.path() + u'/' + text.left(200).remove(u'/')
                                         : text },
            home.path());
        if (!program.start(20000)) {
            QVERIFY2(!program.crashed(), qPrintable(shown(text)));
            const QString error = QString::fromLocal8Bit(program.standardError());
            QVERIFY2(german(error), qPrintable(shown(text) + QStringLiteral(": ") + error));
            continue;
        }
        const auto box = program.send("box");
        if (box && !box->isEmpty())
            answer(program, QStringLiteral("Ok"));
        endRun(program, box && !box->isEmpty(), option == u"--server" && !text.trimmed().isEmpty(),
            text);
    }
}

void tst_hostileinput::settings_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key : { "database/port", "database/host", "database/sqliteFile",
             "database/name", "database/user" })
        QTest::newRow(key) << QString::fromLatin1(key);
}

void tst_hostileinput::settings()
{
    QFETCH(QString, key);
    for (const QString &text : hostileTexts()) {
        QTemporaryDir home;
        {
            QSettings file(
                home.path() + QStringLiteral("/config/Kundora/Kundora.conf"), QSettings::IniFormat);
            file.setValue(key, text);
        }
        ProgramUnderTest program({}, home.path());
        if (!program.start(20000)) {
            // A bad port is told on stderr before its message box, which nobody answers here.
            QVERIFY2(!program.crashed(), qPrintable(shown(text)));
            const QString error = QString::fromLocal8Bit(program.standardError());
            QVERIFY2(german(error), qPrintable(shown(text) + QStringLiteral(": ") + error));
            continue;
        }
        const auto box = program.send("box");
        if (box && !box->isEmpty())
            answer(program, QStringLiteral("Ok"));
        endRun(program, box && !box->isEmpty(),
            key == u"database/host" && !text.trimmed().isEmpty(), text);
    }
}

QTEST_GUILESS_MAIN(tst_hostileinput)
#include "tst_hostileinput.moc"
