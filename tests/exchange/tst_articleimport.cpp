#include "exchange/ArticleImport.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Refusals = QList<ArticleImport::Refusal>;

namespace QTest {
template <> char *toString(const ArticleImport::Refusal &refusal)
{
    return qstrdup(qPrintable(u"%1: %2"_s.arg(refusal.line).arg(refusal.reason)));
}
} // namespace QTest

class tst_ArticleImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plan_data();
    void plan();
    void missingColumn_data();
    void missingColumn();
};

void tst_ArticleImport::plan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("accepted"); // number|name|category|price|rate
    QTest::addColumn<Refusals>("refused");
    QTest::addColumn<QStringList>("unknown");

    QTest::newRow("the editor's rules")
        << QByteArray("Art.-Nr.;Bezeichnung;Warengruppe;Preis;MwSt-Satz;Lager\n"
                      "'=A1;Formel;;1,5;;3\n"
                      "B-2;Mutter;Eisen;1.234,5678;7 %;\n"
                      "C-3;;;1,00;19;\n"
                      "D-4;Dübel;;-1,00;19;\n"
                      "E-5;"
               + QByteArray(101, 'x')
               + ";;1,00;19;\n"
                 "F-6;Feder;;1,23456;19;\n"
                 "G-7;Gurt;;2,00;16;\n"
                 "H-8;Haken;;2,00;sieben;\n"
                 " b-2 ;Mutter groß;;1,00;7;\n"
                 ";;;;;\n")
        << QStringList { u"=A1|Formel||1.5000|19"_s, u"B-2|Mutter|Eisen|1234.5678|7"_s }
        << Refusals { { 4, u"Name: Bitte geben Sie einen Wert ein."_s },
               { 5, u"Netto-Preis: Der Betrag darf nicht negativ sein."_s },
               { 6, u"Name: höchstens 100 Zeichen, eingegeben sind 101."_s },
               { 7, u"Netto-Preis: höchstens vier Nachkommastellen."_s },
               { 8, u"Mwst.: Bitte wählen Sie 0, 7 oder 19 %."_s },
               { 9, u"Mwst.: „sieben“ ist kein Steuersatz; erlaubt sind 0, 7 und 19."_s },
               { 10, u"Die Artikelnummer „b-2“ steht schon in Zeile 3."_s } }
        << QStringList { u"Lager"_s };
    QTest::newRow("unterminated quote: the lines before it")
        << QByteArray("Artikelnummer,Artikelname,NettoPreis\n"
                      "A,Schraube,\"0,50\"\n"
                      "B,\"Mutter,1\n"
                      "C,Scheibe,1\n")
        << QStringList { u"A|Schraube||0.5000|19"_s }
        << Refusals { { 3, u"Zeile 3: Ein Anführungszeichen wird nicht geschlossen."_s } }
        << QStringList {};
}

void tst_ArticleImport::plan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, accepted);
    QFETCH(Refusals, refused);
    QFETCH(QStringList, unknown);
    const ArticleImport::Plan plan = ArticleImport::plan(CsvFile::read(bytes));
    QVERIFY2(plan.error.isEmpty(), qPrintable(plan.error));
    QStringList found;
    for (const ArticleRow &row : plan.accepted)
        found << QStringList { row.nummer, row.name, row.kategorie,
            row.nettoPreis ? row.nettoPreis->toDecimalText() : u"-"_s,
            row.mwst ? QString::number(*row.mwst) : u"-"_s }
                     .join(u'|');
    QCOMPARE(found, accepted);
    QCOMPARE(plan.refused, refused);
    QCOMPARE(plan.unknownColumns, unknown);
}

void tst_ArticleImport::missingColumn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("column");
    QTest::newRow("number") << QByteArray("Name;Preis\nA;1\n") << u"Artikelnummer"_s;
    QTest::newRow("name") << QByteArray("Nummer;Preis\nA;1\n") << u"Artikelname"_s;
    QTest::newRow("price") << QByteArray("Nummer;Name\nA;B\n") << u"NettoPreis"_s;
}

void tst_ArticleImport::missingColumn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, column);
    const ArticleImport::Plan plan = ArticleImport::plan(CsvFile::read(bytes));
    QCOMPARE(plan.error,
        u"Die erste Zeile der Datei nennt keine Spalte „%1“; ohne sie kann kein Artikel "
        "eingelesen werden."_s.arg(column));
    QVERIFY(plan.accepted.isEmpty());
}

QTEST_GUILESS_MAIN(tst_ArticleImport)
#include "tst_articleimport.moc"
