/*
 * Checks that a chosen database survives the way into an INI file and back through QSettings, and
 * that the list of recent databases stays ordered, bounded and free of duplicates. Each test
 * builds settings with the two helpers, saves or adds them, then compares what is read back. The
 * tests share one temporary folder but write to separate files, so none depends on what another
 * stored.
 */
#include "TestSupport.h"

#include "data/ConnectionSetting.h"
#include "data/RecentDatabases.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

ConnectionSetting file(const QString &path)
{
    ConnectionSetting setting;
    setting.sqliteFile = path;
    return setting;
}

ConnectionSetting server(const QString &host, const QString &user = QString())
{
    ConnectionSetting setting;
    setting.host = host;
    setting.port = 5433;
    setting.user = user;
    return setting;
}

} // namespace

// The choice of a database as the settings file keeps it for the next start.
class tst_connectionsetting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void savedChoiceReadsBack_data();
    void savedChoiceReadsBack();
    void passwordIsNeverWritten();
    void recentKeepsFiveNewestFirst();
    void recentTellsTheSameDatabaseOnce();
    void recentReadsAHandEditedFile();

private:
    QTemporaryDir m_folder;
    QString m_file;
};

void tst_connectionsetting::init()
{
    // Qt Test calls init() before each test function and again before each data row. The static
    // counter therefore gives the four rows of savedChoiceReadsBack four different files.
    static int counter = 0;
    m_file = m_folder.filePath(u"Kundora-%1.conf"_s.arg(++counter));
}

void tst_connectionsetting::savedChoiceReadsBack_data()
{
    QTest::addColumn<ConnectionSetting>("setting");
    QTest::newRow("default file") << ConnectionSetting();
    QTest::newRow("own file") << file(u"/srv/kundora/Filiale.sqlite"_s);
    QTest::newRow("server") << server(u"dbserver"_s);
    // A host that starts with a slash is a socket directory to PostgreSQL's client library, so
    // this row also takes a path through the host field.
    ConnectionSetting full = server(u"/run/postgresql"_s, u"clerk"_s);
    full.catalog = u"Filiale"_s;
    QTest::newRow("server with database and user") << full;
}

void tst_connectionsetting::savedChoiceReadsBack()
{
    QFETCH(ConnectionSetting, setting);
    QSettings settings(m_file, QSettings::IniFormat);
    // What an earlier choice left must not leak into this one.
    server(u"alt"_s, u"alt"_s).save(settings);
    setting.save(settings);
    QString problem;
    ConnectionSetting expected = setting;
    // A server choice is expected back without a file path, whatever path the setting held when it
    // was saved.
    if (!setting.isEmbedded())
        expected.sqliteFile.clear();
    QCOMPARE(ConnectionSetting::fromSettings(settings, &problem), expected);
    QCOMPARE(problem, QString());
}

void tst_connectionsetting::passwordIsNeverWritten()
{
    ConnectionSetting setting = server(u"dbserver"_s, u"clerk"_s);
    setting.password = u"Geheim-4711"_s;
    {
        // The inner scope matters: QSettings writes pending changes when it is destroyed, and the
        // file is opened directly afterwards.
        QSettings settings(m_file, QSettings::IniFormat);
        setting.save(settings);
        RecentDatabases::add(settings, setting);
    }
    QFile written(m_file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // Finding the user name first proves that the settings reached the file; in an empty file the
    // missing password would prove nothing.
    QVERIFY2(text.contains("clerk"), text.constData());
    QVERIFY(!text.contains("Geheim"));
    const QSettings settings(m_file, QSettings::IniFormat);
    QCOMPARE(ConnectionSetting::fromSettings(settings).password, QString());
    QCOMPARE(RecentDatabases::read(settings).constFirst().password, QString());
}

void tst_connectionsetting::recentKeepsFiveNewestFirst()
{
    QSettings settings(m_file, QSettings::IniFormat);
    QStringList added;
    // Seven entries go in, the fourth a server, so both kinds share one order. Newest first that
    // is f7, f6, f5, db4, f3, f2, f1, and with a limit of five f2 and f1 drop out.
    for (int i = 1; i <= 7; ++i) {
        const QString path = QDir(m_folder.path()).filePath(u"f%1.sqlite"_s.arg(i));
        RecentDatabases::add(settings, i == 4 ? server(u"db%1"_s.arg(i)) : file(path));
        added.prepend(i == 4 ? u"db4"_s : path);
    }
    settings.sync();
    const QSettings again(m_file, QSettings::IniFormat);
    QStringList read;
    for (const ConnectionSetting &entry : RecentDatabases::read(again))
        read.append(entry.isEmbedded() ? entry.sqliteFile : entry.host);
    QCOMPARE(read, added.first(RecentDatabases::MaxEntries));
}

void tst_connectionsetting::recentTellsTheSameDatabaseOnce()
{
    QSettings settings(m_file, QSettings::IniFormat);
    const QString absolute = QDir::current().absoluteFilePath(u"Kunden.sqlite"_s);
    RecentDatabases::add(settings, file(absolute));
    RecentDatabases::add(settings, server(u"dbserver"_s, u"clerk"_s));
    RecentDatabases::add(settings, server(u"dbserver"_s, u"chefin"_s)); // another login
    RecentDatabases::add(settings, file(u"Kunden.sqlite"_s)); // the same file, relative
    ConnectionSetting withPassword = server(u"dbserver"_s, u"clerk"_s);
    withPassword.password = u"x"_s;
    // Adding a known entry moves it to the front. After the relative path the order is file,
    // chefin, clerk; this call makes it clerk, file, chefin, and the password does not make a new
    // entry.
    RecentDatabases::add(settings, withPassword);
    const QList<ConnectionSetting> entries = RecentDatabases::read(settings);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0), server(u"dbserver"_s, u"clerk"_s));
    QCOMPARE(entries.at(1), file(absolute));
    QCOMPARE(entries.at(2), server(u"dbserver"_s, u"chefin"_s));
}

void tst_connectionsetting::recentReadsAHandEditedFile()
{
    {
        QFile written(m_file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        // Entry 1 is absent, 3 has a port that is no number, 4 repeats 2, and 9 lies past the
        // limit. Only 2 and 3 remain, the latter with the default port.
        written.write("[recentDatabases]\n"
                      "2\\sqliteFile=/srv/a.sqlite\n"
                      "3\\host=dbserver\n3\\port=kaputt\n"
                      "4\\sqliteFile=/srv/a.sqlite\n"
                      "9\\host=zu-weit\n");
    }
    const QSettings settings(m_file, QSettings::IniFormat);
    const QList<ConnectionSetting> entries = RecentDatabases::read(settings);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0), file(u"/srv/a.sqlite"_s));
    ConnectionSetting defaultPort;
    defaultPort.host = u"dbserver"_s;
    QCOMPARE(entries.at(1), defaultPort);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_connectionsetting)
#include "tst_connectionsetting.moc"
