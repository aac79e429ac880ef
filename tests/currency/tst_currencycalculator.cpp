/*
 * Drives the currency calculator window as a user would and compares what it shows with fixed
 * German texts. Most tests build a CurrencyCalculatorDialog on the stack, set currencies and an
 * amount, and read the outcome both from the named controls and from the dialog's own accessors.
 * The tests of CurrencyCalculator::Start work differently: Start blocks until its window closes,
 * so whenShown has to queue the inspection and the closing beforehand. What the queued callbacks
 * see is stored in locals and compared after Start has returned.
 */
#include "currency/CurrencyCalculator.h"
#include "currency/CurrencyCalculatorDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Qt Test runs the private slots one by one; a slot with a partner ending in _data runs once for
// each row that partner adds.
class tst_CurrencyCalculator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot of this name by itself after each test function, and after each row
    // of a data-driven one.
    void cleanup();

    void opensOnEuroToDeutscheMark();
    void results_data();
    void results();
    void hints_data();
    void hints();
    void updatesWhileTyping();
    void choosingCurrenciesInTheBoxes();
    void swapButton();
    void rateLine_data();
    void rateLine();
    void startOpensModalWindow_data();
    void startOpensModalWindow();
    void everyStartIsANewWindow();
};

namespace {

// Looks a control up by its object name, searching nested children too. The result is null unless
// type and name both match, so the object names used here are part of what the dialog has to keep.
template <typename T> T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

// Runs inspect on the calculator window once Start has shown it modally, then lets finish
// close it. Polls because the window appears only after exec() has started; gives up after
// a few seconds and closes whatever is open, so a broken Start fails instead of hanging.
void whenShown(const std::function<void(CurrencyCalculatorDialog *)> &inspect,
    const std::function<void(CurrencyCalculatorDialog *)> &finish, int attemptsLeft = 300)
{
    // The callbacks are captured by value because this call returns before the timer fires. With
    // 10 ms per try and 300 tries left at the start, the wait lasts about three seconds. The timer
    // runs inside the event loop that exec() spins, which is how code gets to run while Start
    // blocks.
    QTimer::singleShot(10, qApp, [inspect, finish, attemptsLeft] {
        // The cast gives null both when no modal widget is open and when the open one is of
        // another class; either way the next try follows.
        auto *dialog = qobject_cast<CurrencyCalculatorDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            // The order matters: finish closes the window, so inspect has to read everything
            // first.
            inspect(dialog);
            finish(dialog);
        } else if (attemptsLeft > 0) {
            // Starts a fresh single shot with one try fewer; at zero the branch below ends the
            // waiting.
            whenShown(inspect, finish, attemptsLeft - 1);
        } else {
            // Rejecting an open dialog ends its exec(), so a blocked Start returns and the test
            // goes on to its comparisons, which then fail on the values that were not recorded.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *stray = qobject_cast<QDialog *>(window))
                    stray->reject();
            }
        }
    });
}

// Has the signature whenShown expects of finish, so tests can pass it by name.
void clickClose(CurrencyCalculatorDialog *dialog)
{
    QTest::mouseClick(child<QPushButton>(dialog, "cmdSchliessen"), Qt::LeftButton);
}

// Shown for an empty field and for blanks alone. It doubles as the sign of a fresh window, so
// several tests share it.
const QString EmptyHint = QStringLiteral("Bitte einen Betrag eingeben, z. B. 1.234,56");

} // namespace

// Fails when a test leaves a top-level widget behind. Dialogs on the stack are gone by now, so
// what remains would be a window that outlived its test and could disturb the next whenShown.
void tst_CurrencyCalculator::cleanup()
{
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList());
}

// Pins the state of a new dialog before anything is set: object name, title, both currencies, the
// hint in place of a result, and no value in result().
void tst_CurrencyCalculator::opensOnEuroToDeutscheMark()
{
    CurrencyCalculatorDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("frmCurrencyCalculator"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Währungsrechner"));
    QCOMPARE(dialog.fromCurrency(), QStringLiteral("EUR"));
    QCOMPARE(dialog.toCurrency(), QStringLiteral("DEM"));
    QCOMPARE(child<QComboBox>(&dialog, "cboVon")->currentText(), QStringLiteral("Euro (EUR)"));
    QCOMPARE(
        child<QComboBox>(&dialog, "cboNach")->currentText(), QStringLiteral("Deutsche Mark (DEM)"));
    // The euro and 21 national currencies, the same 22 codes that tst_EuroConversion lists.
    QCOMPARE(child<QComboBox>(&dialog, "cboNach")->count(), 22);
    QCOMPARE(child<QPushButton>(&dialog, "cmdSchliessen")->text(), QStringLiteral("Schließen"));
    QCOMPARE(dialog.amountText(), QString());
    QCOMPARE(dialog.resultText(), EmptyHint);
    QCOMPARE(dialog.result(), std::nullopt);

    // Each direct child widget needs an object name, since child() can find controls by nothing
    // else. On failure the message gives the class of the nameless one.
    for (QWidget *control : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(!control->objectName().isEmpty(), control->metaObject()->className());
}

// clang-format off
void tst_CurrencyCalculator::results_data()
{
    // The amount is typed text in German notation: a comma before the decimals, points between
    // thousands.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Label text with two places and the target's code, while the next column holds the value
    // behind it. For 100 DEM the conversion gives 51.1292 and the label 51,13 EUR.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("exact"); // all four places

    QTest::newRow("100 DEM to EUR")  << "100"      << "DEM" << "EUR" << "51,13 EUR"    << "51.1292";
    QTest::newRow("1 EUR to DEM")    << "1"        << "EUR" << "DEM" << "1,96 DEM"     << "1.9558";
    // 1234.56 times 1.95583 is 2414.5894848, kept as 2414.5895 and shown as 2.414,59.
    QTest::newRow("grouped input")   << "1.234,56" << "EUR" << "DEM" << "2.414,59 DEM" << "2414.5895";
    QTest::newRow("1 EUR to ITL")    << "1"        << "EUR" << "ITL" << "1.936,27 ITL" << "1936.2700";
    QTest::newRow("1000 ITL to EUR") << "1000"     << "ITL" << "EUR" << "0,52 EUR"     << "0.5165";
    // The way through the euro rounds twice: 100 DEM become 51.1292 EUR, and these times 6.55957
    // give 335.3856 FRF.
    QTest::newRow("DEM to FRF")      << "100"      << "DEM" << "FRF" << "335,39 FRF"   << "335.3856";
    QTest::newRow("negative")        << "-100"     << "DEM" << "EUR" << "-51,13 EUR"   << "-51.1292";
    QTest::newRow("zero")            << "0"        << "EUR" << "DEM" << "0,00 DEM"     << "0.0000";
    QTest::newRow("blanks around")   << "  7 "     << "EUR" << "EUR" << "7,00 EUR"     << "7.0000";
    // The smallest amount with four places still counts: 0.0001 times 1936.27 is 0.193627, kept as
    // 0.1936.
    QTest::newRow("four places")     << "0,0001"   << "EUR" << "ITL" << "0,19 ITL"     << "0.1936";
    // Group points may be left out on input, but the label puts them in.
    QTest::newRow("1234,5")          << "1234,5"   << "EUR" << "EUR" << "1.234,50 EUR" << "1234.5000";
    QTest::newRow("12 with blanks")  << " 12 "     << "EUR" << "DEM" << "23,47 DEM"    << "23.4700";
    // The minus sign must not survive in the label or in the value.
    QTest::newRow("minus zero")      << "-0"       << "EUR" << "DEM" << "0,00 DEM"     << "0.0000";
}
// clang-format on

void tst_CurrencyCalculator::results()
{
    QFETCH(QString, amount);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shown);
    QFETCH(QString, exact);

    CurrencyCalculatorDialog dialog;
    // The setters report whether the code is known, so a mistyped code in a row fails here and not
    // in a puzzling comparison later.
    QVERIFY(dialog.setFromCurrency(from));
    QVERIFY(dialog.setToCurrency(to));
    dialog.setAmountText(amount);

    QCOMPARE(child<QLabel>(&dialog, "lblErgebnis")->text(), shown);
    // Checked before the dereference below, which needs a value.
    QVERIFY(dialog.result().has_value());
    QCOMPARE(dialog.result()->toDecimalText(), exact);
}

// clang-format off
void tst_CurrencyCalculator::hints_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("hint");

    // The line break is part of the label text, so the comparison covers it as well.
    const QString notANumber =
        QStringLiteral("Das ist kein Betrag.\nBitte eine Zahl eingeben, z. B. 1.234,56");
    const QString places = QStringLiteral("Bitte höchstens vier Nachkommastellen eingeben.");
    const QString tooLarge = QStringLiteral("Der Betrag ist zu groß.");
    QTest::newRow("empty")                    << ""                      << "DEM" << EmptyHint;
    QTest::newRow("only blanks")              << "   "                   << "DEM" << EmptyHint;
    QTest::newRow("letters")                  << "abc"                   << "DEM" << notANumber;
    QTest::newRow("number with letters")      << "12a"                   << "DEM" << notANumber;
    // A sign needs digits after it, and as the row "5-" shows, it may not follow them.
    QTest::newRow("sign alone")               << "-"                     << "DEM" << notANumber;
    QTest::newRow("two decimal commas")       << "1,2,3"                 << "DEM" << notANumber;
    QTest::newRow("dangling group separator") << "1."                    << "DEM" << notANumber;
    QTest::newRow("sign at the end")          << "5-"                    << "DEM" << notANumber;
    // Exponents are refused, although common number parsers would read 1e5 as 100000.
    QTest::newRow("exponent")                 << "1e5"                   << "DEM" << notANumber;
    QTest::newRow("1e3")                      << "1e3"                   << "DEM" << notANumber;
    // a point only groups thousands
    QTest::newRow("1.5")                      << "1.5"                   << "DEM" << notANumber;
    QTest::newRow("7.9")                      << "7.9"                   << "DEM" << notANumber;
    QTest::newRow("12.34")                    << "12.34"                 << "DEM" << notANumber;
    // Two digits between point and comma do not make a group of three, even though the decimals
    // are fine.
    QTest::newRow("1.23,4")                   << "1.23,4"                << "DEM" << notANumber;
    // A proper number with one place too many gets its own hint instead of being rounded to four
    // places.
    QTest::newRow("five places")              << "1,23456"               << "DEM" << places;
    // The limit is 922337203685477.5807, a 64-bit count of ten-thousandths. Source and target are
    // both euro here, so the amount itself is what does not fit.
    QTest::newRow("amount too large")         << "1.000.000.000.000.000" << "EUR" << tooLarge;
    // Four places are allowed, so the size decides the hint. The digits before the comma alone
    // exceed a 64-bit integer.
    QTest::newRow("too large, zero places")   << "99999999999999999999,0000" << "EUR" << tooLarge;
    // The amount is below the limit, but times 1936.27 it is far above it, so the hint speaks of
    // the result and not of the amount.
    QTest::newRow("result too large")         << "900.000.000.000.000"   << "ITL"
                                              << "Das Ergebnis ist zu groß für den Rechner.";
}
// clang-format on

// Converting from euro: the result hint depends on the target, the others on the text alone.
void tst_CurrencyCalculator::hints()
{
    QFETCH(QString, amount);
    QFETCH(QString, to);
    QFETCH(QString, hint);

    CurrencyCalculatorDialog dialog;
    QVERIFY(dialog.setToCurrency(to));
    dialog.setAmountText(amount);

    QCOMPARE(child<QLabel>(&dialog, "lblErgebnis")->text(), hint);
    QCOMPARE(dialog.result(), std::nullopt);
    // a hint never eats what was typed
    QCOMPARE(child<QLineEdit>(&dialog, "txtBetrag")->text(), amount);
}

// Sends real key presses and checks that the label follows without a button or the Enter key.
void tst_CurrencyCalculator::updatesWhileTyping()
{
    CurrencyCalculatorDialog dialog;
    dialog.show();
    // QApplication::focusWidget() reports a widget only while its window is active, so this dialog
    // has to be really on screen, unlike those in the tests that just set texts.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *amount = child<QLineEdit>(&dialog, "txtBetrag");
    auto *result = child<QLabel>(&dialog, "lblErgebnis");
    QCOMPARE(QApplication::focusWidget(), amount);

    QTest::keyClicks(amount, QStringLiteral("1"));
    QCOMPARE(result->text(), QStringLiteral("1,96 DEM"));
    // The point turns 1 into 1234 and not into 1.234: 1234 times 1.95583 is 2413.49422. On the way
    // the field holds "1." and "1.2", which are no amounts, so the label is read only after the
    // last key.
    QTest::keyClicks(amount, QStringLiteral(".234"));
    QCOMPARE(result->text(), QStringLiteral("2.413,49 DEM"));
    QTest::keyClicks(amount, QStringLiteral(",56"));
    QCOMPARE(result->text(), QStringLiteral("2.414,59 DEM"));
    QCOMPARE(dialog.result()->toDecimalText(), QStringLiteral("2414.5895"));

    // The field accepts the letter; it is the result that disappears. Backspace then brings back
    // the same result from the text that was left.
    QTest::keyClicks(amount, QStringLiteral("x"));
    QVERIFY(result->text().startsWith(QStringLiteral("Das ist kein Betrag.")));
    QCOMPARE(dialog.result(), std::nullopt);
    QTest::keyClick(amount, Qt::Key_Backspace);
    QCOMPARE(result->text(), QStringLiteral("2.414,59 DEM"));

    amount->selectAll();
    QTest::keyClick(amount, Qt::Key_Delete);
    QCOMPARE(result->text(), EmptyHint);
}

// Works the combo boxes themselves, so that the path from a changed selection to the result is
// tested and not only the setters.
void tst_CurrencyCalculator::choosingCurrenciesInTheBoxes()
{
    CurrencyCalculatorDialog dialog;
    dialog.setAmountText(QStringLiteral("100"));
    auto *from = child<QComboBox>(&dialog, "cboVon");
    auto *to = child<QComboBox>(&dialog, "cboNach");

    // The target is still the Deutsche Mark from the start, so both sides are equal for a moment
    // and the amount comes back unchanged.
    from->setCurrentIndex(from->findText(QStringLiteral("Deutsche Mark (DEM)")));
    QCOMPARE(dialog.resultText(), QStringLiteral("100,00 DEM"));
    // 100 DEM are 51.1292 EUR, and these times 13.7603 are 703.5531 ATS.
    to->setCurrentIndex(to->findText(QStringLiteral("Österreichischer Schilling (ATS)")));
    QCOMPARE(dialog.fromCurrency(), QStringLiteral("DEM"));
    QCOMPARE(dialog.toCurrency(), QStringLiteral("ATS"));
    QCOMPARE(dialog.resultText(), QStringLiteral("703,55 ATS"));

    // An unknown code is refused with false and leaves the earlier choice in place.
    QVERIFY(!dialog.setToCurrency(u"USD"));
    QCOMPARE(dialog.toCurrency(), QStringLiteral("ATS"));
}

// Swapping exchanges the currencies and leaves the typed amount alone. 100 EUR turn into 100 DEM,
// and the old result of 195,58 does not move into the field; a second click restores the first
// state.
void tst_CurrencyCalculator::swapButton()
{
    CurrencyCalculatorDialog dialog;
    dialog.setAmountText(QStringLiteral("100"));
    QCOMPARE(dialog.resultText(), QStringLiteral("195,58 DEM"));

    QTest::mouseClick(child<QPushButton>(&dialog, "cmdTauschen"), Qt::LeftButton);
    QCOMPARE(dialog.fromCurrency(), QStringLiteral("DEM"));
    QCOMPARE(dialog.toCurrency(), QStringLiteral("EUR"));
    QCOMPARE(dialog.amountText(), QStringLiteral("100"));
    QCOMPARE(dialog.resultText(), QStringLiteral("51,13 EUR"));

    QTest::mouseClick(child<QPushButton>(&dialog, "cmdTauschen"), Qt::LeftButton);
    QCOMPARE(dialog.fromCurrency(), QStringLiteral("EUR"));
    QCOMPARE(dialog.toCurrency(), QStringLiteral("DEM"));
    QCOMPARE(dialog.resultText(), QStringLiteral("195,58 DEM"));
}

// clang-format off
void tst_CurrencyCalculator::rateLine_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("shown");

    // The line quotes rates as national units for one euro whichever way the conversion runs, so
    // the ITL row has the same form with the euro as target.
    QTest::newRow("euro to national") << "EUR" << "DEM" << "Amtlicher Kurs: 1 EUR = 1,95583 DEM";
    QTest::newRow("national to euro") << "ITL" << "EUR" << "Amtlicher Kurs: 1 EUR = 1.936,27 ITL";
    // Two national currencies need both rates, with the source first.
    QTest::newRow("between national") << "DEM" << "FRF"
                                      << "Amtliche Kurse: 1 EUR = 1,95583 DEM = 6,55957 FRF";
    // The same currency on both sides is named once, and the row below expects no line for euro to
    // euro.
    QTest::newRow("same national")    << "ATS" << "ATS" << "Amtlicher Kurs: 1 EUR = 13,7603 ATS";
    QTest::newRow("euro to euro")     << "EUR" << "EUR" << "";
}
// clang-format on

void tst_CurrencyCalculator::rateLine()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, shown);

    CurrencyCalculatorDialog dialog;
    QVERIFY(dialog.setFromCurrency(from));
    QVERIFY(dialog.setToCurrency(to));
    QCOMPARE(child<QLabel>(&dialog, "lblKurs")->text(), shown);
}

// clang-format off
void tst_CurrencyCalculator::startOpensModalWindow_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Alternates between the two ways to close, so that Escape and the button are both shown to
    // end Start.
    QTest::addColumn<bool>("closeWithEscape");

    QTest::newRow("1: euro to Deutsche Mark") << 1 << "EUR" << "DEM" << false;
    QTest::newRow("2: Deutsche Mark to euro") << 2 << "DEM" << "EUR" << true;
    // Numbers below 1 open the window as 1 does, from euro to Deutsche Mark.
    QTest::newRow("0 acts as 1") << 0 << "EUR" << "DEM" << true;
    QTest::newRow("negative acts as 1") << -7 << "EUR" << "DEM" << false;
}
// clang-format on

void tst_CurrencyCalculator::startOpensModalWindow()
{
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, closeWithEscape);

    QString objectName, title, seenFrom, seenTo, seenResult;
    bool modal = false;
    // A QPointer turns null by itself when the dialog is destroyed, which the last check relies
    // on.
    QPointer<CurrencyCalculatorDialog> shown;
    whenShown(
        [&](CurrencyCalculatorDialog *dialog) {
            // Values are only recorded here. A failing QCOMPARE returns just from the function it
            // stands in, which would be this lambda and not the test.
            shown = dialog;
            objectName = dialog->objectName();
            title = dialog->windowTitle();
            modal = dialog->isModal();
            seenFrom = dialog->fromCurrency();
            seenTo = dialog->toCurrency();
            QTest::keyClicks(child<QLineEdit>(dialog, "txtBetrag"), QStringLiteral("100"));
            seenResult = dialog->resultText();
        },
        [closeWithEscape](CurrencyCalculatorDialog *dialog) {
            if (closeWithEscape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                clickClose(dialog);
        });

    CurrencyCalculator calculator;
    // Blocks until finish has closed the window, so the locals captured by reference are still
    // alive when the callbacks run.
    calculator.Start(mode);

    // Also catches a window that was not found in time: the name would still be empty. Without
    // this, the null check at the end could pass for a window that was not seen.
    QCOMPARE(objectName, QStringLiteral("frmCurrencyCalculator"));
    QCOMPARE(title, QStringLiteral("Währungsrechner"));
    QVERIFY(modal);
    QCOMPARE(seenFrom, from);
    QCOMPARE(seenTo, to);
    // The expected text follows from the direction: 100 EUR are 195,58 DEM, 100 DEM are 51,13 EUR.
    QCOMPARE(
        seenResult, from == u"EUR" ? QStringLiteral("195,58 DEM") : QStringLiteral("51,13 EUR"));
    QVERIFY2(shown.isNull(), "the window outlives Start");
}

// Changes the amount and target in a first window, closes it, and checks that a second one starts
// afresh.
void tst_CurrencyCalculator::everyStartIsANewWindow()
{
    whenShown(
        [](CurrencyCalculatorDialog *dialog) {
            QTest::keyClicks(child<QLineEdit>(dialog, "txtBetrag"), QStringLiteral("123"));
            dialog->setToCurrency(u"FRF");
        },
        clickClose);
    {
        // The scope ends this calculator's life before the second one is made.
        CurrencyCalculator calculator;
        calculator.Start(1);
    }

    // A fresh window has an empty amount, so an empty starting value could not tell "read as
    // empty" from "not read".
    QString amount = QStringLiteral("not seen");
    QString to, result;
    whenShown(
        [&](CurrencyCalculatorDialog *dialog) {
            amount = dialog->amountText();
            to = dialog->toCurrency();
            result = dialog->resultText();
        },
        clickClose);
    CurrencyCalculator calculator;
    calculator.Start(1);

    QCOMPARE(amount, QString());
    QCOMPARE(to, QStringLiteral("DEM"));
    QCOMPARE(result, EmptyHint);
}

// Creates a QApplication, which widgets need, and runs the slots.
QTEST_MAIN(tst_CurrencyCalculator)
#include "tst_currencycalculator.moc"
