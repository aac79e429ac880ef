/*
 * Checks how the width of a list is divided among its columns. Each row gives minimum widths,
 * widths set by the user, the available room and the expected outcome, and the one test passes
 * them to ColumnShares::widths.
 */
#include "customerlist/ColumnShares.h"

#include <QTest>

// One table-driven test; the row names state the rules.
class tst_ColumnShares : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void widths_data();
    void widths();
};

using Widths = QList<int>;

void tst_ColumnShares::widths_data()
{
    QTest::addColumn<Widths>("minimums");
    QTest::addColumn<Widths>("user");
    QTest::addColumn<int>("available");
    QTest::addColumn<Widths>("expected");

    // Zero means that the user has not sized that column.
    const Widths none { 0, 0, 0 };
    QTest::newRow("narrower than the minimums: they stay, the list scrolls")
        << Widths { 100, 50, 80 } << none << 120 << Widths { 100, 50, 80 };
    QTest::newRow("just the minimums")
        << Widths { 100, 50, 80 } << none << 230 << Widths { 100, 50, 80 };
    QTest::newRow("in proportion to the minimums")
        << Widths { 100, 50, 80 } << none << 460 << Widths { 200, 100, 160 };
    // An even share is 100.67, cut to 100. The last column takes the 2 left over, so the sum is
    // exactly 302.
    QTest::newRow("rounding goes to the last column")
        << Widths { 100, 100, 100 } << none << 302 << Widths { 100, 100, 102 };
    // 500 less the user's 140 leaves 360, shared 100 to 80: 200 and 160.
    QTest::newRow("a user's width is kept, the others share the rest")
        << Widths { 100, 50, 80 } << Widths { 0, 140, 0 } << 500 << Widths { 200, 140, 160 };
    QTest::newRow("a user's narrow width is kept too")
        << Widths { 100, 50, 80 } << Widths { 20, 0, 0 } << 150 << Widths { 20, 50, 80 };
    // 203 remain for two columns, 101 each, and the odd one goes to the second, not to the 90 the
    // user chose.
    QTest::newRow("the user sized the last one: rounding to the last shared")
        << Widths { 100, 100, 100 } << Widths { 0, 0, 90 } << 293 << Widths { 101, 102, 90 };
    // With no column left to share, 300 less 120 goes to the last, beyond its 60.
    QTest::newRow("the user sized them all: the last takes the room")
        << Widths { 100, 50, 80 } << Widths { 60, 60, 60 } << 300 << Widths { 60, 60, 180 };
    // Nothing remains for the others, so they fall back to their minimums.
    QTest::newRow("user widths wider than the list: kept, the list scrolls")
        << Widths { 100, 50, 80 } << Widths { 400, 0, 0 } << 300 << Widths { 400, 50, 80 };
    // Missing entries count as zero: 260 remain, shared 50 to 80.
    QTest::newRow("fewer user widths than columns (a column added since)")
        << Widths { 100, 50, 80 } << Widths { 150 } << 410 << Widths { 150, 100, 160 };
    QTest::newRow("no columns") << Widths {} << Widths {} << 300 << Widths {};
}

void tst_ColumnShares::widths()
{
    QFETCH(Widths, minimums);
    QFETCH(Widths, user);
    QFETCH(int, available);
    QFETCH(Widths, expected);
    QCOMPARE(ColumnShares::widths(minimums, user, available), expected);
}

// The calculation works on plain numbers, so no GUI application is started.
QTEST_GUILESS_MAIN(tst_ColumnShares)
#include "tst_ColumnShares.moc"
