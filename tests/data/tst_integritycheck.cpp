#include "TestSupport.h"

#include "data/IntegrityCheck.h"
#include "data/KundoraError.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

ConnectionSetting fileSetting(const QString &path)
{
    ConnectionSetting setting;
    setting.sqliteFile = path;
    return setting;
}

// Rows spread over the rowids, a narrow index and one that carries every column, as the
// customer list's indexes do, and a unique index on an expression, which is checked whole.
// Attrappe takes an index while its table changes without it.
const QStringList Fixture = {
    // first, so that an index moved to it is read after it
    u"CREATE TABLE Attrappe (Nr INTEGER PRIMARY KEY, Name)"_s,
    u"CREATE TABLE Personen (Nr INTEGER PRIMARY KEY, Name TEXT NOT NULL, Ort TEXT, "
    u"Schluessel BLOB CHECK (length(Schluessel) < 100))"_s,
    u"CREATE INDEX Personen_Name ON Personen (Name, Nr)"_s,
    u"CREATE INDEX Personen_Alles ON Personen (Schluessel, Name, Ort)"_s,
    u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
    u"INSERT INTO Personen SELECT i * 1009 - 150000, 'Name' || (i % 37), 'Ort' || (i % 11), "
    u"randomblob(i % 20) FROM n"_s,
    u"CREATE TABLE Nummern (Nr INTEGER PRIMARY KEY, Wert TEXT)"_s,
    u"CREATE UNIQUE INDEX Nummern_Wert ON Nummern (lower(Wert))"_s,
    u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
    u"INSERT INTO Nummern SELECT i, 'W' || i FROM n"_s,
};

QString declare(const QString &index, const QString &table, const QString &sql)
{
    return u"UPDATE sqlite_master SET sql = '%1', tbl_name = '%2' WHERE name = '%3'"_s.arg(
        sql, table, index);
}

// Steps that run one connection each, so that a changed declaration counts in the next one:
// the index is moved to a table of its own, the rows change without it, and it comes back.
QList<QStringList> withoutIndex(
    const QString &index, const QString &columns, const QStringList &change)
{
    return {
        { u"PRAGMA writable_schema = ON"_s,
            declare(
                index, u"Attrappe"_s, u"CREATE INDEX %1 ON Attrappe (%2)"_s.arg(index, columns)) },
        change,
        { u"PRAGMA writable_schema = ON"_s,
            declare(
                index, u"Personen"_s, u"CREATE INDEX %1 ON Personen (%2)"_s.arg(index, columns)) },
    };
}

} // namespace

class tst_IntegrityCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsIndexesThatDoNotMatchTheirRows_data();
    void findsIndexesThatDoNotMatchTheirRows();
    void stopped();
};

void tst_IntegrityCheck::findsIndexesThatDoNotMatchTheirRows_data()
{
    QTest::addColumn<QList<QStringList>>("damage");
    QTest::addColumn<QString>("finding"); // empty: intact

    QTest::newRow("unversehrt") << QList<QStringList>() << QString();
    QTest::newRow("Einträge mit anderen Werten")
        << QList<QStringList> { { u"PRAGMA writable_schema = ON"_s,
               declare(u"Personen_Alles"_s, u"Personen"_s,
                   u"CREATE INDEX Personen_Alles ON Personen (Schluessel, Ort, Name)"_s) } }
        << u"fehlen im Index Personen_Alles"_s;
    QTest::newRow("Einträge zu viel") << withoutIndex(
        u"Personen_Name"_s, u"Name, Nr"_s, { u"DELETE FROM Personen WHERE Nr % 10 = 1"_s })
                                      << u"wrong # of entries in index Personen_Name"_s;
    // One row gone and one new, so that only the probe of the new row can tell.
    QTest::newRow("Zeile ohne Eintrag, größte Nummer")
        << withoutIndex(u"Personen_Name"_s, u"Name, Nr"_s,
               { u"DELETE FROM Personen WHERE Nr = -148991"_s,
                   u"INSERT INTO Personen VALUES (9223372036854775807, 'Neu', NULL, NULL)"_s })
        << u"1 Zeilen der Tabelle Personen fehlen im Index Personen_Name"_s;
    QTest::newRow("Zeile ohne Eintrag, kleinste Nummer")
        << withoutIndex(u"Personen_Name"_s, u"Name, Nr"_s,
               { u"DELETE FROM Personen WHERE Nr = -148991"_s,
                   u"INSERT INTO Personen VALUES (-9223372036854775808, 'Neu', NULL, NULL)"_s })
        << u"1 Zeilen der Tabelle Personen fehlen im Index Personen_Name"_s;
    QTest::newRow("Prüfbedingung verletzt")
        << QList<QStringList> { { u"PRAGMA ignore_check_constraints = ON"_s,
               u"UPDATE Personen SET Schluessel = zeroblob(200) WHERE Nr = -148991"_s } }
        << u"CHECK constraint failed in Personen"_s;
    QTest::newRow("eindeutiger Index, ganz geprüft")
        << QList<QStringList> { { u"PRAGMA writable_schema = ON"_s,
               declare(u"Nummern_Wert"_s, u"Nummern"_s,
                   u"CREATE UNIQUE INDEX Nummern_Wert ON Nummern (upper(Wert))"_s) } }
        << u"missing from index Nummern_Wert"_s;
}

void tst_IntegrityCheck::findsIndexesThatDoNotMatchTheirRows()
{
    QFETCH(QList<QStringList>, damage);
    QFETCH(QString, finding);
    QTemporaryDir folder;
    const QString file = folder.filePath(u"geprüft.sqlite"_s);
    KUNDORA_TRY(TestSupport::rawExec(fileSetting(file), Fixture));
    for (const QStringList &step : std::as_const(damage))
        KUNDORA_TRY(TestSupport::rawExec(fileSetting(file), step));

    // One range of rows on one connection, and many small ranges on several.
    for (const auto &[rowsPerPart, connections] : { std::pair { 20000, 1 }, std::pair { 7, 4 } }) {
        IntegrityCheck::Result result;
        KUNDORA_TRY(result = IntegrityCheck::run(file, {}, rowsPerPart, connections));
        if (finding.isEmpty()) {
            QCOMPARE(result.findings, QString());
            QCOMPARE(result.outcome, IntegrityCheck::Outcome::Intact);
        } else {
            QVERIFY2(result.findings.contains(finding), qPrintable(result.findings));
            QCOMPARE(result.outcome, IntegrityCheck::Outcome::Damaged);
        }
    }
}

void tst_IntegrityCheck::stopped()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(u"geprüft.sqlite"_s);
    KUNDORA_TRY(TestSupport::rawExec(fileSetting(file), Fixture));
    int calls = 0;
    int lastDone = -1;
    int lastTotal = 0;
    IntegrityCheck::Result result;
    KUNDORA_TRY(result = IntegrityCheck::run(
                    file,
                    [&](int done, int total) {
                        ++calls;
                        lastDone = done;
                        lastTotal = total;
                        return true;
                    },
                    7, 4));
    QCOMPARE(result.outcome, IntegrityCheck::Outcome::Intact);
    QVERIFY(calls > 0);
    QVERIFY(lastTotal > 40);
    QCOMPARE(lastDone, lastTotal);

    KUNDORA_TRY(result = IntegrityCheck::run(
                    file, [](int, int) { return false; }, 7, 4));
    QCOMPARE(result.outcome, IntegrityCheck::Outcome::Stopped);
}

QTEST_GUILESS_MAIN(tst_IntegrityCheck)
#include "tst_integritycheck.moc"
