#include "ArchivedLines.h"
#include "TestSupport.h"

#include "orderhistory/OrderConfirmation.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using ArchivedLines::line;

namespace {

// The text of a PDF file as pdftotext lays it out, pages apart; empty when it cannot be read.
QStringList pdfPages(const QString &path)
{
    QProcess process;
    process.start(u"pdftotext"_s, { u"-layout"_s, path, u"-"_s });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Sixty lines: odd positions 1,2345 × 1 at 19 % (1,23 each), even ones 0,50 × 3 at 7 % (1,50
// each); line 5 keeps no price of its own.
StoredOrder sixtyLines()
{
    QList<ArchivedLine> lines;
    for (int i = 1; i <= 60; ++i) {
        const QString nummer = u"A-%1"_s.arg(i, 4, 10, QLatin1Char('0'));
        lines << (i % 2 ? line(i, nummer, "1.2345", 1, 19, i != 5) : line(i, nummer, "0.50", 3, 7));
    }
    return StoredOrder::fromLines(lines).constFirst();
}

} // namespace

class tst_OrderConfirmation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sixtyLinesOnTwoPages();
    void printerGetsTheSamePages();
    void shortOrderOnePage();
    void unwritableFolder();
    void textsAreNotMarkup();

private:
    QTemporaryDir m_folder;
};

void tst_OrderConfirmation::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_folder.isValid());
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QFAIL("pdftotext is missing (poppler-utils; scripts/install-deps.sh test)");
}

void tst_OrderConfirmation::sixtyLinesOnTwoPages()
{
    const StoredOrder order = sixtyLines();
    const QString path = m_folder.filePath(OrderConfirmation::proposedFileName(12));
    QString problem;
    QVERIFY2(OrderConfirmation(order).writePdf(path, &problem), qPrintable(problem));

    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 2);
    for (int page = 0; page < 2; ++page) {
        QVERIFY2(pages.at(page).contains(QRegularExpression(
                     u"Pos +Stück +Artikelnummer +Artikelname +Einzelpreis netto +Gesamt netto"_s)),
            qPrintable(pages.at(page)));
        QVERIFY(pages.at(page).contains(u"Seite %1 von 2"_s.arg(page + 1)));
    }
    const QString all = pages.join(u'\n');
    QVERIFY(all.contains(u"Auftragsbestätigung"_s));
    QVERIFY(all.contains(u"Lindenstraße 4"_s));
    QVERIFY(all.contains(u"10115 Berlin"_s));
    QVERIFY(all.contains(QRegularExpression(u"Bestellungs-Nr: +12"_s)));
    QVERIFY(all.contains(QRegularExpression(u"Bestelldatum: +24.12.2024"_s)));
    for (int i = 1; i <= 60; ++i)
        QVERIFY2(all.contains(u"A-%1"_s.arg(i, 4, 10, QLatin1Char('0'))),
            qPrintable(QString::number(i)));
    // A price of four places shows all four, and the line its amount to the cent.
    QVERIFY(all.contains(QRegularExpression(u"A-0001 +Artikel A-0001 +1,2345 +1,23"_s)));
    QVERIFY(all.contains(QRegularExpression(u"A-0005 +Artikel A-0005 +1,2345 \\* +1,23"_s)));
    QVERIFY(all.contains(u"* Preis aus dem aktuellen Artikelstamm"_s));
    // 30 × 1,50 = 45,00 at 7 % gives 3,15; 30 × 1,23 = 36,90 at 19 % gives 7,011.
    QVERIFY(all.contains(QRegularExpression(u"Summe netto +81,90"_s)));
    QVERIFY(all.contains(QRegularExpression(u"Mwst. 7 % auf 45,00 +3,15"_s)));
    QVERIFY(all.contains(QRegularExpression(u"Mwst. 19 % auf 36,90 +7,01"_s)));
    QVERIFY(all.contains(QRegularExpression(u"Gesamtbetrag brutto +92,06"_s)));

    const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QCOMPARE(QProcess::execute(u"pdftoppm"_s,
                     { u"-png"_s, u"-r"_s, u"80"_s, u"-f"_s, u"1"_s, u"-l"_s, u"2"_s, path,
                         QDir(shots).filePath(u"Auftragsbestaetigung"_s) }),
            0);
    }
}

// The print path paints the same document; a PDF printer shows what a paper one would get.
void tst_OrderConfirmation::printerGetsTheSamePages()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = m_folder.filePath(u"gedruckt.pdf"_s);
    printer.setOutputFileName(path);
    QCOMPARE(OrderConfirmation(sixtyLines()).render(printer), 2);
    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 2);
    QVERIFY(pages.at(1).contains(QRegularExpression(u"Gesamtbetrag brutto +92,06"_s)));
    QVERIFY(pages.at(1).contains(u"Seite 2 von 2"_s));
}

void tst_OrderConfirmation::shortOrderOnePage()
{
    const StoredOrder order = StoredOrder::fromLines(
        { line(1, u"B-1"_s, "0.03", 1, 19), line(2, u"B-2"_s, "0.03", 1, 19),
            line(3, u"B-3"_s, "0.03", 1, 19), line(4, u"B-4"_s, "1.50", 1, 7) })
                                  .constFirst();
    const QString path = m_folder.filePath(u"kurz.pdf"_s);
    QVERIFY(OrderConfirmation(order).writePdf(path));
    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.at(0).contains(u"Seite 1 von 1"_s));
    QVERIFY(pages.at(0).contains(QRegularExpression(u"Mwst. 7 % auf 1,50 +0,11"_s)));
    QVERIFY(pages.at(0).contains(QRegularExpression(u"Mwst. 19 % auf 0,09 +0,02"_s)));
    QVERIFY(pages.at(0).contains(QRegularExpression(u"Gesamtbetrag brutto +1,72"_s)));
    QVERIFY(!pages.at(0).contains(u"Artikelstamm"_s));
}

void tst_OrderConfirmation::unwritableFolder()
{
    const QString path = m_folder.filePath(u"fehlt/Bestellung-12.pdf"_s);
    QString problem;
    QVERIFY(!OrderConfirmation(sixtyLines()).writePdf(path, &problem));
    QVERIFY2(problem.contains(u"konnte nicht geschrieben werden"_s), qPrintable(problem));
    QVERIFY(!QFile::exists(path));
    // An existing file stays as it was when the new one cannot be made.
    const QString kept = m_folder.filePath(u"alt.pdf"_s);
    {
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("alt");
    }
    QVERIFY(QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    bool written = false;
    bool bound = true;
    {
        TestSupport::AsOtherUser other;
        bound = other.switched() || ::geteuid() != 0;
        written = OrderConfirmation(sixtyLines()).writePdf(kept, &problem);
    }
    QVERIFY(QFile::setPermissions(
        m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (!bound)
        QSKIP("permissions do not bind this user");
    QVERIFY(!written);
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("alt"));
}

// A name with markup characters is printed as typed, not read as markup.
void tst_OrderConfirmation::textsAreNotMarkup()
{
    ArchivedLine odd = line(1, u"<b>X&Y</b>"_s, "2", 1, 19);
    odd.nachname = u"Müller & <Söhne>"_s;
    const OrderConfirmation document(StoredOrder::fromLines({ odd }).constFirst());
    QVERIFY(document.html().contains(u"&lt;b&gt;X&amp;Y&lt;/b&gt;"_s));
    const QString path = m_folder.filePath(u"zeichen.pdf"_s);
    QVERIFY(document.writePdf(path));
    const QString text = pdfPages(path).join(u'\n');
    QVERIFY(text.contains(u"<b>X&Y</b>"_s));
    QVERIFY(text.contains(u"Vera Müller & <Söhne>"_s));
}

QTEST_MAIN(tst_OrderConfirmation)
#include "tst_orderconfirmation.moc"
