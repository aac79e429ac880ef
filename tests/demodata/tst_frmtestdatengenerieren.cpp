/*
 * Drives the demo data dialog the way a user would, by filling in fields and clicking buttons,
 * then checks the message boxes, the status line, the progress bar and the rows in the database.
 * Most tests that need rows make a fresh database, put a small run into it, take a snapshot and
 * compare it with the tables after the click. The click on the start button returns only when the
 * run has ended, so whatever must happen during a run is queued beforehand, through atStage, a
 * timer or a hook. Message boxes are recorded in test mode, and an answer other than the default
 * must be set before the click. Which database engines a test covers is decided by its data rows
 * or by the test itself.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/DatabaseTask.h"
#include "data/KundoraError.h"
#include "data/RandomSource.h"
#include "data/Recordset.h"
#include "demodata/DemoDataGenerator.h"
#include "demodata/DemoDataRun.h"
#include "demodata/frmTestdatenGenerieren.h"
#include "ui/FixedDialogFrame.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

using TestSupport::snapshot;

namespace {

// Reads the three tables over a connection of its own, which closes on return. The order is fixed:
// callers take index 0 for the customers.
QList<QStringList> snapshotAll(const ConnectionSetting &setting)
{
    Connection cn(setting);
    return { snapshot(cn, Table::Kunden), snapshot(cn, Table::Artikel),
        snapshot(cn, Table::Bestellungen) };
}

// Counts by loading the table through snapshot, so it sees what a new connection sees and not the
// state inside a run that is still open.
int rowCount(const ConnectionSetting &setting, Table table)
{
    Connection cn(setting);
    return int(snapshot(cn, table).size());
}

// "Fertig!", or on a SQLite file that held data the same naming the copy made before the wipe.
bool isDoneStatus(const QString &text)
{
    // The pattern is anchored at both ends, so a status with further text after the file name does
    // not pass. It checks only the digit groups (4, 2, 2 and 6 digits), not whether they form a
    // real date.
    return text == u"Fertig!"
        || QRegularExpression(u"^Fertig! Alte Daten: \\d{4}-\\d\\d-\\d\\d-\\d{6}\\.sqlite$"_s)
               .match(text)
               .hasMatch();
}

// Lists the files in the folder "Sicherungen" beside the database file, as full paths in name
// order. Without that folder the list is empty. Databases in the same directory share the folder,
// so a caller has to compare the lists from before and after a run.
QStringList safetyCopies(const ConnectionSetting &setting)
{
    const QDir folder(QFileInfo(setting.sqlitePath()).absoluteDir().filePath(u"Sicherungen"_s));
    QStringList paths;
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

// Some rows that a run has to leave alone or replace.
void fillWithSmallRun(const ConnectionSetting &setting)
{
    Connection cn(setting);
    // Calls the run directly, without the dialog, so the dialog under test starts with its
    // untouched status and progress bar.
    DemoDataRun::run(cn, DemoDataRun::Counts { 3, 3, 3, 2, 2 });
}

// Finds a control by type and object name. A miss ends the whole test program: the callers use the
// pointer at once, and QVERIFY cannot serve here because it leaves the function with a plain
// return.
template <typename T> T *child(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Runs the action once at the processEvents point of the given stage, as if the user had acted
// while the run let events through.
void atStage(QWidget *dialog, int stage, std::function<void()> action)
{
    auto *progress = child<QProgressBar>(dialog, "ProgressBar1");
    // The lambda must be able to cut its own connection, but the handle exists only once connect
    // has returned. The shared pointer gives the lambda a place from which it can read the handle
    // later.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(progress, &QProgressBar::valueChanged, progress,
        [connection, stage, progress, action = std::move(action)](int value) {
            // The bar reports the other stages too; they pass through here and leave the
            // connection in place. If the stage is never reached, the action never runs, so
            // callers need a check that would notice.
            if (value != stage)
                return;
            QObject::disconnect(*connection);
            // The action is not run inside valueChanged but queued, so that it starts when the run
            // next processes events, as real user input would.
            QTimer::singleShot(0, progress, action);
        });
}

} // namespace

// Qt Test calls the private slots by itself: a slot ending in _data supplies the rows for the test
// of the same name, and init and cleanup wrap every row. The two members hold the random source
// that is in force while a row runs.
class tst_frmTestdatenGenerieren : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void windowAndButtons();
    void fiveDigitsFit();
    void defaultRun_data();
    void defaultRun();
    void emptyFileGetsNoCopy();
    void answerNoChangesNothing_data();
    void answerNoChangesNothing();
    void badInputChangesNothing_data();
    void badInputChangesNothing();
    void fractionsRoundHalfToEven_data();
    void fractionsRoundHalfToEven();
    void editDuringRun_data();
    void editDuringRun();
    void closingDuringRun_data();
    void closingDuringRun();
    void windowAnswersDuringRun_data();
    void windowAnswersDuringRun();
    void cancelKeepsOldData_data();
    void cancelKeepsOldData();
    void escapeDoesNothing();
    void unreachableServer_data();
    void unreachableServer();
    void lockedFileShowsWaitThenMessage();
    void modalPath();

private:
    // The override below is built on this source and must go first. Members are destroyed in
    // reverse order of declaration, so swapping these two lines would break that.
    std::unique_ptr<DefaultRandomSource> m_random;
    std::unique_ptr<RandomSource::Override> m_useRandom;
};

void tst_frmTestdatenGenerieren::initTestCase()
{
    // Set once for the whole program and not put back. The messages checked in unreachableServer
    // and lockedFileShowsWaitThenMessage spell out waits of 2 and 1,5 seconds, so a change to the
    // short limits has to be followed there.
    ConnectionLimits::setCurrent(TestSupport::shortLimits());
}

void tst_frmTestdatenGenerieren::init()
{
    // In test mode a message box is recorded for takeShown and does not wait for a user. Without
    // setNextAnswer the question counts as answered with its default button, Yes, which is why
    // most tests simply click and the run goes ahead.
    MessageBox::setTestMode(true);
    m_random = std::make_unique<DefaultRandomSource>();
    m_useRandom = std::make_unique<RandomSource::Override>(*m_random);
}

void tst_frmTestdatenGenerieren::cleanup()
{
    // The override is undone before the source it stands on is freed. These resets come before the
    // checks because a failing check returns at once and would leave them undone for the next row.
    m_useRandom.reset();
    m_random.reset();
    MessageBox::setTestMode(false);
    // A run sets a wait cursor, and each path out of it, cancelled and failed ones included, has
    // to take it off again.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The dialogs live on the stack of the test functions and are gone by now, so a window found
    // here was left behind by the dialog or by a notice.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_frmTestdatenGenerieren::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // Positions are given in twips, of which 1440 make an inch. At 96 dots per inch that is 15 to
    // the pixel, so a left edge of 3360 lies at pixel 224.
    QTest::addColumn<QRect>("twips");

    QTest::newRow("Label1") << QStringLiteral("Label1")
                            << QStringLiteral("Anzahl Kundendaten in Datenbank:")
                            << QRect(120, 240, 2655, 255);
    QTest::newRow("txtAnzahlKundendaten") << QStringLiteral("txtAnzahlKundendaten")
                                          << QStringLiteral("100") << QRect(3360, 240, 495, 285);
    QTest::newRow("Label5") << QStringLiteral("Label5")
                            << QStringLiteral("Anzahl Artikel in Datenbank")
                            << QRect(120, 600, 2655, 255);
    QTest::newRow("txtAnzahlArtikeldaten") << QStringLiteral("txtAnzahlArtikeldaten")
                                           << QStringLiteral("100") << QRect(3360, 600, 495, 285);
    QTest::newRow("Label2") << QStringLiteral("Label2")
                            << QStringLiteral("Anzahl Bestellungen im Monat (max):")
                            << QRect(120, 960, 3135, 255);
    QTest::newRow("txtBestellungenProMonat") << QStringLiteral("txtBestellungenProMonat")
                                             << QStringLiteral("30") << QRect(3360, 960, 495, 285);
    QTest::newRow("Label3") << QStringLiteral("Label3")
                            << QStringLiteral("Testdaten für Anzahl Monate:")
                            << QRect(120, 1320, 2655, 255);
    QTest::newRow("txtTestdatenMonate") << QStringLiteral("txtTestdatenMonate")
                                        << QStringLiteral("12") << QRect(3360, 1320, 495, 285);
    QTest::newRow("Label4") << QStringLiteral("Label4")
                            << QStringLiteral("Anzahl Artikel pro Bestellung (max):")
                            << QRect(120, 1680, 3135, 255);
    QTest::newRow("txtAnzahlArtikelProBestellung")
        << QStringLiteral("txtAnzahlArtikelProBestellung") << QStringLiteral("10")
        << QRect(3360, 1680, 495, 285);
    QTest::newRow("cmdJetztErstellen")
        << QStringLiteral("cmdJetztErstellen") << QStringLiteral("Jetzt erstellen!")
        << QRect(240, 2280, 2175, 375);
    QTest::newRow("cmdOK") << QStringLiteral("cmdOK") << QStringLiteral("OK")
                           << QRect(2760, 2280, 1095, 375);
    QTest::newRow("lblStatus") << QStringLiteral("lblStatus") << QStringLiteral("Status")
                               << QRect(120, 2880, 3855, 255);
    // The progress bar has no caption, so its text stays empty here; layout handles this row in
    // its else branch.
    QTest::newRow("ProgressBar1") << QStringLiteral("ProgressBar1") << QString()
                                  << QRect(120, 3120, 3855, 285);
}

void tst_frmTestdatenGenerieren::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, twips);

    // An empty connection setting is enough: building the dialog needs no database, since it
    // connects only when a run is started.
    frmTestdatenGenerieren dialog { ConnectionSetting() };
    QWidget *control = dialog.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), Twips::rect(twips.x(), twips.y(), twips.width(), twips.height()));
    // The optional is empty for a control that shows no text. Only the progress bar may take that
    // way, so a label or field that lost its text support cannot slip through unchecked.
    if (const std::optional<QString> shown = TestSupport::shownText(control))
        QCOMPARE(*shown, text);
    else
        QVERIFY(qobject_cast<QProgressBar *>(control));
}

void tst_frmTestdatenGenerieren::windowAndButtons()
{
    frmTestdatenGenerieren dialog { ConnectionSetting() };
    QCOMPARE(dialog.objectName(), QStringLiteral("frmTestdatenGenerieren"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Testdaten erstellen"));
    // Equal minimum and maximum sizes are what makes the window fixed.
    QCOMPARE(dialog.minimumSize(), Twips::size(4125, 3570));
    QCOMPARE(dialog.maximumSize(), Twips::size(4125, 3570));
    const Qt::WindowFlags flags = dialog.windowFlags();
    // The window offers no close button, but the window system can still send a close request;
    // closingDuringRun covers that case.
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    // What the window manager is told: move only, a title and a border, no menu or buttons.
    QCOMPARE(FixedDialogFrame::motifHints(), (std::array<quint32, 5> { 3, 4, 2 | 8, 0, 0 }));
    // OK is the default button, not the start button, so Enter in a field closes the dialog and
    // does not start a run that wipes the data. escapeDoesNothing relies on this.
    QVERIFY(child<QPushButton>(&dialog, "cmdOK")->isDefault());
    QVERIFY(!child<QPushButton>(&dialog, "cmdJetztErstellen")->isDefault());
    // Every control carries its name.
    for (QWidget *widget : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(!widget->objectName().isEmpty(), widget->metaObject()->className());
}

// Checks that the longest positive number the fields accept, 32767, is visible in full. A field
// that is too narrow scrolls its text to keep the cursor in view, so the distance between the
// cursor at position 0 and at position 5 would then be less than the width of the text.
void tst_frmTestdatenGenerieren::fiveDigitsFit()
{
    frmTestdatenGenerieren dialog { ConnectionSetting() };
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        edit->setText(QStringLiteral("32767"));
        edit->setCursorPosition(0);
        // The input method query is used because the cursor rectangle of a QLineEdit is protected
        // and cannot be asked for from outside.
        const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        edit->setCursorPosition(5);
        const QRect end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Not scrolled: the cursor moved by the whole text, and stands inside the frame.
        QCOMPARE(end.center().x() - start,
            edit->fontMetrics().horizontalAdvance(QStringLiteral("32767")));
        // The last pixel column is left to the frame, so the cursor must stand before it.
        QVERIFY2(end.center().x() < edit->width() - 1, qPrintable(edit->objectName()));
        // Pins the width as well, so the check above cannot be met by simply widening the fields.
        QCOMPARE(edit->width(), Twips::toPixels(495));
    }
}

void tst_frmTestdatenGenerieren::defaultRun_data()
{
    TestSupport::addEngineRows("defaults");
}

// Follows a full run with the default numbers from the question to the new rows, then starts a
// second one in the same dialog. A small run beforehand provides old data that must be saved in a
// copy on SQLite and must be gone from the tables afterwards.
void tst_frmTestdatenGenerieren::defaultRun()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(fillWithSmallRun(setting));
    const QList<QStringList> before = snapshotAll(setting);
    // Test files share a folder, and so their copies.
    const QStringList copiesBefore = setting.isEmbedded() ? safetyCopies(setting) : QStringList();

    // Declared first, so it outlives the dialog and the connection that fills it.
    QStringList statusSeen;
    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    auto *progress = child<QProgressBar>(&dialog, "ProgressBar1");
    // The handler runs inside setValue, so it sees the label and the maximum exactly as they stand
    // when the value changes. An entry such as "Fiktive Kunden anlegen: 2/4" therefore also proves
    // that the text and the maximum were set before the value.
    connect(progress, &QProgressBar::valueChanged, &dialog,
        [&dialog, progress, seen = &statusSeen](int value) {
            *seen << QStringLiteral("%1 %2/%3")
                         .arg(child<QLabel>(&dialog, "lblStatus")->text())
                         .arg(value)
                         .arg(progress->maximum());
            // Without an override cursor there is no object to ask for a shape, so the arrow
            // stands in for it and the comparison fails cleanly. A failed check here leaves only
            // the lambda; the run goes on and the test is still marked as failed.
            QCOMPARE(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                                    : Qt::ArrowCursor,
                Qt::WaitCursor);
            QVERIFY(!child<QPushButton>(&dialog, "cmdJetztErstellen")->isEnabled());
        });
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    // The count is checked first because the lines below index the list, and a failing check
    // returns before they can reach past its end.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, QStringLiteral("Kundora"));
    // Only where no copy is made does the question say so.
    QString question = QStringLiteral(
        "Möchten Sie alle vorhandenen Daten löschen und durch neue Demodaten ersetzen?");
    if (engine == Engine::PostgreSQL)
        question += u"\nAuf dem Datenbankserver wird vorher keine Sicherungskopie angelegt."_s;
    QCOMPARE(shown.at(0).text, question);
    QCOMPARE(shown.at(0).icon, QMessageBox::Question);
    QCOMPARE(shown.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    // Yes as the default button is also what lets the tests run on without setting an answer.
    QCOMPARE(shown.at(0).defaultButton, QMessageBox::Yes);

    const QStringList stages {
        QStringLiteral("Vorhandene Daten in Datenbank löschen: 1/4"),
        QStringLiteral("Fiktive Kunden anlegen: 2/4"),
        QStringLiteral("Testartikel anlegen: 3/4"),
        QStringLiteral("Testbestellungen generieren: 4/4"),
    };
    QCOMPARE(statusSeen, stages);
    // The old data is kept in a checked copy, which the status names.
    const QString status = child<QLabel>(&dialog, "lblStatus")->text();
    if (engine == Engine::SQLite) {
        // Copies from earlier tests lie in the same folder. Taking out the paths noted before the
        // run leaves just the one that this run made.
        QStringList copies = safetyCopies(setting);
        for (const QString &earlier : copiesBefore)
            copies.removeAll(earlier);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(status, u"Fertig! Alte Daten: "_s + QFileInfo(copies.constFirst()).fileName());
        QCOMPARE(child<QLabel>(&dialog, "lblStatus")->toolTip(),
            QDir::toNativeSeparators(copies.constFirst()));
        // The copy is opened as a database in its own right. Equal snapshots show that it can be
        // read and holds the old rows of all three tables.
        ConnectionSetting copy;
        copy.sqliteFile = copies.constFirst();
        QCOMPARE(snapshotAll(copy), before);
    } else {
        QCOMPARE(status, u"Fertig!"_s);
    }
    QCOMPARE(progress->value(), 4);
    QCOMPARE(progress->maximum(), 4);
    QVERIFY(child<QPushButton>(&dialog, "cmdJetztErstellen")->isEnabled());
    // Checked here as well as in cleanup, because at this point the dialog is still open and idle.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(dialog.isVisible());

    QCOMPARE(rowCount(setting, Table::Kunden), 100);
    QCOMPARE(rowCount(setting, Table::Artikel), 100);
    // Orders only for the 12 months before this one, as far as the day roll-over reaches.
    const QDate today = QDate::currentDate();
    // Month and day may lie outside the calendar and roll over. In March, month 3 - 12 = -9 means
    // March of the year before, and its day 0 is the last day of February.
    const QDate earliest = DateValue::fromYmd(today.year(), today.month() - 12, 0).date();
    // Day 30 rolls over in a short month: in March the month before is February, and its day 30
    // falls on 1 or 2 March. Rows dated in the current month can thus be correct.
    const QDate latest = DateValue::fromYmd(today.year(), today.month() - 1, 30).date();
    int lines = 0;
    KUNDORA_TRY({
        Connection cn(setting);
        Recordset rs(cn, Table::Bestellungen);
        while (!rs.eof()) {
            const QDate date = rs.field(QStringLiteral("bestellDatum")).toDate().date();
            QVERIFY2(date >= earliest && date <= latest, qPrintable(date.toString(Qt::ISODate)));
            // Counted so that the check after the loop can fail on an empty table, for which no
            // date would have been tested.
            ++lines;
            rs.moveNext();
        }
    });
    QVERIFY(lines > 0);
    const QList<QStringList> after = snapshotAll(setting);
    // The row count alone would not show whether old customers had survived among the hundred, so
    // each old row is looked for among the new ones.
    for (const QString &row : before.at(0))
        QVERIFY(!after.at(0).contains(row));

    // A second run in the same dialog wipes again.
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);
    QCOMPARE(MessageBox::takeShown().size(), 1);
    // The exact text differs by engine here: the tables now hold the rows of the first run, so on
    // SQLite another copy is made and named.
    QVERIFY(isDoneStatus(child<QLabel>(&dialog, "lblStatus")->text()));
    QCOMPARE(rowCount(setting, Table::Kunden), 100);
    // The count is the same as after the first run, so only different customers show that the
    // tables were filled anew.
    QVERIFY(snapshotAll(setting).at(0) != after.at(0));
}

// The counterpart to defaultRun: a fresh database has no rows worth keeping, so the run makes no
// copy and the status is the bare "Fertig!". That is why the text is compared exactly and not
// through isDoneStatus.
void tst_frmTestdatenGenerieren::emptyFileGetsNoCopy()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    const QStringList copiesBefore = safetyCopies(setting);
    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setText(u"5"_s);
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);
    QCOMPARE(MessageBox::takeShown().size(), 1);
    QCOMPARE(child<QLabel>(&dialog, "lblStatus")->text(), u"Fertig!"_s);
    QCOMPARE(safetyCopies(setting), copiesBefore);
}

void tst_frmTestdatenGenerieren::answerNoChangesNothing_data()
{
    TestSupport::addEngineRows("No");
}

// Declining the question must leave the tables, the status and the progress bar as they were, and
// the dialog open for another try.
void tst_frmTestdatenGenerieren::answerNoChangesNothing()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(fillWithSmallRun(setting));
    const QList<QStringList> before = snapshotAll(setting);

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    // Has to come before the click, since the question is asked and answered while the click is
    // still being handled.
    MessageBox::setNextAnswer(QMessageBox::No);
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    QCOMPARE(MessageBox::takeShown().size(), 1);
    QCOMPARE(snapshotAll(setting), before);
    // "Status" is the caption from the layout, so finding it unchanged shows that no stage was
    // begun.
    QCOMPARE(child<QLabel>(&dialog, "lblStatus")->text(), QStringLiteral("Status"));
    QCOMPARE(child<QProgressBar>(&dialog, "ProgressBar1")->value(), 0);
    QVERIFY(child<QPushButton>(&dialog, "cmdJetztErstellen")->isEnabled());
    QVERIFY(dialog.isVisible());
}

void tst_frmTestdatenGenerieren::badInputChangesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // An empty message marks input that passes the check; the test then expects the question and
    // no warning.
    QTest::addColumn<QString>("message");

    QTest::newRow("customers")
        << QStringLiteral("txtAnzahlKundendaten") << QStringLiteral("abc")
        << QStringLiteral("„Anzahl Kundendaten in Datenbank“: „abc“ ist keine ganze Zahl "
                          "zwischen -32768 und 32767.");
    // One above the upper limit of 32767, to pin the edge of the range. The row with -32769 does
    // the same at the lower end.
    QTest::newRow("articles") << QStringLiteral("txtAnzahlArtikeldaten") << QStringLiteral("32768")
                              << QStringLiteral(
                                     "„Anzahl Artikel in Datenbank“: „32768“ ist keine ganze Zahl "
                                     "zwischen -32768 und 32767.");
    // An empty field has a message of its own, because there is no text to quote.
    QTest::newRow("orders per month")
        << QStringLiteral("txtBestellungenProMonat") << QString()
        << QStringLiteral("„Anzahl Bestellungen im Monat (max)“ ist leer. Bitte eine "
                          "ganze Zahl zwischen -32768 und 32767 eingeben.");
    QTest::newRow("months")
        << QStringLiteral("txtTestdatenMonate") << QStringLiteral("12 Monate")
        << QStringLiteral("„Testdaten für Anzahl Monate“: „12 Monate“ ist keine ganze Zahl "
                          "zwischen -32768 und 32767.");
    // Lies outside the range as written, but rounding half to even makes it -32768, which is still
    // allowed. Hence no message.
    QTest::newRow("lines per order") << QStringLiteral("txtAnzahlArtikelProBestellung")
                                     << QStringLiteral("-32768,5") << QString();
    QTest::newRow("lines per order, out of range")
        << QStringLiteral("txtAnzahlArtikelProBestellung") << QStringLiteral("-32769")
        << QStringLiteral(
               "„Anzahl Artikel pro Bestellung (max)“: „-32769“ ist keine ganze Zahl zwischen "
               "-32768 und 32767.");
}

// Puts one odd value into one field and expects a warning that names the field and quotes the
// text, before the question and before any change to the tables.
void tst_frmTestdatenGenerieren::badInputChangesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fillWithSmallRun(setting));
    const QList<QStringList> before = snapshotAll(setting);

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    // The Latin-1 bytes are a temporary that lives to the end of this statement, which is long
    // enough because child uses the name only during the call.
    QLineEdit *edit = child<QLineEdit>(&dialog, field.toLatin1().constData());
    edit->setText(text);
    // An order count that is merely odd passes the check, and the run is then declined.
    MessageBox::setNextAnswer(QMessageBox::No);
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    if (message.isEmpty()) {
        QCOMPARE(shown.at(0).icon, QMessageBox::Question);
    } else {
        QCOMPARE(shown.at(0).text, message);
        QCOMPARE(shown.at(0).icon, QMessageBox::Warning);
        QCOMPARE(shown.at(0).title, QStringLiteral("Kundora"));
        // The refused text is selected, so the user can type over it at once. For the empty field
        // both sides are empty.
        QCOMPARE(edit->selectedText(), text);
    }
    QCOMPARE(edit->text(), text);
    QCOMPARE(snapshotAll(setting), before);
    QCOMPARE(child<QLabel>(&dialog, "lblStatus")->text(), QStringLiteral("Status"));
    QVERIFY(child<QPushButton>(&dialog, "cmdJetztErstellen")->isEnabled());
}

void tst_frmTestdatenGenerieren::fractionsRoundHalfToEven_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("customers");

    // Halves go to the even neighbour: 2,5 becomes 2 while 3,5 becomes 4. Plain rounding up would
    // give 3 in the first row, so the two rows together tell the rules apart. The decimal sign is
    // the comma.
    QTest::newRow("2,5") << QStringLiteral("2,5") << 2;
    QTest::newRow("3,5") << QStringLiteral("3,5") << 4;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    // A negative number is within the accepted range and is no error; it yields no customers, just
    // like 0.
    QTest::newRow("negative") << QStringLiteral("-7") << 0;
}

// Runs with the given customer count and compares the rows written. The count of 5 articles is the
// control value that must come out unchanged.
void tst_frmTestdatenGenerieren::fractionsRoundHalfToEven()
{
    QFETCH(QString, text);
    QFETCH(int, customers);
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fillWithSmallRun(setting));

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setText(text);
    child<QLineEdit>(&dialog, "txtAnzahlArtikeldaten")->setText(QStringLiteral("5"));
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    QCOMPARE(MessageBox::takeShown().size(), 1);
    QVERIFY(isDoneStatus(child<QLabel>(&dialog, "lblStatus")->text()));
    QCOMPARE(rowCount(setting, Table::Kunden), customers);
    QCOMPARE(rowCount(setting, Table::Artikel), 5);
    // Without customers no order can be written.
    if (customers == 0)
        QCOMPARE(rowCount(setting, Table::Bestellungen), 0);
}

// The rows show that the numbers are read again as the run proceeds, not just once at the click.
// An edit takes effect if it comes before the stage that uses the field, and is ignored after it.
void tst_frmTestdatenGenerieren::editDuringRun_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorNumber"); // 0: the run succeeds
    QTest::addColumn<int>("customers");

    for (const Engine engine : TestSupport::engines()) {
        // The article count is edited at stage 2 and needed for the articles at stage 3, so the
        // run fails there. Text that is no number gives error 13, a number out of range error 6.
        // The customers column is unused in rows that fail.
        TestSupport::newRow(engine, "article count no number at stage 2")
            << 2 << QStringLiteral("txtAnzahlArtikeldaten") << QStringLiteral("abc") << 13 << 0;
        TestSupport::newRow(engine, "months out of range at stage 4")
            << 4 << QStringLiteral("txtTestdatenMonate") << QStringLiteral("40000") << 6 << 0;
    }
    // Stage 1 lets events through before the customers are created at stage 2, so the new number 7
    // is used. In the row below the customers are already written by stage 3, so even "abc" does
    // no harm and the 5 from the start stands.
    TestSupport::newRow(Engine::SQLite, "customer count changed at stage 1 counts")
        << 1 << QStringLiteral("txtAnzahlKundendaten") << QStringLiteral("7") << 0 << 7;
    TestSupport::newRow(Engine::SQLite, "customer count changed at stage 3 is too late")
        << 3 << QStringLiteral("txtAnzahlKundendaten") << QStringLiteral("abc") << 0 << 5;
}

// Changes a field in the middle of a run, after the check at the click has passed. Either the run
// ends with the expected number of customers, or it fails with a message and the old data is back.
void tst_frmTestdatenGenerieren::editDuringRun()
{
    QFETCH(Engine, engine);
    QFETCH(int, stage);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, errorNumber);
    QFETCH(int, customers);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(fillWithSmallRun(setting));
    const QList<QStringList> before = snapshotAll(setting);

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setText(QStringLiteral("5"));
    child<QLineEdit>(&dialog, "txtAnzahlArtikeldaten")->setText(QStringLiteral("5"));
    QLineEdit *edit = child<QLineEdit>(&dialog, field.toLatin1().constData());
    // Must be set up before the click, and the lambda copies the text, so it depends only on the
    // edit field still being there.
    atStage(&dialog, stage, [edit, text] { edit->setText(text); });
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    auto *status = child<QLabel>(&dialog, "lblStatus");
    QVERIFY(child<QPushButton>(&dialog, "cmdJetztErstellen")->isEnabled());
    QVERIFY(dialog.isVisible());
    if (errorNumber == 0) {
        QCOMPARE(shown.size(), 1);
        QVERIFY2(isDoneStatus(status->text()), qPrintable(status->text()));
        QCOMPARE(rowCount(setting, Table::Kunden), customers);
        return;
    }
    // The question comes first and the error second, so the error is at index 1.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(1).icon, QMessageBox::Critical);
    QVERIFY2(shown.at(1).text.contains(QStringLiteral("Fehler %1: ").arg(errorNumber)),
        qPrintable(shown.at(1).text));
    // The expected sentence comes from the same function that words it for the run. The choice
    // between two inputs covers the failing rows; a new failing row for another field needs its
    // own case here.
    QVERIFY2(shown.at(1).text.contains(DemoDataRun::invalidCountMessage(
                 field == QStringLiteral("txtTestdatenMonate") ? DemoDataRun::Input::TestdatenMonate
                                                               : DemoDataRun::Input::Artikeldaten,
                 text)),
        qPrintable(shown.at(1).text));
    QCOMPARE(status->text(), QStringLiteral("Fehler – nichts wurde geändert."));
    QCOMPARE(child<QProgressBar>(&dialog, "ProgressBar1")->value(), 0);
    // By the time of the error the old rows had been deleted inside the run, so equal snapshots
    // show that the whole run was taken back and not just its last stage.
    QCOMPARE(snapshotAll(setting), before);
}

void tst_frmTestdatenGenerieren::closingDuringRun_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("byOK"); // or by a close request of the window system

    for (const Engine engine : TestSupport::engines()) {
        // OK is tried at every stage, because the run can be interrupted at four different points
        // and each has to be undone completely.
        for (const int stage : { 1, 2, 3, 4 }) {
            const QByteArray suffix = " at stage " + QByteArray::number(stage);
            TestSupport::newRow(engine, ("OK" + suffix).constData()) << stage << true;
        }
        TestSupport::newRow(engine, "close request at stage 3") << 3 << false;
    }
}

// Asks the dialog to close while a run is under way. The dialog has to stay until the run has been
// stopped and undone, and only then close, without a further message box.
void tst_frmTestdatenGenerieren::closingDuringRun()
{
    QFETCH(Engine, engine);
    QFETCH(int, stage);
    QFETCH(bool, byOK);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(fillWithSmallRun(setting));
    const QList<QStringList> before = snapshotAll(setting);

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    QPushButton *ok = child<QPushButton>(&dialog, "cmdOK");
    // A list and not a flag, so that the comparison below also fails if the action never ran or
    // ran twice.
    QList<bool> visibleAfterRequest;
    // Capturing by reference works because the action runs during the click below, while these
    // locals are still alive.
    atStage(&dialog, stage, [&] {
        if (byOK)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            dialog.close();
        // The run is still under way: the dialog must not be gone yet.
        visibleAfterRequest << dialog.isVisible();
    });
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    QCOMPARE(visibleAfterRequest, QList<bool> { true });
    QVERIFY(!dialog.isVisible());
    // A close request of the window system ends with the same result as OK.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isRunning());
    QCOMPARE(MessageBox::takeShown().size(), 1); // the question only
    QCOMPARE(snapshotAll(setting), before);
}

void tst_frmTestdatenGenerieren::windowAnswersDuringRun_data()
{
    TestSupport::addEngineRows();
}

// Measures how long the window goes without handling events during a large run. The final counts
// make sure that the run did all its work and was not merely quick because it stopped early.
void tst_frmTestdatenGenerieren::windowAnswersDuringRun()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(fillWithSmallRun(setting));

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    // Long enough for each stage to keep a window on the same thread waiting.
    child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setText(QStringLiteral("20000"));
    child<QLineEdit>(&dialog, "txtAnzahlArtikeldaten")->setText(QStringLiteral("2000"));
    child<QLineEdit>(&dialog, "txtBestellungenProMonat")->setText(QStringLiteral("500"));
    child<QLineEdit>(&dialog, "txtTestdatenMonate")->setText(QStringLiteral("24"));
    QList<int> stagesSeen;
    connect(child<QProgressBar>(&dialog, "ProgressBar1"), &QProgressBar::valueChanged, &dialog,
        [&stagesSeen](int value) { stagesSeen << value; });
    // Created right before the click, so that building and showing the dialog do not count as a
    // gap.
    const TestSupport::EventGaps gaps;
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    QVERIFY2(gaps.longestMilliseconds() < 100,
        qPrintable(QStringLiteral("%1 ms without events").arg(gaps.longestMilliseconds())));
    QCOMPARE(MessageBox::takeShown().size(), 1); // the question only
    QVERIFY2(isDoneStatus(child<QLabel>(&dialog, "lblStatus")->text()),
        qPrintable(child<QLabel>(&dialog, "lblStatus")->text()));
    // Each stage is reported once and in order, even though the work takes much longer here than
    // in the other tests.
    QCOMPARE(stagesSeen, (QList<int> { 1, 2, 3, 4 }));
    QCOMPARE(rowCount(setting, Table::Kunden), 20000);
    QCOMPARE(rowCount(setting, Table::Artikel), 2000);
}

void tst_frmTestdatenGenerieren::cancelKeepsOldData_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("frozen"); // the server stops answering; else a healthy run

    // Cancelled from inside the order stage, where the lines are being written.
    for (const Engine engine : TestSupport::engines())
        TestSupport::newRow(engine, "Abbrechen while the order lines go out") << false;
    // The server frozen as the customers go out; "Abbrechen" in the notice that comes.
    TestSupport::newRow(Engine::PostgreSQL, "Abbrechen on a frozen server") << true;
}

// Cancels a run in two ways, from a hook inside the order stage or through the button in the
// notice that appears when the server stops answering. In both cases the run must report that it
// was cancelled, keep the old data and leave the dialog usable.
void tst_frmTestdatenGenerieren::cancelKeepsOldData()
{
    QFETCH(Engine, engine);
    QFETCH(bool, frozen);
    KUNDORA_FRESH_DATABASE(setting, engine);
    KUNDORA_TRY(fillWithSmallRun(setting));
    const QList<QStringList> before = snapshotAll(setting);

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    // These three live outside the branches and the lambda because they have to stay in effect
    // until the run has ended.
    std::unique_ptr<TestSupport::FrozenProcesses> freeze;
    std::optional<DemoDataGenerator::KeyFilterOverride> cancelInOrders;
    std::unique_ptr<TestSupport::NoticeWatch> notice;
    if (frozen) {
        child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setText(QStringLiteral("20000"));
        atStage(&dialog, 2, [&] {
            // The sessions are looked up at stage 2, when the connection of the run exists.
            // Exactly one is expected, so that nothing but this run gets frozen.
            const QList<qint64> run = TestSupport::programSessions(setting);
            QCOMPARE(run.size(), 1);
            freeze = std::make_unique<TestSupport::FrozenProcesses>(run);
            notice = std::make_unique<TestSupport::NoticeWatch>(
                true, QStringLiteral("hinweis-testdaten-postgres.png"));
        });
    } else {
        // The key lists are read on the database thread as the order stage begins.
        cancelInOrders.emplace([](QList<qint32> &, QList<qint32> &) { DatabaseTask::cancel(); });
    }
    const TestSupport::EventGaps gaps;
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);
    // Read before the thaw, so that the time needed for thawing does not count as a gap.
    const qint64 longestGap = gaps.longestMilliseconds();
    // Empty for a healthy run, and also if the action at stage 2 gave up before freezing anything.
    if (freeze)
        freeze->thaw();

    QVERIFY2(longestGap < 100, qPrintable(QStringLiteral("%1 ms without events").arg(longestGap)));
    if (frozen) {
        // Empty if the action at stage 2 was not carried out to its end; the lines below would
        // then use a null pointer.
        QVERIFY(notice);
        QVERIFY(notice->pressed());
        // The notice is due after about one second: not so early that it flashes up in normal
        // work, and not so late that the user is left guessing.
        QVERIFY2(notice->shownAfter() >= 900 && notice->shownAfter() < 1500,
            qPrintable(QString::number(notice->shownAfter())));
        QVERIFY2(notice->text().contains(QStringLiteral("wartet auf die Antwort")),
            qPrintable(notice->text()));
    }
    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 2); // the question, then what became of the run
    QVERIFY2(shown.at(1).text.contains(QStringLiteral("wurde abgebrochen")),
        qPrintable(shown.at(1).text));
    // Pictures are saved only for the frozen run and only if the environment variable names a
    // folder; a normal test run skips this.
    if (const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
        frozen && !shots.isEmpty()) {
        // In test mode the box was only recorded, so it is built again from its record to have
        // something to photograph.
        const std::unique_ptr<QMessageBox> box = MessageBox::build(&dialog, shown.at(1));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        box->grab().save(shots + QStringLiteral("/abgebrochen-testdaten-postgres.png"));
        dialog.grab().save(shots + QStringLiteral("/testdaten-abgebrochen-postgres.png"));
    }
    QCOMPARE(child<QLabel>(&dialog, "lblStatus")->text(),
        QStringLiteral("Fehler – nichts wurde geändert."));
    QVERIFY(child<QPushButton>(&dialog, "cmdJetztErstellen")->isEnabled());
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isRunning());
    QCOMPARE(snapshotAll(setting), before);
}

// A QDialog closes on Escape unless told otherwise. Here the key must have no effect, neither in
// the idle dialog nor during a run, where it must not cancel either.
void tst_frmTestdatenGenerieren::escapeDoesNothing()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());

    child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setText(QStringLiteral("5"));
    child<QLineEdit>(&dialog, "txtAnzahlArtikeldaten")->setText(QStringLiteral("5"));
    atStage(&dialog, 2, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    // The run reaching its end shows that the key press at stage 2 was ignored and not merely put
    // off.
    QVERIFY(isDoneStatus(child<QLabel>(&dialog, "lblStatus")->text()));
    QCOMPARE(rowCount(setting, Table::Kunden), 5);

    // Enter presses the default button, which closes the idle dialog.
    child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setFocus();
    // The line edit passes Return on to the dialog, which clicks its default button.
    QTest::keyClick(child<QLineEdit>(&dialog, "txtAnzahlKundendaten"), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
}

void tst_frmTestdatenGenerieren::unreachableServer_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("sentence");
    // Nothing listens on port 1.
    QTest::newRow("nobody there") << false
                                  << QStringLiteral("“ ist nicht erreichbar; bitte prüfen");
    // A server that takes the connection and never answers ends after the connection limit.
    QTest::newRow("silent server")
        << true << QStringLiteral("“ hat sich beim Verbinden 2 Sekunden lang nicht gemeldet; ");
}

// Starts a run against a server that cannot be used. Only the error may appear, never the
// question, so the user is not asked to confirm a deletion that cannot take place.
void tst_frmTestdatenGenerieren::unreachableServer()
{
    QFETCH(bool, silent);
    QFETCH(QString, sentence);
    // Set up for both rows so that it lives as long as the test, but only the silent row connects
    // to it.
    const TestSupport::SilentServer silentServer;
    ConnectionSetting unreachable;
    unreachable.host = QStringLiteral("127.0.0.1");
    unreachable.port = 1;
    const ConnectionSetting setting = silent ? silentServer.setting() : unreachable;

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);

    // The connection fails before anything is asked.
    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).icon, QMessageBox::Critical);
    QVERIFY2(
        shown.at(0).text.startsWith(QStringLiteral("Fehler 3000: Der Datenbankserver „127.0.0.1:")),
        qPrintable(shown.at(0).text));
    QVERIFY2(shown.at(0).text.contains(sentence), qPrintable(shown.at(0).text));
    // The technical cause is kept apart from the readable sentence, in the details of the box.
    QVERIFY(!shown.at(0).detailedText.isEmpty());
    QCOMPARE(child<QLabel>(&dialog, "lblStatus")->text(), QStringLiteral("Status"));
    QVERIFY(child<QPushButton>(&dialog, "cmdJetztErstellen")->isEnabled());
    QVERIFY(dialog.isVisible());
}

// Lets another writer hold the lock on the SQLite file during the whole run. The user first sees a
// notice that says what is being waited for, then an error once the limit is reached, and the data
// stays as it was.
void tst_frmTestdatenGenerieren::lockedFileShowsWaitThenMessage()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    KUNDORA_TRY(fillWithSmallRun(setting));
    const QList<QStringList> before = snapshotAll(setting);

    frmTestdatenGenerieren dialog(setting);
    dialog.show();
    // The wait lets the window system paint, so a timer sees what the user sees: the run's
    // step on the database thread says in its notice whom it waits for.
    QStringList notices;
    QTimer look;
    // The click below does not return until the run is over, so the notice can only be caught by a
    // timer that fires while the run lets events through.
    connect(&look, &QTimer::timeout, &dialog, [&notices] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const QString name = window->objectName();
            if ((name == QLatin1String("WaitNotice") || name == QLatin1String("DatabaseNotice"))
                && window->isVisible())
                notices << window->findChild<QLabel *>(QStringLiteral("lblWarten"))->text();
        }
    });
    // Looks every 50 ms, often enough to catch the notice several times within a wait of 1,5
    // seconds.
    look.start(50);
    {
        // The inner block holds the lock just for the click. It is released before the tables are
        // read again further down.
        const TestSupport::WriterHoldingLock otherProgram(setting);
        QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);
    }
    look.stop();

    // Without a notice there is no last entry, and constLast must not be called on an empty list.
    QVERIFY(!notices.isEmpty());
    // Compared only up to "(seit ", since the time that follows depends on when the timer last
    // looked.
    QVERIFY2(notices.constLast().startsWith(
                 QStringLiteral("Ein anderes Programm schreibt gerade in die Datenbank; Kundora "
                                "wartet, bis es fertig ist (seit ")),
        qPrintable(notices.constLast()));
    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 2); // the question, then the failure
    QCOMPARE(shown.at(1).icon, QMessageBox::Critical);
    QVERIFY2(shown.at(1).text.contains(QStringLiteral(
                 "Fehler 3000: Ein anderes Programm schreibt gerade in die Datenbank „")),
        qPrintable(shown.at(1).text));
    QVERIFY2(shown.at(1).text.contains(QStringLiteral(
                 "war nach 1,5 Sekunden Warten nicht fertig; es wurde nichts geändert")),
        qPrintable(shown.at(1).text));
    // The wording of SQLite itself, which shows that the run failed because of the lock and not
    // for another reason.
    QVERIFY2(shown.at(1).detailedText.contains(QStringLiteral("database is locked")),
        qPrintable(shown.at(1).detailedText));
    QCOMPARE(snapshotAll(setting), before);
    // The notice is gone with the wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Windows released with deleteLater go only when their deferred delete is delivered, and no
    // event loop runs here to do so; hence the call above. After it the dialog on the stack must
    // be the only window left.
    QCOMPARE(QApplication::topLevelWidgets(), QWidgetList { &dialog });
}

// Opens the dialog through its own modal call, unlike the other tests, which merely show it. That
// call blocks until the dialog is closed, so the whole use of the dialog is queued beforehand and
// runs inside its event loop.
void tst_frmTestdatenGenerieren::modalPath()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    frmTestdatenGenerieren dialog(setting);
    bool ranInside = false;
    // The locals captured by reference stay alive, because the call below returns only after this
    // function has clicked OK.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(dialog.isModal());
        QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(&dialog));
        child<QLineEdit>(&dialog, "txtAnzahlKundendaten")->setText(QStringLiteral("4"));
        QTest::mouseClick(child<QPushButton>(&dialog, "cmdJetztErstellen"), Qt::LeftButton);
        // Set only after the run, so it stays false if one of the checks above left the lambda
        // early or the run did not succeed.
        ranInside = isDoneStatus(child<QLabel>(&dialog, "lblStatus")->text());
        // Ends the modal loop. Without this click the call below would not return.
        QTest::mouseClick(child<QPushButton>(&dialog, "cmdOK"), Qt::LeftButton);
    });
    dialog.TestdatenGenerieren();

    QVERIFY(ranInside);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(rowCount(setting, Table::Kunden), 4);
}

// Supplies main with a QApplication, which widgets need. The class is declared in a source file,
// so the moc output has to be included after it.
QTEST_MAIN(tst_frmTestdatenGenerieren)
#include "tst_frmtestdatengenerieren.moc"
