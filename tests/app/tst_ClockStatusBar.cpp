/*
 * Checks the status bar of the main window: the clock panel's time text in several locales, how a
 * passing notice gives way to the lasting text, and how a text too wide for its panel is shortened
 * in the middle. Two of the tests take their rows from a data function. All of them read the bar
 * through its panels and shownText(), and the end of a notice comes from a timer inside the bar,
 * so the checks for it let the event loop run.
 */
#include "TestSupport.h"

#include "app/ClockStatusBar.h"
#include "data/ConnectionSetting.h"
#include "ui/Twips.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

class tst_ClockStatusBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeIsHoursAndMinutes_data();
    void timeIsHoursAndMinutes();
    void noticeGivesWayToLastingText();
    void longTextShownWithItsEnds_data();
    void longTextShownWithItsEnds();
};

void tst_ClockStatusBar::timeIsHoursAndMinutes_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

    // Each row pairs a locale with the text for 13:05, so an hour past noon tells the 12-hour form
    // from the 24-hour one.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << u"13:05"_s;
    // the one locale whose short form has seconds
    QTest::newRow("C") << QLocale::c() << u"13:05"_s;
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << u"1:05 PM"_s;
    QTest::newRow("Finnish: points") << QLocale(QLocale::Finnish, QLocale::Finland) << u"13.05"_s;
    QTest::newRow("Canadian French: quoted letters")
        << QLocale(QLocale::French, QLocale::Canada) << u"13 h 05"_s;
    QTest::newRow("Bulgarian: quoted text after")
        << QLocale(QLocale::Bulgarian, QLocale::Bulgaria) << u"13:05 ч."_s;
}

void tst_ClockStatusBar::timeIsHoursAndMinutes()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    // The 9 seconds and 250 milliseconds must leave no trace in the text: the C row would
    // otherwise show 13:05:09.
    const QDateTime moment(QDate(2026, 12, 22), QTime(13, 5, 9, 250));
    QCOMPARE(ClockStatusBar::timeText(moment, locale), expected);

    // and the panel, in the user's locale
    QLocale::setDefault(locale);
    // Built after setDefault(), because the panel's text is read right after construction, without
    // waiting for a tick of the clock.
    ClockStatusBar bar;
    const QString shown = bar.timePanel()->text();
    // Put back before the checks: a failed QVERIFY2 leaves the function and would hand this row's
    // locale on to the next one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The minute can turn between building the bar and this line. A bar built at 13:05:59 shows
    // 13:05 while now is already 13:06:00, so the text of a minute earlier counts as well.
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY2(shown == ClockStatusBar::timeText(now, locale)
            || shown == ClockStatusBar::timeText(now.addSecs(-60), locale),
        qPrintable(shown));
}

void tst_ClockStatusBar::noticeGivesWayToLastingText()
{
    ClockStatusBar bar;
    QLabel *panel = bar.textPanel();
    bar.setLastingText(u"/daten/Kunden.sqlite"_s, u"tip"_s);
    QCOMPARE(panel->text(), u"/daten/Kunden.sqlite"_s);
    QCOMPARE(panel->toolTip(), u"tip"_s);

    // Short enough for QTRY_COMPARE, which keeps the event loop running while it polls, to see the
    // notice end well within its default five seconds.
    bar.setNoticeDuration(200);
    bar.showNotice(u"Bestellung 7 für Abel gespeichert."_s);
    QCOMPARE(panel->text(), u"Bestellung 7 für Abel gespeichert."_s);
    QTRY_COMPARE(panel->text(), u"/daten/Kunden.sqlite"_s);

    // Another database while a notice is on show: its name at once, and for good.
    bar.showNotice(u"Bestellung 8 für Abel gespeichert."_s);
    bar.setLastingText(u"Server db1"_s);
    QCOMPARE(panel->text(), u"Server db1"_s);
    auto *noticeEnd = bar.findChild<QTimer *>(u"tmrMeldung"_s);
    QVERIFY(noticeEnd);
    // With the timer stopped, the end of notice 8 can no longer come and touch the new lasting
    // text.
    QVERIFY(!noticeEnd->isActive());

    // A second notice starts the time anew.
    bar.showNotice(u"eins"_s);
    bar.showNotice(u"zwei"_s);
    QCOMPARE(panel->text(), u"zwei"_s);
    QVERIFY(noticeEnd->isActive());
    // Back to the lasting text set last, neither to the first notice nor to the file name from the
    // start of the test.
    QTRY_COMPARE(panel->text(), u"Server db1"_s);
}

void tst_ClockStatusBar::longTextShownWithItsEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("notice");
    // Long host, catalog and user make the description wide. Whether it really is too wide depends
    // on the font, so the test measures each row instead of having the row say so.
    ConnectionSetting server;
    server.host = u"datenbank-zentrale.filiale-nordrhein-westfalen.example.org"_s;
    server.port = 5433;
    server.catalog = u"Kundenverwaltung_Filiale_Düsseldorf_2026"_s;
    server.user = u"sachbearbeiterin_lindemann"_s;
    QTest::newRow("server") << server.description() << false;
    QTest::newRow("server, read only") << server.description() + u" – nur lesen"_s << false;
    QTest::newRow("notice")
        << u"Die Verbindung zum Server %1 ist unterbrochen; die Kundenliste zeigt, was sie "
           "zuletzt gelesen hat."_s.arg(server.serverDescription())
        << true;
    QTest::newRow("short") << u"/daten/Kunden.sqlite"_s << false;
}

// As wide as at the main window's first size: a text too long for the panel keeps its start
// and its end, "…" between them, and its tooltip has it whole.
void tst_ClockStatusBar::longTextShownWithItsEnds()
{
    QFETCH(QString, text);
    QFETCH(bool, notice);
    ClockStatusBar bar;
    bar.resize(Twips::toPixels(10035), Twips::toPixels(375));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // A notice is laid over a lasting text, as in use, and gets no tooltip of its own. The check
    // below still expects its whole text as the tooltip.
    if (notice) {
        bar.setLastingText(u"/daten/Kunden.sqlite"_s);
        bar.showNotice(text);
    } else {
        bar.setLastingText(text, text);
    }
    QLabel *panel = bar.textPanel();
    // text() stays whole even when the panel paints less; only shownText() gives the shortened
    // form.
    QCOMPARE(panel->text(), text);
    QCOMPARE(panel->toolTip(), text);
    const QString shown = bar.shownText();
    // The indent is taken off on both sides, so the bound is a little stricter than the bare
    // contents width.
    const int room = panel->contentsRect().width() - 2 * panel->indent();
    QVERIFY2(panel->fontMetrics().horizontalAdvance(shown) <= room, qPrintable(shown));
    if (panel->fontMetrics().horizontalAdvance(text) <= room) {
        QCOMPARE(shown, text);
    } else {
        // The index equals the number of characters before the ellipsis, so more than 10 means at
        // least 11 are kept from the start.
        const qsizetype ellipsis = shown.indexOf(u'…');
        QVERIFY2(ellipsis > 10, qPrintable(shown));
        QVERIFY2(text.startsWith(QStringView(shown).first(ellipsis)), qPrintable(shown));
        // This difference counts the ellipsis too: with 60 characters and the ellipsis at 30 it is
        // 30, of which 29 follow it. More than 10 thus means at least 10 kept from the end.
        QVERIFY2(shown.size() - ellipsis > 10, qPrintable(shown));
        QVERIFY2(text.endsWith(QStringView(shown).sliced(ellipsis + 1)), qPrintable(shown));
    }
    // Set KUNDORA_SCREENSHOT_DIR to look at it.
    if (const QString folder = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR"); !folder.isEmpty())
        QVERIFY(bar.grab().save(QDir(folder).filePath(u"statusleiste-%1.png"_s.arg(
            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',')))));
}

QTEST_MAIN(tst_ClockStatusBar)
#include "tst_ClockStatusBar.moc"
