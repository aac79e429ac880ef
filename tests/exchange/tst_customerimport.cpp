/*
 * Checks how customer CSV text becomes an import plan, on bytes in memory with neither file nor
 * database. One table feeds header names to the key function that lets differently spelled columns
 * match; the other feeds whole files through the reader and the planner and compares accepted
 * surnames, refused lines and unknown columns. A bad line is refused singly while the plan stays
 * usable; a missing surname column fails the whole plan.
 */
#include "exchange/CustomerImport.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Refusals = QList<CustomerImport::Refusal>;

namespace QTest {
// Lets a failed comparison print line and reason. QTest frees the result with delete[], hence a
// qstrdup copy and not the temporary's own buffer.
template <> char *toString(const CustomerImport::Refusal &refusal)
{
    return qstrdup(qPrintable(u"%1: %2"_s.arg(refusal.line).arg(refusal.reason)));
}
} // namespace QTest

class tst_CustomerImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerKey_data();
    void headerKey();
    void plan_data();
    void plan();
    void noSurnameColumn();
};

void tst_CustomerImport::headerKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("ß") << u"Straße"_s << u"strasse"_s;
    QTest::newRow("ss in capitals") << u"STRASSE"_s << u"strasse"_s;
    QTest::newRow("blanks and dots") << u" Kd.-Nr. "_s << u"kdnr"_s;
    QTest::newRow("umlaut") << u"Größe"_s << u"groesse"_s;
}

void tst_CustomerImport::headerKey()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(CsvFile::headerKey(name), key);
}

void tst_CustomerImport::plan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("surnames");
    QTest::addColumn<Refusals>("refused");
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("good and bad lines")
        << QByteArray(
               "Kd.-Nr.;Nachname;Vorname;Strasse;Postleitzahl;Ort;Geburtsdatum;Telefon;Notiz\n"
               "7;Meier;Vera;Hauptstr. 1;53111;Bonn;02.01.1980;0228 1;x\n"
               "8;;Ohne;;;;;;\n"
               "9;Kurz;Kai;;;;31.02.1980;;\n"
               "10;'=Formel;Eva;;;;;;\n"
               "11;Lang;Lars;;12345678901;;;;\n")
        << QStringList { u"Meier"_s, u"=Formel"_s }
        << Refusals { { 3, u"Der Nachname fehlt."_s }, { 4, u"„31.02.1980“ ist kein Datum."_s },
               { 6, u"PLZ ist zu lang (höchstens 10 Zeichen)."_s } }
        << QStringList { u"Notiz"_s };
    QTest::newRow("missing columns stay empty")
        << QByteArray("nachname\nSchulz\n") << QStringList { u"Schulz"_s } << Refusals {}
        << QStringList {};
    QTest::newRow("birth date in the future")
        << QByteArray("Nachname;Geburtsdatum\nAlt;1900-01-01\nNeu;01.01.2999\n")
        << QStringList { u"Alt"_s }
        << Refusals { { 3, u"Das Geburtsdatum 01.01.2999 liegt in der Zukunft."_s } }
        << QStringList {};
    QTest::newRow("unterminated quote: the lines before it")
        << QByteArray("Nachname;Ort\nA;Bonn\nB;\"Köln\nC;Ulm\n") << QStringList { u"A"_s }
        << Refusals { { 3, u"Zeile 3: Ein Anführungszeichen wird nicht geschlossen."_s } }
        << QStringList {};
    // The blank lines are neither accepted nor refused for a missing surname, and the nameless
    // third column is not reported as unknown.
    QTest::newRow("lines of blanks passed over")
        << QByteArray("Nachname;Ort;\n  ;  ;\n;;\nB;Bonn;\n") << QStringList { u"B"_s }
        << Refusals {} << QStringList {};
    QTest::newRow("short line") << QByteArray("Nachname;Vorname\nKahn\n")
                                << QStringList { u"Kahn"_s } << Refusals {} << QStringList {};
}

void tst_CustomerImport::plan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, surnames);
    QFETCH(Refusals, refused);
    QFETCH(QStringList, unknown);
    const CustomerImport::Plan plan = CustomerImport::plan(CsvFile::read(bytes));
    // Must stay empty even in the rows with refusals, since those concern single lines.
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QStringList found;
    for (const CustomerRow &row : plan.accepted)
        found.append(row.nachname);
    QCOMPARE(found, surnames);
    QCOMPARE(plan.refused, refused);
    QCOMPARE(plan.unknownColumns, unknown);
}

void tst_CustomerImport::noSurnameColumn()
{
    const CustomerImport::Plan plan = CustomerImport::plan(CsvFile::read("Vorname;Ort\nA;B\n"));
    QVERIFY(plan.error.contains(u"Nachname"_s));
    QVERIFY(plan.accepted.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CustomerImport)
#include "tst_customerimport.moc"
