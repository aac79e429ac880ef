/*
 * Checks where a dialog is put relative to its owner, first as plain arithmetic on rectangles and
 * then with real windows. The arithmetic rows hand fixed numbers to centredFrame(), so they don't
 * depend on the screen. The window test goes through a show event and reads the resulting frames.
 */
#include "ui/DialogPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QShowEvent>
#include <QTest>

namespace {

class PlacedDialog : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void showEvent(QShowEvent *event) override
    {
        // QDialog's own handler may place the dialog too, so it has to run before the centring,
        // not after it.
        QDialog::showEvent(event);
        DialogPlacement::centreOnOwner(this);
    }
};

} // namespace

class tst_DialogPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void centredFrame_data();
    void centredFrame();
    void nearTheTopOfTheScreen();
};

void tst_DialogPlacement::centredFrame_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QPoint>("topLeft"); // of the 400×300 frame around a 390×270 client
    // The available area: 0, 30, 1280 × 994, below a panel along the top.
    QTest::newRow("room all round") << QRect(300, 300, 600, 500) << QPoint(400, 400);
    QTest::newRow("owner at the top") << QRect(300, 30, 600, 100) << QPoint(400, 30);
    QTest::newRow("owner above the area") << QRect(300, 0, 600, 60) << QPoint(400, 30);
    // Plain centring gives 1000, 850; the area's edges pull that back to 1280 − 400 = 880 and 30 +
    // 994 − 300 = 724.
    QTest::newRow("owner at the bottom right") << QRect(1000, 900, 400, 200) << QPoint(880, 724);
    QTest::newRow("owner off the left") << QRect(-500, 400, 400, 300) << QPoint(0, 400);
}

void tst_DialogPlacement::centredFrame()
{
    QFETCH(QRect, owner);
    QFETCH(QPoint, topLeft);
    const QRect available(0, 30, 1280, 994);
    const QRect outer
        = DialogPlacement::centredFrame(QSize(390, 270), QMargins(5, 25, 5, 5), owner, available);
    QCOMPARE(outer, QRect(topLeft, QSize(400, 300)));
    QVERIFY(available.contains(outer));
}

void tst_DialogPlacement::nearTheTopOfTheScreen()
{
    QWidget owner;
    owner.resize(400, 120);
    owner.move(owner.screen()->availableGeometry().topLeft());
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    PlacedDialog dialog(&owner);
    dialog.resize(300, 400); // taller than its owner
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect available = dialog.screen()->availableGeometry();
    QVERIFY(available.contains(dialog.frameGeometry()));
    // The dialog is narrower than its owner, so only the vertical position has to give way to the
    // screen's edge.
    QCOMPARE(dialog.frameGeometry().center().x(), owner.frameGeometry().center().x());
    QCOMPARE(dialog.frameGeometry().top(), available.top());
}

QTEST_MAIN(tst_DialogPlacement)
#include "tst_DialogPlacement.moc"
