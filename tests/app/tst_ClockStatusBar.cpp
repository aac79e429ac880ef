#include "TestSupport.h"

#include "app/ClockStatusBar.h"

#include <QDateTime>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_ClockStatusBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeIsHoursAndMinutes_data();
    void timeIsHoursAndMinutes();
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

QTEST_MAIN(tst_ClockStatusBar)
#include "tst_ClockStatusBar.moc"
