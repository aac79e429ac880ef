/*
 * Pins the arithmetic of the address window's layout, in twips, without opening a window. Three
 * table-driven tests cover fitting an outer size, fitting a client size, and deriving widths and
 * button positions from a client width; the last also recomputes them from the right edge, so the
 * table and the rule check each other.
 */
#include "addresses/AddressLayout.h"

#include <QTest>

class tst_addresslayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outerSize_data();
    void outerSize();
    void clientSize_data();
    void clientSize();
    void columns_data();
    void columns();
};

// The width is held between 7470 and 11000 and the height is always 4215. The rows one twip
// outside each limit catch a comparison that is off by one: 7469 becomes 7470, and 11001 becomes
// 11000.
void tst_addresslayout::outerSize_data()
{
    QTest::addColumn<QSizeF>("asked");
    QTest::addColumn<QSizeF>("fitted");
    QTest::newRow("narrower than the band") << QSizeF(3000, 4215) << QSizeF(7470, 4215);
    QTest::newRow("just below") << QSizeF(7469, 4215) << QSizeF(7470, 4215);
    QTest::newRow("lower edge") << QSizeF(7470, 4215) << QSizeF(7470, 4215);
    QTest::newRow("between") << QSizeF(9000, 4215) << QSizeF(9000, 4215);
    QTest::newRow("upper edge") << QSizeF(11000, 4215) << QSizeF(11000, 4215);
    QTest::newRow("just above") << QSizeF(11001, 4215) << QSizeF(11000, 4215);
    QTest::newRow("far wider") << QSizeF(30000, 4215) << QSizeF(11000, 4215);
    QTest::newRow("lower") << QSizeF(9000, 2000) << QSizeF(9000, 4215);
    QTest::newRow("higher") << QSizeF(9000, 9000) << QSizeF(9000, 4215);
    QTest::newRow("both wrong") << QSizeF(100, 100) << QSizeF(7470, 4215);
}

void tst_addresslayout::outerSize()
{
    QFETCH(QSizeF, asked);
    QFETCH(QSizeF, fitted);
    QCOMPARE(AddressLayout::fitOuterSize(asked), fitted);
}

// These limits are the outer ones less the frame: 7470 - 240 = 7230, 11000 - 240 = 10760 and 4215
// - 540 = 3675.
void tst_addresslayout::clientSize_data()
{
    QTest::addColumn<QSizeF>("asked");
    QTest::addColumn<QSizeF>("fitted");
    QTest::newRow("the first size") << QSizeF(7230, 3675) << QSizeF(7230, 3675);
    QTest::newRow("narrower") << QSizeF(7000, 3675) << QSizeF(7230, 3675);
    QTest::newRow("upper edge") << QSizeF(10760, 3675) << QSizeF(10760, 3675);
    QTest::newRow("wider") << QSizeF(12000, 3675) << QSizeF(10760, 3675);
    QTest::newRow("the outer height asked") << QSizeF(9000, 4215) << QSizeF(9000, 3675);
}

void tst_addresslayout::clientSize()
{
    QFETCH(QSizeF, asked);
    QFETCH(QSizeF, fitted);
    QCOMPARE(AddressLayout::fitClientSize(asked), fitted);
}

// For 7230, the town box gets 7230 - 200 - 3360 = 3670.
void tst_addresslayout::columns_data()
{
    QTest::addColumn<double>("clientWidth");
    QTest::addColumn<double>("ortWidth");
    QTest::addColumn<double>("boxWidth");
    QTest::addColumn<double>("okLeft");
    QTest::addColumn<double>("abbrechenLeft");
    QTest::newRow("first client width") << 7230.0 << 3670.0 << 4870.0 << 4640.0 << 5935.0;
    QTest::newRow("wider") << 10760.0 << 7200.0 << 8400.0 << 8170.0 << 9465.0;
}

void tst_addresslayout::columns()
{
    QFETCH(double, clientWidth);
    QFETCH(double, ortWidth);
    QFETCH(double, boxWidth);
    QFETCH(double, okLeft);
    QFETCH(double, abbrechenLeft);
    const AddressLayout::Columns columns = AddressLayout::forClientWidth(clientWidth);
    QCOMPARE(columns.ortWidth, ortWidth);
    QCOMPARE(columns.boxWidth, boxWidth);
    QCOMPARE(columns.okLeft, okLeft);
    QCOMPARE(columns.abbrechenLeft, abbrechenLeft);
    // The boxes and the right button end 200 twips before the right edge, and "OK" 200
    // twips before "Abbrechen".
    QCOMPARE(3360 + columns.ortWidth, clientWidth - 200);
    // 2160 is the left edge of the full-width boxes, 1095 the width of either button.
    QCOMPARE(2160 + columns.boxWidth, clientWidth - 200);
    QCOMPARE(columns.abbrechenLeft + 1095, clientWidth - 200);
    QCOMPARE(columns.okLeft + 1095, columns.abbrechenLeft - 200);
}

QTEST_GUILESS_MAIN(tst_addresslayout)

#include "tst_addresslayout.moc"
