// The real program storing new addresses on a file system that is full: a tmpfs of 1 MiB that
// the test mounts (root only; tst_databasefailures covers SQLite's page limit for everyone).
// The store is refused with a German message naming the full disk, the entries stay in the
// dialog, nothing half is written, and once there is room again the same OK stores.

#include "DatabaseChecks.h"
#include "OrderFixture.h"
#include "ProgramUnderTest.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class tst_fulldisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storeOnFullDisk_data();
    void storeOnFullDisk();
};

void tst_fulldisk::storeOnFullDisk_data()
{
    QTest::addColumn<int>("round");
    const int rounds = std::max(1, DatabaseChecks::trials(1) / 20);
    for (int round = 1; round <= rounds; ++round)
        QTest::addRow("#%d", round) << round;
}

void tst_fulldisk::storeOnFullDisk()
{
    QTemporaryDir mountPoint;
    const QString path = mountPoint.path();
    if (geteuid() != 0
        || QProcess::execute(QStringLiteral("mount"),
               { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                   QStringLiteral("size=1m"), QStringLiteral("tmpfs"), path })
            != 0)
        QSKIP("no file system to fill: mounting one needs root");
    const auto unmount = qScopeGuard([&path] {
        Connection::releaseDatabases();
        QProcess::execute(QStringLiteral("umount"), { path });
    });

    ConnectionSetting setting;
    setting.sqliteFile = path + QStringLiteral("/kunden.sqlite");
    {
        Connection cn(setting);
        OrderFixture::addCustomers(cn, { QStringLiteral("Alt01") });
        cn.close();
    }
    Connection::releaseDatabases();

    ProgramUnderTest program({ QStringLiteral("--database-file"), setting.sqliteFile });
    QVERIFY2(program.start(), qPrintable(program.failure()));

    // Everything that is left, taken by a file.
    QFile filler(path + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) { }
    filler.close();

    int stored = 0;
    QString refusal;
    const QString typed = QStringLiteral("Voll %1 ").repeated(6);
    for (int attempt = 0; attempt < 100 && refusal.isEmpty(); ++attempt) {
        QVERIFY(program.ok("trigger", { QStringLiteral("mnuNeueAdresse") }));
        QVERIFY2(program.waitForWindow(QStringLiteral("frmAdressenPflegen")),
            qPrintable(program.send("box").value_or(QString())));
        QVERIFY(program.ok("text", { QStringLiteral("txtName"), typed.arg(attempt).left(50) }));
        QVERIFY(program.ok("text", { QStringLiteral("txtStrasse"), typed.arg(attempt) }));
        QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
        const std::optional<QString> box = program.waitForBox();
        QVERIFY(box);
        QVERIFY(program.ok("answer", { QStringLiteral("Ok") }));
        QVERIFY(program.waitForWindowGone(QStringLiteral("MessageBox")));
        if (box->contains(QStringLiteral("neu angelegt")))
            ++stored;
        else
            refusal = *box;
    }
    qInfo("stored %d addresses before the disk was full; then: %s", stored, qPrintable(refusal));
    QVERIFY2(refusal.contains(QStringLiteral("kein Platz mehr frei")), qPrintable(refusal));
    // The entries are still there to store again.
    QVERIFY(program.waitForWindow(QStringLiteral("frmAdressenPflegen")));
    const QString kept = program.send("get", { QStringLiteral("txtName") }).value_or(QString());
    QVERIFY2(kept.startsWith(QStringLiteral("Voll ")), qPrintable(kept));

    QVERIFY(QFile::remove(filler.fileName()));
    QVERIFY(program.ok("click", { QStringLiteral("btnOK") }));
    const std::optional<QString> again = program.waitForBox();
    QVERIFY2(again && again->contains(QStringLiteral("neu angelegt")),
        qPrintable(again.value_or(QString())));
    QVERIFY(program.ok("answer", { QStringLiteral("Ok") }));
    QVERIFY2(program.quit(), qPrintable(program.failure()));

    const QString problems = DatabaseChecks::sqliteProblems(setting);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const DatabaseChecks::Tables after = DatabaseChecks::read(setting);
    Connection::releaseDatabases();
    // The customer of the fixture, those stored, the one stored once there was room: no more.
    QCOMPARE(after[Table::Kunden].size(), 1 + stored + 1);
    QCOMPARE(after[Table::Kunden].filter(kept).size(), 1);
    // A program that ended normally leaves the file alone.
    QCOMPARE(QDir(path).entryList(QDir::Files), QStringList { QStringLiteral("kunden.sqlite") });
}

QTEST_GUILESS_MAIN(tst_fulldisk)
#include "tst_fulldisk.moc"
