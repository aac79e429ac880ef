#include "TestSupport.h"

#include "app/ClockStatusBar.h"

#include <QDateTime>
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
};

void tst_ClockStatusBar::timeIsHoursAndMinutes_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");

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
    const QDateTime moment(QDate(2026, 12, 22), QTime(13, 5, 9, 250));
    QCOMPARE(ClockStatusBar::timeText(moment, locale), expected);

    // and the panel, in the user's locale
    QLocale::setDefault(locale);
    ClockStatusBar bar;
    const QString shown = bar.timePanel()->text();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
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
    QVERIFY(!noticeEnd->isActive());

    // A second notice starts the time anew.
    bar.showNotice(u"eins"_s);
    bar.showNotice(u"zwei"_s);
    QCOMPARE(panel->text(), u"zwei"_s);
    QVERIFY(noticeEnd->isActive());
    QTRY_COMPARE(panel->text(), u"Server db1"_s);
}

QTEST_MAIN(tst_ClockStatusBar)
#include "tst_ClockStatusBar.moc"
