#include "TestSupport.h"

#include "app/CommandLineOptions.h"

#include <QProcess>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using Action = CommandLineOptions::Action;

Q_DECLARE_METATYPE(CommandLineOptions::Action)

namespace {

ConnectionSetting savedSetting()
{
    ConnectionSetting setting;
    setting.host = u"db-server"_s;
    setting.port = 6543;
    setting.sqliteFile = u"/daten/Kunden.sqlite"_s;
    return setting;
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void textOnlyRequests_data();
    void textOnlyRequests();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<ConnectionSetting>("setting");
    QTest::addColumn<QString>("errorPart");

    const ConnectionSetting saved = savedSetting();
    ConnectionSetting otherServer = saved;
    otherServer.host = u"zentrale"_s;
    ConnectionSetting embedded = saved;
    embedded.host.clear();
    ConnectionSetting otherPort = saved;
    otherPort.port = 5433;
    ConnectionSetting otherFile = saved;
    otherFile.sqliteFile = u"/tmp/Prüfung.sqlite"_s;
    ConnectionSetting all = saved;
    all.host = u"zentrale"_s;
    all.port = 1;
    all.sqliteFile = u"x.sqlite"_s;

    QTest::newRow("nothing") << QStringList() << Action::Run << saved << QString();
    QTest::newRow("--server") << QStringList({ u"--server"_s, u"zentrale"_s }) << Action::Run
                              << otherServer << QString();
    QTest::newRow("--server=") << QStringList({ u"--server=zentrale"_s }) << Action::Run
                               << otherServer << QString();
    QTest::newRow("empty server: SQLite")
        << QStringList({ u"--server="_s }) << Action::Run << embedded << QString();
    QTest::newRow("--port") << QStringList({ u"--port"_s, u"5433"_s }) << Action::Run << otherPort
                            << QString();
    QTest::newRow("--database-file")
        << QStringList({ u"--database-file"_s, u"/tmp/Prüfung.sqlite"_s }) << Action::Run
        << otherFile << QString();
    QTest::newRow("all three") << QStringList(
        { u"--port=1"_s, u"--database-file=x.sqlite"_s, u"--server"_s, u"zentrale"_s })
                               << Action::Run << all << QString();
    QTest::newRow("port 0") << QStringList({ u"--port"_s, u"0"_s }) << Action::Fail << saved
                            << u"Portnummer „0“"_s;
    QTest::newRow("port too large")
        << QStringList({ u"--port"_s, u"65536"_s }) << Action::Fail << saved << u"1 bis 65535"_s;
    QTest::newRow("port not a number")
        << QStringList({ u"--port=fünf"_s }) << Action::Fail << saved << u"Portnummer „fünf“"_s;
    QTest::newRow("port missing") << QStringList({ u"--port"_s }) << Action::Fail << saved
                                  << u"Die Option --port braucht einen Wert."_s;
    QTest::newRow("empty file name")
        << QStringList({ u"--database-file="_s }) << Action::Fail << saved << u"Dateinamen"_s;
    QTest::newRow("unknown option") << QStringList({ u"--bunt"_s }) << Action::Fail << saved
                                    << u"Unbekannte Option „--bunt“."_s;
    QTest::newRow("unknown short option")
        << QStringList({ u"-x"_s }) << Action::Fail << saved << u"Unbekannte Option „-x“."_s;
    QTest::newRow("stray argument") << QStringList({ u"Kunden.sqlite"_s }) << Action::Fail << saved
                                    << u"Unerwartetes Argument: „Kunden.sqlite“"_s;
    QTest::newRow("--help") << QStringList({ u"--help"_s }) << Action::ShowHelp << saved
                            << QString();
    QTest::newRow("-h") << QStringList({ u"-h"_s }) << Action::ShowHelp << saved << QString();
    QTest::newRow("-?") << QStringList({ u"-?"_s }) << Action::ShowHelp << saved << QString();
    QTest::newRow("--version") << QStringList({ u"--version"_s }) << Action::ShowVersion << saved
                               << QString();
    QTest::newRow("-v") << QStringList({ u"-v"_s }) << Action::ShowVersion << saved << QString();
    QTest::newRow("help wins over a bad port")
        << QStringList({ u"--port=x"_s, u"--help"_s }) << Action::ShowHelp << saved << QString();
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(ConnectionSetting, setting);
    QFETCH(QString, errorPart);
    arguments.prepend(u"kundora"_s);
    const CommandLineOptions options = CommandLineOptions::parse(arguments);
    QCOMPARE(options.action(), action);
    if (action == Action::Fail) {
        QVERIFY2(options.errorText().contains(errorPart), qPrintable(options.errorText()));
    } else {
        QCOMPARE(options.errorText(), QString());
        const ConnectionSetting applied = options.applyTo(savedSetting());
        QCOMPARE(applied.host, setting.host);
        QCOMPARE(applied.port, setting.port);
        QCOMPARE(applied.sqliteFile, setting.sqliteFile);
    }
}

void tst_CommandLine::textOnlyRequests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("textOnly");
    QTest::newRow("nothing") << QStringList() << false;
    QTest::newRow("server") << QStringList({ u"--server"_s, u"x"_s }) << false;
    QTest::newRow("help after others")
        << QStringList({ u"--server"_s, u"x"_s, u"--help"_s }) << true;
    QTest::newRow("-v") << QStringList({ u"-v"_s }) << true;
    QTest::newRow("a server named --help") << QStringList({ u"--server"_s, u"--help"_s }) << false;
    // Qt's own options are taken out by the application object, which needs a display.
    QTest::newRow("Qt option and help")
        << QStringList({ u"-platform"_s, u"offscreen"_s, u"--help"_s }) << false;
}

void tst_CommandLine::textOnlyRequests()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, textOnly);
    arguments.prepend(u"kundora"_s);
    QCOMPARE(CommandLineOptions::asksForTextOnly(arguments), textOnly);
}

void tst_CommandLine::helpAndVersionWithoutDisplay_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("expectedParts");
    const QStringList help { u"Aufruf: kundora"_s, u"--server <Rechner>"_s, u"--port <Port>"_s,
        u"--database-file <Datei>"_s, u"Zeigt diese Hilfe an."_s };
    const QStringList version { u"Kundora "_s + QStringLiteral(KUNDORA_VERSION) + u"\n"_s };
    QTest::newRow("--help") << u"--help"_s << help;
    QTest::newRow("-h") << u"-h"_s << help;
    QTest::newRow("--version") << u"--version"_s << version;
    QTest::newRow("-v") << u"-v"_s << version;
}

void tst_CommandLine::helpAndVersionWithoutDisplay()
{
    QFETCH(QString, argument);
    QFETCH(QStringList, expectedParts);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s })
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KUNDORA_EXECUTABLE), { argument });
    QVERIFY2(process.waitForFinished(30'000), qPrintable(process.errorString()));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    for (const QString &part : expectedParts)
        QVERIFY2(out.contains(part), qPrintable(out));
    QCOMPARE(err, QString());
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
