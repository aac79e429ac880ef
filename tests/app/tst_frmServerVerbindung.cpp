#include "GuiTestSupport.h"
#include "PasswordAskingServer.h"
#include "TestSupport.h"

#include "app/KundoraApplication.h"
#include "app/frmServerVerbindung.h"
#include "data/KundoraError.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// A login role of the test server that was given no right at all.
const QString RoleWithoutRights = u"kundora_ohne_rechte"_s;

// Finds the field by its object name, so renaming a field in the dialog fails here at run time,
// not when compiling. QVERIFY leaves only this helper: the test is marked as failed, but its
// caller carries on.
void type(frmServerVerbindung &dialog, const char *field, const QString &text)
{
    auto *edit = dialog.findChild<QLineEdit *>(QString::fromUtf8(field));
    QVERIFY(edit);
    edit->setText(text);
}

void typeServer(frmServerVerbindung &dialog, const ConnectionSetting &setting)
{
    type(dialog, "txtServer", setting.host);
    // Port 0 in a setting means the default and is typed as an empty field. Typing "0" would be
    // refused as an invalid port number.
    type(dialog, "txtPort", setting.port > 0 ? QString::number(setting.port) : QString());
    type(dialog, "txtDatenbank", setting.catalog);
    type(dialog, "txtBenutzer", setting.user);
}

} // namespace

class tst_frmServerVerbindung : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test, so the limits hold for the whole program.
    void initTestCase() { ConnectionLimits::setCurrent(TestSupport::shortLimits()); }
    // Qt Test calls init and cleanup around every data row, not just around every test function.
    void init() { MessageBox::setTestMode(true); }
    void cleanup() { QVERIFY(TestSupport::nothingLeftOver()); }
    void typedInput_data();
    void typedInput();
    void filledFromTheSetting();
    void testAgainstServer_data();
    void testAgainstServer();
    void okOnlyWhenReached();
    void asksForThePasswordTheServerWants();
    void modalPath();

private:
    std::optional<ConnectionSetting> testServer();
};

void tst_frmServerVerbindung::typedInput_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("database");
    // The exact text told for a refused entry; it also decides whether typedSetting() must return
    // a value.
    QTest::addColumn<QString>("problem"); // empty: taken
    QTest::addColumn<int>("takenPort");
    QTest::addColumn<QString>("takenCatalog");
    QTest::newRow("server and port")
        << u" dbserver "_s << u" 5433 "_s << QString() << QString() << 5433 << QString();
    // A host that begins with a slash is the folder of the server's Unix socket. The empty port
    // comes back as 0, while a catalog other than the default is kept as typed.
    QTest::newRow("no port: the default")
        << u"/run/postgresql"_s << QString() << u"Filiale"_s << QString() << 0 << u"Filiale"_s;
    // Typing the default catalog's name gives an empty catalog, the same as leaving the field
    // empty.
    QTest::newRow("catalog as the default")
        << u"dbserver"_s << QString() << u"KundoraSQL"_s << QString() << 0 << QString();
    // The server counts as missing once its blanks are trimmed, even though the port is valid.
    QTest::newRow("no server") << u"  "_s << u"5432"_s << QString()
                               << u"Bitte geben Sie den Namen des Servers oder den Ordner seines "
                                  "Sockets ein."_s
                               << 0 << QString();
    QTest::newRow("port not a number")
        << u"dbserver"_s << u"54a"_s << QString()
        << u"Ungültige Portnummer „54a“: erlaubt sind 1 bis 65535."_s << 0 << QString();
    QTest::newRow("port too large")
        << u"dbserver"_s << u"65536"_s << QString()
        << u"Ungültige Portnummer „65536“: erlaubt sind 1 bis 65535."_s << 0 << QString();
    // The box keeps five units of text, cut between whole characters.
    QTest::newRow("emoji at the cut")
        << u"dbserver"_s << u"9😀👍🏽"_s << QString()
        << u"Ungültige Portnummer „9😀“: erlaubt sind 1 bis 65535."_s << 0 << QString();
    // The text has six units, and "e" with its combining accent is one character on units five and
    // six. The cut at five would split it, so the whole character goes and "1234" remains, a valid
    // port.
    QTest::newRow("accent at the cut")
        << u"dbserver"_s << u"1234e\u0301"_s << QString() << QString() << 1234 << QString();
    // Only "99999" is left of the 100,000 digits, so the message stays short. It is still refused,
    // being above 65535.
    QTest::newRow("pasted at length")
        << u"dbserver"_s << QString(100'000, u'9') << QString()
        << u"Ungültige Portnummer „99999“: erlaubt sind 1 bis 65535."_s << 0 << QString();
    QTest::newRow("port zero") << u"dbserver"_s << u"0"_s << QString()
                               << u"Ungültige Portnummer „0“: erlaubt sind 1 bis 65535."_s << 0
                               << QString();
}

// The port is checked as --port is; a bad entry is told below the fields and nothing is tried.
void tst_frmServerVerbindung::typedInput()
{
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, database);
    QFETCH(QString, problem);
    QFETCH(int, takenPort);
    QFETCH(QString, takenCatalog);
    // The braces matter: with round brackets this line would declare a function instead of a
    // dialog.
    frmServerVerbindung dialog { ConnectionSetting() };
    type(dialog, "txtServer", server);
    type(dialog, "txtPort", port);
    type(dialog, "txtDatenbank", database);
    QString told;
    const auto setting = dialog.typedSetting(&told);
    QCOMPARE(told, problem);
    QCOMPARE(setting.has_value(), problem.isEmpty());
    if (setting) {
        QCOMPARE(setting->host, server.trimmed());
        QCOMPARE(setting->port, takenPort);
        QCOMPARE(setting->catalog, takenCatalog);
        QVERIFY(setting->password.isEmpty());
    } else {
        // The same check stands in front of the connection attempt, which then returns false and
        // shows the identical text in the dialog.
        QVERIFY(!dialog.testConnection());
        QCOMPARE(dialog.resultText(), problem);
    }
}

void tst_frmServerVerbindung::filledFromTheSetting()
{
    ConnectionSetting server;
    server.host = u"dbserver"_s;
    server.port = 5433;
    server.catalog = u"Filiale"_s;
    server.user = u"clerk"_s;
    frmServerVerbindung dialog(server);
    // Comparing the optional with a plain setting fails for an empty optional too, so this checks
    // both that the input was taken and that every compared part survived the way through the
    // fields.
    QCOMPARE(dialog.typedSetting(), server);
    QVERIFY(!dialog.asksForPassword());
    // A file says nothing about a server.
    ConnectionSetting file;
    file.sqliteFile = u"/tmp/x.sqlite"_s;
    frmServerVerbindung empty(file);
    QCOMPARE(empty.findChild<QLineEdit *>(u"txtServer"_s)->text(), QString());
    QVERIFY(!empty.typedSetting());
}

std::optional<ConnectionSetting> tst_frmServerVerbindung::testServer()
{
    return TestSupport::freshDatabase(Engine::PostgreSQL);
}

void tst_frmServerVerbindung::testAgainstServer_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reached");
    // Only a fragment of the message. Several fragments begin or end at a quotation mark, which
    // leaves out the names that depend on the test server.
    QTest::addColumn<QString>("told");
    QTest::newRow("reached, tables there")
        << u"none"_s << true << u" ist erreichbar, die Anmeldung klappt und die Tabellen"_s;
    QTest::newRow("reached, tables to be made")
        << u"empty"_s << true << u"Kundora legt seine Tabellen beim ersten Öffnen an."_s;
    QTest::newRow("wrong port") << u"port"_s << false << u"“ ist nicht erreichbar; bitte prüfen"_s;
    QTest::newRow("role without rights")
        << u"role"_s << false << u"Ihr Benutzerkonto hat in der Datenbank „"_s;
    QTest::newRow("no such database")
        << u"catalog"_s << false << u"“ gibt es die Datenbank „GibtEsNicht“ nicht"_s;
}

// "Verbindung testen" against the test server says in German what happened.
void tst_frmServerVerbindung::testAgainstServer()
{
    QFETCH(QString, change);
    QFETCH(bool, reached);
    QFETCH(QString, told);
    KUNDORA_DATABASE_OR_SKIP(setting, testServer());
    if (change == u"empty") {
        KUNDORA_EMPTY_DATABASE(empty, Engine::PostgreSQL);
        setting = empty;
    } else if (change == u"port") {
        // Moves to a port where no server is expected: 5432 becomes 6432, and a default of 0
        // becomes 1000.
        setting.port += 1000;
    } else if (change == u"role") {
        // Roles belong to the whole server, not to one database, so this one outlives a fresh
        // database. CREATE ROLE has no "if not exists", hence the caught duplicate. It must run
        // before the user is switched below, as the new role could not create roles.
        KUNDORA_TRY(TestSupport::rawExec(setting,
            { u"DO $$BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; "
              "END$$"_s.arg(RoleWithoutRights) }));
        setting.user = RoleWithoutRights;
    } else if (change == u"catalog") {
        setting.catalog = u"GibtEsNicht"_s;
    }
    frmServerVerbindung dialog { ConnectionSetting() };
    typeServer(dialog, setting);
    auto *test = dialog.findChild<QPushButton *>(u"cmdTesten"_s);
    QVERIFY(test);
    QCOMPARE(test->text(), u"Verbindung &testen"_s);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(test, Qt::LeftButton);
    // Read straight after the click, so the attempt has to be finished when the click handler
    // returns.
    const QString result = dialog.resultText();
    QVERIFY2(result.contains(told), qPrintable(result));
    // Works both ways: a failure must not open with the words of success.
    QCOMPARE(result.startsWith(u"Verbindung hergestellt: "_s), reached);
    QVERIFY(!dialog.asksForPassword());
    // The dialog must be usable again after the attempt, whatever its outcome.
    QVERIFY(dialog.isEnabled());
    if (change == u"role")
        QVERIFY2(result.contains(u"Tabellen anlegen: nein"_s)
                || result.contains(u"Kein Schema im Suchpfad"_s),
            qPrintable(result));
    // Pictures are saved only when the variable names a folder; a picture that cannot be written
    // then fails the test.
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty() && (change == u"none" || change == u"role"))
        QVERIFY(dialog.grab().save(shots + u"/server-%1.png"_s.arg(change)));
    dialog.close();
}

// OK tries the server as well and stays open, with the reason, when it is not reached.
void tst_frmServerVerbindung::okOnlyWhenReached()
{
    KUNDORA_DATABASE_OR_SKIP(setting, testServer());
    frmServerVerbindung dialog { ConnectionSetting() };
    ConnectionSetting wrong = setting;
    wrong.port += 1000;
    typeServer(dialog, wrong);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *ok = dialog.findChild<QPushButton *>(u"cmdOK"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that has not ended yet, so the visibility check
    // above is what shows that it stayed open.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.resultText().contains(u"nicht erreichbar"_s));
    // The same dialog is corrected and tried again, so a failed attempt must not block the next
    // one.
    typeServer(dialog, setting);
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Nothing of libpq's own found a password: the dialog asks for it and hands it to the server.
void tst_frmServerVerbindung::asksForThePasswordTheServerWants()
{
    const PasswordAskingServer server;
    frmServerVerbindung dialog { ConnectionSetting() };
    typeServer(dialog, server.setting());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.asksForPassword());
    // The first attempt goes out without a password. Its refusal is what makes the password field
    // appear, so the checks on that field have to come after it.
    QVERIFY(!dialog.testConnection());
    QVERIFY2(dialog.resultText().contains(
                 u"“ verlangt für den Benutzer „clerk“ ein Passwort; bitte geben Sie es ein"_s),
        qPrintable(dialog.resultText()));
    QVERIFY(dialog.asksForPassword());
    auto *password = dialog.findChild<QLineEdit *>(u"txtPasswort"_s);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(password->isVisible());
    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(dialog.grab().save(shots + u"/server-passwort.png"_s));
    password->setText(u"Geheim-4711"_s);
    QVERIFY(!dialog.testConnection());
    QVERIFY2(dialog.resultText().contains(u"hat die Anmeldung abgelehnt"_s),
        qPrintable(dialog.resultText()));
    // Exactly one entry: the first attempt handed over no password, the second the typed one.
    QCOMPARE(server.passwords(), QStringList { u"Geheim-4711"_s });
    // The refused password stays in the dialog and is part of the setting it returns.
    QCOMPARE(dialog.typedSetting()->password, u"Geheim-4711"_s);
    dialog.close();
}

void tst_frmServerVerbindung::modalPath()
{
    KUNDORA_DATABASE_OR_SKIP(setting, testServer());
    for (const bool accept : { true, false }) {
        frmServerVerbindung dialog(setting);
        // Must be queued before the modal call, which does not return until the dialog ends. The
        // zero timer fires inside that call's event loop and presses the button there.
        QTimer::singleShot(0, &dialog, [&dialog, accept] {
            auto *button = dialog.findChild<QPushButton *>(accept ? u"cmdOK"_s : u"cmdAbbrechen"_s);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        const auto chosen = dialog.VerbindungWaehlen();
        // OK gives back the setting once the server was reached; "Abbrechen" gives an empty
        // optional, although the fields hold valid input.
        QCOMPARE(chosen.has_value(), accept);
        if (accept)
            QCOMPARE(*chosen, setting);
    }
}

int main(int argc, char *argv[])
{
    // Has to exist before any widget is made, so main is written out here to run the tests under
    // the program's own application class.
    KundoraApplication application(argc, argv);
    tst_frmServerVerbindung test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmServerVerbindung.moc"
