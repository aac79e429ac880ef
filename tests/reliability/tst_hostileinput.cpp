// Hostile texts typed into the text boxes of the real program's dialogs and given as its
// options and settings: each is stored exactly as the box holds it or refused with a German
// message that leaves the database as it was; the program never crashes.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "PasswordAskingServer.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
        QStringLiteral("Eingabefehler"), QStringLiteral(" die "), QStringLiteral(" der "),
        QStringLiteral("Ungültig") };
    return std::any_of(words.cbegin(), words.cend(),
               [&text](const QString &word) { return text.contains(word); })
        && !text.contains(QStringLiteral("QSQLITE")) && !text.contains(QStringLiteral("error"));
}

// A message repeats a typed text cut short, never a box's whole 100,000 characters.
constexpr qsizetype LongestMessage = 1000;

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

// A program started with a hostile option or setting: refused on stderr in German, or up and
// ended again without a crash.
void startedOrRefused(ProgramUnderTest &program, bool reachingServer, const QString &text)
{
    if (!program.start(20000)) {
        QVERIFY2(!program.crashed(), qPrintable(shown(text)));
        const QString error = QString::fromLocal8Bit(program.standardError());
        QVERIFY2(german(error), qPrintable(shown(text) + QStringLiteral(": ") + error));
        return;
    }
    const auto box = program.send("box");
    if (box && !box->isEmpty())
        answer(program, QStringLiteral("Ok"));
    endRun(program, box && !box->isEmpty(), reachingServer, text);
}

// A customer, an article and one order of last month, so the orders window has something to
// filter.
void seed(const ConnectionSetting &setting)
{
    Connection cn(setting);
    const QList<qint32> customers = OrderFixture::addCustomers(cn, { QStringLiteral("Alt01") });
    const QList<qint32> articles = OrderFixture::addArticles(cn,
        { { QStringLiteral("A-1"), QStringLiteral("Schraube"), QStringLiteral("Eisen"),
            OrderFixture::euro(0.5), qint16(19) } });
    OrderFixture::addOrderLines(cn,
        { { customers.constFirst(), articles.constFirst(), qint16(1), 2 } },
        DateValue::fromDate(QDate::currentDate().addMonths(-1)));
    cn.close();
    Connection::releaseDatabases();
}

// Every row of every table, the connection let go again so that the program may write.
DatabaseChecks::Tables tablesNow(const ConnectionSetting &setting)
{
    DatabaseChecks::Tables tables = DatabaseChecks::read(setting);
    Connection::releaseDatabases();
    return tables;
}

// The one row a store added to the table, every row of before kept; nothing otherwise.
std::optional<QString> onlyAdded(
    const DatabaseChecks::Tables &before, const DatabaseChecks::Tables &after, Table table)
{
    bool kept = false;
    const QStringList added = DatabaseChecks::added(before[table], after[table], &kept);
    if (!kept || added.size() != 1)
        return std::nullopt;
    return added.first();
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
    void articleEditor_data();
    void articleEditor();
    void ordersWindow();
    void serverDialog_data();
    void serverDialog();
    void importPreview_data();
    void importPreview();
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
    seed(m_setting);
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
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(m_setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    int stored = 0;
    int refused = 0;
    int round = 0;
    for (const QString &text : hostileTexts()) {
        const DatabaseChecks::Tables before = tablesNow(m_setting);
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
        const DatabaseChecks::Tables after = tablesNow(m_setting);
        if (told->contains(QStringLiteral("neu angelegt"))) {
            ++stored;
            answer(program, QStringLiteral("Ok"));
            const auto added = onlyAdded(before, after, Table::Kunden);
            QVERIFY2(added, qPrintable(shown(text)));
            const QString value = added->section(u'|', column, column);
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
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(m_setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    QVERIFY(program.pick(QStringLiteral("lvwKunden"), 0, QStringLiteral("Alt01")));
    int stored = 0;
    int refused = 0;
    for (const QString &text : hostileTexts()) {
        const DatabaseChecks::Tables before = tablesNow(m_setting);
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
        const DatabaseChecks::Tables after = tablesNow(m_setting);
        if (!told) {
            ++stored;
            const auto added = onlyAdded(before, after, Table::Bestellungen);
            QVERIFY2(added, qPrintable(shown(text)));
            QCOMPARE(added->section(u'|', 3, 3).toInt(), number->trimmed().toInt());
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
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(m_setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    const DatabaseChecks::Tables before = tablesNow(m_setting);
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
    ProgramUnderTest runner(ProgramUnderTest::argumentsFor(m_setting));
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
    QVERIFY(tablesNow(m_setting) == before);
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
        startedOrRefused(program, option == u"--server" && !text.trimmed().isEmpty(), text);
        if (QTest::currentTestFailed())
            return;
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
        // A bad port is told on stderr before its message box, which nobody answers here.
        startedOrRefused(program, key == u"database/host" && !text.trimmed().isEmpty(), text);
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_hostileinput::articleEditor_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("column"); // in the rows of Artikel
    const QList<std::pair<const char *, int>> boxes { { "txtArtikelnummer", 3 }, { "txtName", 1 },
        { "cboKategorie", 2 }, { "txtNettoPreis", 4 } };
    for (const auto &[box, column] : boxes)
        QTest::newRow(box) << QString::fromLatin1(box) << column;
}

void tst_hostileinput::articleEditor()
{
    QFETCH(QString, box);
    QFETCH(int, column);
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(m_setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    QVERIFY(program.ok("trigger", { QStringLiteral("mnuArtikel") }));
    QVERIFY(program.waitForWindow(QStringLiteral("frmArtikel")));
    int stored = 0;
    int refused = 0;
    int round = 0;
    for (const QString &text : hostileTexts()) {
        const DatabaseChecks::Tables before = tablesNow(m_setting);
        QVERIFY(program.ok("click", { QStringLiteral("cmdNeu") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmArtikelBearbeiten")));
        // The other boxes hold what a new article needs, its number one of its own.
        ++round;
        const QList<std::pair<QString, QString>> usual {
            { QStringLiteral("txtArtikelnummer"),
                QStringLiteral("F-%1-%2").arg(column).arg(round) },
            { QStringLiteral("txtName"), QStringLiteral("Feind") },
            { QStringLiteral("txtNettoPreis"), QStringLiteral("1,25") },
        };
        for (const auto &[name, value] : usual) {
            if (name != box)
                QVERIFY(program.ok("text", { name, value }));
        }
        const auto held = program.send("text", { box, text });
        QVERIFY(held);
        QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
        const auto told = outcome(program, QStringLiteral("frmArtikelBearbeiten"));
        QVERIFY2(program.running(), qPrintable(shown(text)));
        const DatabaseChecks::Tables after = tablesNow(m_setting);
        if (!told) {
            ++stored;
            const auto added = onlyAdded(before, after, Table::Artikel);
            QVERIFY2(added, qPrintable(shown(text)));
            const QString value = added->section(u'|', column, column);
            if (box == u"txtNettoPreis") {
                // An amount is stored as a number; what it read is shown in the list.
                qInfo("price %s stored as %s", qPrintable(shown(*held)), qPrintable(value));
                continue;
            }
            QVERIFY2(value == held->trimmed(),
                qPrintable(shown(value) + QStringLiteral(" / ") + shown(*held)));
            continue;
        }
        ++refused;
        const auto reason = program.send("details");
        QVERIFY(reason);
        QVERIFY2(german(*told + u' ' + *reason), qPrintable(*told + u' ' + *reason));
        QVERIFY2(told->size() + reason->size() < LongestMessage, qPrintable(shown(*reason)));
        QVERIFY2(after == before, qPrintable(shown(text)));
        answer(program, QStringLiteral("Ok"));
        QVERIFY(program.ok("click", { QStringLiteral("btnAbbrechen") }));
        QVERIFY(program.waitForWindowGone(QStringLiteral("frmArtikelBearbeiten")));
    }
    QVERIFY(program.ok("get", { QStringLiteral("lblAnzahl") }));
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    qInfo("%s: %d texts stored, %d refused", qPrintable(box), stored, refused);
}

void tst_hostileinput::ordersWindow()
{
    // The search and both ends of the period: nothing is written, the window answers each
    // text, a date box holds a date and a message repeats a text cut short.
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(m_setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    const DatabaseChecks::Tables before = tablesNow(m_setting);
    QVERIFY(program.ok("trigger", { QStringLiteral("mnuAlleBestellungen") }));
    QVERIFY(program.waitForWindow(QStringLiteral("frmBestellungen")));
    const auto told = [&program] {
        return program.send("get", { QStringLiteral("lblKeineBestellungen") }).value_or(QString());
    };
    for (const QString &text : hostileTexts()) {
        QVERIFY(program.ok("text", { QStringLiteral("txtSuche"), text }));
        QVERIFY2(told().size() < LongestMessage, qPrintable(shown(text)));
    }
    QVERIFY(program.ok("text", { QStringLiteral("txtSuche"), QString() }));
    const QDate today = QDate::currentDate();
    for (const char *end : { "dtpVon", "dtpBis" }) {
        for (const QString &text : hostileTexts()) {
            QVERIFY(program.ok("type", { QString::fromLatin1(end), text }));
            const auto date = program.send("get", { QString::fromLatin1(end) });
            QVERIFY2(date, qPrintable(shown(text)));
            QVERIFY2(QDate::fromString(*date, QStringLiteral("dd.MM.yyyy")).isValid(),
                qPrintable(*date));
            QVERIFY2(told().size() < LongestMessage, qPrintable(shown(text)));
        }
    }
    // A period typed backwards is told, not shown as empty.
    QVERIFY(program.ok("type",
        { QStringLiteral("dtpVon"), today.addDays(1).toString(QStringLiteral("ddMMyyyy")) }));
    QVERIFY(program.ok("type",
        { QStringLiteral("dtpBis"), today.addDays(-1).toString(QStringLiteral("ddMMyyyy")) }));
    QVERIFY2(told().contains(QStringLiteral("liegt nach")), qPrintable(told()));
    QVERIFY(program.ok("click", { QStringLiteral("cmdSchliessen") }));
    QVERIFY(program.waitForWindowGone(QStringLiteral("frmBestellungen")));
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    QVERIFY(tablesNow(m_setting) == before);
}

void tst_hostileinput::serverDialog_data()
{
    QTest::addColumn<QString>("box");
    for (const char *box : { "txtServer", "txtPort", "txtDatenbank", "txtBenutzer", "txtPasswort" })
        QTest::newRow(box) << QString::fromLatin1(box);
}

void tst_hostileinput::serverDialog()
{
    // Against a server that asks for a password and refuses every one: each text is either
    // refused by the dialog itself or reaches the driver and comes back as a German answer;
    // the database in use stays as it was and the program stays up.
    QFETCH(QString, box);
    const PasswordAskingServer server;
    QVERIFY(server.setting().port > 0);
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(m_setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    const DatabaseChecks::Tables before = tablesNow(m_setting);
    const QList<std::pair<QString, QString>> usual { { QStringLiteral("txtServer"),
                                                         QStringLiteral("127.0.0.1") },
        { QStringLiteral("txtPort"), QString::number(server.setting().port) },
        { QStringLiteral("txtDatenbank"), QStringLiteral("kundora") },
        { QStringLiteral("txtBenutzer"), QStringLiteral("kundora") } };
    QMap<QString, int> answers;
    for (const QString &text : hostileTexts()) {
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuVerbindungZumServer") }));
        QVERIFY(program.waitForWindow(QStringLiteral("frmServerVerbindung")));
        for (const auto &[name, value] : usual)
            QVERIFY(program.ok("text", { name, box == name ? text : value }));
        const auto result = [&program] {
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 30000) {
                const auto shown = program.send("get", { QStringLiteral("lblErgebnis") });
                if (!shown)
                    return QString();
                if (!shown->isEmpty() && !shown->startsWith(QStringLiteral("Verbinde mit")))
                    return *shown;
                QThread::msleep(20);
            }
            return QStringLiteral("(no answer)");
        };
        if (box == u"txtPasswort") {
            // The box appears once the server has asked for a password.
            QVERIFY(program.ok("click", { QStringLiteral("cmdTesten") }));
            const QString asked = result();
            QVERIFY2(asked.contains(QStringLiteral("Passwort")), qPrintable(asked));
            QVERIFY(program.ok("text", { box, text }));
        }
        QVERIFY(program.ok("click", { QStringLiteral("cmdOK") }));
        QThread::msleep(50);
        const QString answered = result();
        QVERIFY2(program.running(), qPrintable(shown(text)));
        QVERIFY2(german(answered), qPrintable(shown(text) + QStringLiteral(": ") + answered));
        QVERIFY2(answered.size() < LongestMessage, qPrintable(shown(answered)));
        ++answers[answered.section(u' ', 0, 3)];
        // Never accepted, since no login succeeds: the dialog is still there to cancel.
        QVERIFY(program.ok("click", { QStringLiteral("cmdAbbrechen") }));
        QVERIFY(program.waitForWindowGone(QStringLiteral("frmServerVerbindung")));
    }
    QVERIFY(program.ok("get", { QStringLiteral("lblAnzahl") }));
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    QVERIFY(tablesNow(m_setting) == before);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        qInfo("%s: %d × „%s …“", qPrintable(box), it.value(), qPrintable(it.key()));
}

namespace {

// One line per text in each column of a file, the other columns ordinary; every field quoted,
// so separators, quotes and line breaks inside are data.
QByteArray hostileFile(const QStringList &header, const QStringList &usual, const QString &mark,
    const QStringList &texts, int *count)
{
    const auto quoted
        = [](QString field) { return u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    QStringList lines { header.join(u';') };
    int n = 0;
    for (int column = 0; column < header.size(); ++column) {
        for (const QString &text : texts) {
            QStringList fields;
            bool blank = true;
            for (int i = 0; i < header.size(); ++i) {
                // A usual "#" is a number of its own.
                const QString value = i == column ? text
                    : usual.at(i) == u"#"         ? QStringLiteral("%1-%2").arg(mark).arg(++n)
                                                  : usual.at(i);
                blank = blank && value.trimmed().isEmpty();
                fields << (value.isEmpty() ? value : quoted(value));
            }
            // A line of blank fields is no line to the reader.
            if (!blank)
                lines << fields.join(u';');
        }
    }
    *count = int(lines.size()) - 1;
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// The hostile texts in each column of a new file, the NUL among them only when asked: a NUL
// anywhere makes it no text file. What a line needs besides the hostile text: a surname; a
// name, a number and a price.
bool writeHostileFile(const QString &path, bool customers, const QStringList &header,
    const QString &mark, bool withNul, int *lines)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QStringList texts = hostileTexts();
    if (!withNul)
        texts.removeIf([](const QString &text) { return text.contains(QChar(u'\0')); });
    const QStringList usual = customers
        ? QStringList { QStringLiteral("#"), {}, {}, {}, {}, {}, {} }
        : QStringList { QStringLiteral("#"), {}, QStringLiteral("#"), QStringLiteral("1,00"), {} };
    return out.write(hostileFile(header, usual, mark, texts, lines)) > 0;
}

} // namespace

void tst_hostileinput::importPreview_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("separator");
    QTest::addColumn<QString>("choice"); // a check box or option button pressed before
    for (const auto &[entry, table, choice] :
        { std::tuple { "mnuKundenImportieren", Table::Kunden, "chkDuplikate" },
            std::tuple { "mnuArtikelImportieren", Table::Artikel, "optAktualisieren" } }) {
        for (int encoding = 0; encoding < 2; ++encoding) {
            for (int separator = 0; separator < 3; ++separator) {
                QTest::addRow("%s %d %d", entry, encoding, separator) << QString::fromLatin1(
                    entry) << int(table) << encoding << separator << QString();
            }
        }
        QTest::addRow("%s %s", entry, choice)
            << QString::fromLatin1(entry) << int(table) << 0 << 0 << QString::fromLatin1(choice);
        // A NUL anywhere makes it no text file: refused whole, before any preview.
        QTest::addRow("%s NUL", entry)
            << QString::fromLatin1(entry) << int(table) << 0 << 0 << QStringLiteral("NUL");
    }
}

namespace {

// Imports the file through the preview, read with the given choices: the preview tells how
// many lines it stores and refuses, and then exactly that many rows are added, all at once;
// as detected, each stored text is the file's text.
void importFile(const ConnectionSetting &setting, const QString &entry, Table table,
    const QStringList &header, const QString &file, const QString &mark, int lines, int encoding,
    int separator, const QString &choice)
{
    const bool customers = table == Table::Kunden;
    ProgramUnderTest program(ProgramUnderTest::argumentsFor(setting));
    QVERIFY2(program.start(), qPrintable(program.failure()));
    const DatabaseChecks::Tables before = tablesNow(setting);
    QVERIFY(program.ok("trigger", { entry }));
    // Qt's own file dialog: the name typed and Return.
    QVERIFY(program.waitForText(QStringLiteral("fileNameEdit"), QString(), 10000));
    QVERIFY(program.ok("text", { QStringLiteral("fileNameEdit"), file }));
    QVERIFY(program.ok("enter", { QStringLiteral("fileNameEdit") }));
    if (choice == u"NUL") {
        const auto told = program.waitForBox();
        QVERIFY(told);
        QVERIFY2(told->contains(u'„' + QDir::toNativeSeparators(file) + u'“')
                && told->contains(QStringLiteral("keine Textdatei")),
            qPrintable(*told));
        answer(program, QStringLiteral("Ok"));
        QVERIFY2(program.quit(), qPrintable(program.failure()));
        QVERIFY(tablesNow(setting) == before);
        return;
    }
    QVERIFY2(program.waitForWindow(QStringLiteral("frmImportVorschau")),
        qPrintable(program.send("windows").value_or(QString()) + u' '
            + program.send("box").value_or(QString())));
    QVERIFY(program.ok("choose", { QStringLiteral("cboZeichensatz"), QString::number(encoding) }));
    QVERIFY(
        program.ok("choose", { QStringLiteral("cboTrennzeichen"), QString::number(separator) }));
    // The choice is offered once lines of the file are stored already.
    if (!choice.isEmpty())
        QVERIFY2(program.ok("click", { choice }), "nothing of the file stored already");
    const auto summary = program.send("get", { QStringLiteral("lblZusammenfassung") });
    QVERIFY(summary);
    // "12 Kunden werden importiert, 3 Zeilen werden abgewiesen."
    const auto number = [&summary](const QString &words) {
        for (const QString &part : summary->split(QStringLiteral(", "))) {
            if (part.contains(words))
                return part.section(u' ', 0, 0).remove(u'.').toInt();
        }
        return 0;
    };
    const int toStore
        = customers ? number(QStringLiteral("importiert")) : number(QStringLiteral("neu angelegt"));
    const int toUpdate = number(QStringLiteral("aktualisiert"));
    const int toSkip = number(QStringLiteral("übersprungen"));
    const int toRefuse = number(QStringLiteral("abgewiesen"));
    // Shown only when the file cannot be read as asked.
    const auto error = program.send("get", { QStringLiteral("lblFehler") });
    QVERIFY2(
        !error || error->size() < LongestMessage, qPrintable(shown(error.value_or(QString()))));
    if (encoding == 0 && separator == 0 && choice.isEmpty())
        QVERIFY2(toStore + toUpdate + toSkip + toRefuse == lines, qPrintable(*summary));

    if (toStore + toUpdate == 0) {
        // Nothing to store: the button is off; the preview is left with Abbrechen.
        QVERIFY(program.ok("click", { QStringLiteral("cmdAbbrechen") }));
        QVERIFY(program.waitForWindowGone(QStringLiteral("frmImportVorschau")));
        QVERIFY(tablesNow(setting) == before);
        QVERIFY2(program.quit(), qPrintable(program.failure()));
        qInfo("%s", qPrintable(*summary));
        return;
    }
    QVERIFY(program.ok("click", { QStringLiteral("cmdImportieren") }));
    const auto told = program.waitForBox();
    const DatabaseChecks::Tables after = tablesNow(setting);
    bool kept = false;
    const QStringList added = DatabaseChecks::added(before[table], after[table], &kept);
    QVERIFY(kept || toUpdate > 0);
    bool gone = false;
    const QStringList changed = DatabaseChecks::added(after[table], before[table], &gone);
    QVERIFY2(told, "no message after the import");
    QVERIFY2(told->contains(QStringLiteral("importiert"))
            || told->contains(QStringLiteral("neu angelegt")),
        qPrintable(*told));
    // All the preview promised, and nothing else: the updated rows are the only ones changed.
    QCOMPARE(int(added.size()), toStore + toUpdate);
    QCOMPARE(int(changed.size()), toUpdate);
    for (const Table other : { Table::Kunden, Table::Artikel, Table::Bestellungen }) {
        if (other != table)
            QVERIFY(after[other] == before[other]);
    }
    answer(program, QStringLiteral("Ok"));
    QVERIFY(program.waitForWindowGone(QStringLiteral("frmImportVorschau")));
    if (encoding == 0 && separator == 0) {
        // Each stored field is one of the file's texts as the editor keeps it, or the mark.
        QStringList expected = hostileTexts();
        for (QString &text : expected)
            text = text.trimmed();
        for (const QString &row : added) {
            const QStringList fields = row.split(u'|');
            for (int column = 1; column <= int(header.size()); ++column) {
                const QString value = fields.value(column);
                if (value == u"NULL" || value.isEmpty() || value.startsWith(mark)
                    || header.at(column - 1) == u"Geburtsdatum"
                    || header.at(column - 1) == u"NettoPreis" || header.at(column - 1) == u"Mwst")
                    continue;
                QVERIFY2(expected.contains(value),
                    qPrintable(header.at(column - 1) + u' ' + shown(value)));
            }
        }
    }
    QVERIFY(DatabaseChecks::sqliteProblems(setting).isEmpty());
    Connection::releaseDatabases();
    QVERIFY2(program.quit(), qPrintable(program.failure()));
    qInfo("%s", qPrintable(*summary));
}

} // namespace

void tst_hostileinput::importPreview()
{
    // The file as detected (UTF-8, semicolons) and read with every other choice, each row on a
    // database of its own.
    QFETCH(QString, entry);
    QFETCH(int, table);
    QFETCH(int, encoding);
    QFETCH(int, separator);
    QFETCH(QString, choice);
    const bool customers = Table(table) == Table::Kunden;
    const QStringList header = customers
        ? QStringList { QStringLiteral("Nachname"), QStringLiteral("Vorname"),
              QStringLiteral("Strasse"), QStringLiteral("PLZ"), QStringLiteral("Ort"),
              QStringLiteral("Geburtsdatum"), QStringLiteral("Telefonnummer") }
        // In the order of the table's columns.
        : QStringList { QStringLiteral("Artikelname"), QStringLiteral("Kategorie"),
              QStringLiteral("Artikelnummer"), QStringLiteral("NettoPreis"),
              QStringLiteral("Mwst") };
    const auto setting = TestSupport::freshDatabase(TestSupport::Engine::SQLite);
    QVERIFY(setting);
    seed(*setting);
    QTemporaryDir folder;
    const bool nul = choice == u"NUL";
    if (!choice.isEmpty() && !nul) {
        // The choice is offered once lines of the file are stored already: the same texts
        // imported first as detected, their other columns marked apart.
        const QString first = folder.filePath(QStringLiteral("vorher.csv"));
        const QString firstMark = QStringLiteral("I00");
        int firstLines = 0;
        QVERIFY(writeHostileFile(first, customers, header, firstMark, false, &firstLines));
        importFile(*setting, entry, Table(table), header, first, firstMark, firstLines, 0, 0, {});
        if (QTest::currentTestFailed())
            return;
    }
    const QString mark = QStringLiteral("I%1%2%3").arg(encoding).arg(separator).arg(choice.left(3));
    const QString file = folder.filePath(QStringLiteral("feind.csv"));
    int lines = 0;
    QVERIFY(writeHostileFile(file, customers, header, mark, nul, &lines));
    importFile(
        *setting, entry, Table(table), header, file, mark, lines, encoding, separator, choice);
}

QTEST_GUILESS_MAIN(tst_hostileinput)
#include "tst_hostileinput.moc"
