/*
 * Operates the address dialog as a user would and checks its layout, its message boxes and the
 * rows in Kunden. A test either calls beginNew() or beginEdit() with show(), keeps control itself
 * and finishes with endUse(), or calls NeueAdresse() or AdresseBearbeiten(), which block in a
 * modal loop and are answered by a WhenModal created beforehand. Message boxes are recorded, and
 * takeShown() hands over those since the last call. Most expectations about data come from
 * customers(), which reads the table over its own connection.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "addresses/AddressLayout.h"
#include "addresses/frmAdressenPflegen.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// One order serves several purposes: it matches the texts in lindemann(), fill() and entries(),
// gives the field numbers of refusedEntries_data(), where 5 is the birth date, and is the Tab
// order that keyboard() expects.
const QStringList BoxNames { u"txtName"_s, u"txtVorname"_s, u"txtStrasse"_s, u"txtPlz"_s,
    u"txtOrt"_s, u"txtGeburtsdatum"_s, u"txtTelefon"_s };

// What each column of Kunden holds; the date box has no limit of its own.
QHash<QString, int> maxLengths()
{
    return { { u"txtName"_s, 50 }, { u"txtVorname"_s, 50 }, { u"txtStrasse"_s, 100 },
        { u"txtPlz"_s, 10 }, { u"txtOrt"_s, 50 }, { u"txtTelefon"_s, 30 } };
}

// Finds the box by its object name. An unknown name gives null, which the callers use unchecked,
// so renaming a widget in the dialog means renaming it here too.
QLineEdit *box(const frmAdressenPflegen &dialog, const QString &name)
{
    return dialog.findChild<QLineEdit *>(name);
}

QPushButton *button(const frmAdressenPflegen &dialog, const QString &name)
{
    return dialog.findChild<QPushButton *>(name);
}

// Needs seven texts in the order of BoxNames. Each box is set, so an empty text clears what stood
// there.
void fill(frmAdressenPflegen &dialog, const QStringList &texts)
{
    for (qsizetype i = 0; i < BoxNames.size(); ++i)
        box(dialog, BoxNames.at(i))->setText(texts.at(i));
}

QStringList entries(const frmAdressenPflegen &dialog)
{
    QStringList texts;
    for (const QString &name : BoxNames)
        texts << box(dialog, name)->text();
    return texts;
}

QStringList lindemann()
{
    return { u"Lindemann"_s, u"Sabine"_s, u"Bahnhofstraße 7"_s, u"01234"_s, u"Düsseldorf"_s,
        u"01.12.1990"_s, u"0211/445566"_s };
}

QStringList customers(const ConnectionSetting &setting)
{
    Connection connection(setting);
    return TestSupport::snapshot(connection, Table::Kunden);
}

// Writes the starting row without the dialog, so a test of editing does not depend on the dialog's
// own storing. The texts come in the order of BoxNames, and the key is read after update(), when
// the row has been stored.
qint32 addCustomer(const ConnectionSetting &setting, const QStringList &texts)
{
    Connection connection(setting);
    Recordset rs(connection, Table::Kunden);
    rs.addNew();
    const QStringList columns { u"Nachname"_s, u"Vorname"_s, u"Straße"_s, u"PLZ"_s, u"Ort"_s,
        u"Geburtsdatum"_s, u"Telefonnummer"_s };
    for (qsizetype i = 0; i < columns.size(); ++i)
        rs.setField(columns.at(i), texts.at(i));
    rs.update();
    return rs.field(u"IDKunde"_s).toInt32();
}

int openConnections()
{
    return int(QSqlDatabase::connectionNames().size());
}

// Runs the answer on the dialog once its modal loop has started and the window system has made
// it the active window (which comes a moment after the showing, later under load), as a user
// would act on it. A dialog the answer leaves open is closed after a while, so a fault cannot
// hang the test.
class WhenModal
{
public:
    // Polling begins here, so the object must exist before the blocking call it is meant to
    // answer.
    explicit WhenModal(std::function<void(frmAdressenPflegen &)> answer)
        : m_answer(std::move(answer))
    {
        // The timer is a member and also the context of the connection, so no tick can reach this
        // object after its destruction.
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] {
            // Another modal window, such as a message box, gives null here. Such ticks neither
            // answer nor count towards the time limit.
            auto *dialog = qobject_cast<frmAdressenPflegen *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (!m_answered && dialog->isActiveWindow()) {
                // Set before the answer runs, so that events handled within the answer cannot
                // start it a second time.
                m_answered = true;
                m_answer(*dialog);
            } else if (++m_ticks > 500) {
                // Ticks count while the dialog is modal and either already answered or not yet
                // active. The limit is passed at the 501st, about five seconds at 10 ms each;
                // reject() then lets the blocked caller go on, and leftOpen() tells the test why.
                m_leftOpen = true;
                dialog->reject();
            }
        });
        m_poll.start(10);
    }

    bool answered() const { return m_answered; }
    bool leftOpen() const { return m_leftOpen; }

private:
    std::function<void(frmAdressenPflegen &)> m_answer;
    QTimer m_poll;
    bool m_answered = false;
    bool m_leftOpen = false;
    int m_ticks = 0;
};

} // namespace

class tst_frmAdressenPflegen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startLayout_data();
    void startLayout();
    void captionsFitAndLabelsStandBesideTheirBoxes();
    void keyboard();
    void sizeRule_data();
    void sizeRule();
    void okStoresAndReturnsTheKey_data() { TestSupport::addEngineRows("ok"); }
    void okStoresAndReturnsTheKey();
    void enterPressesOk_data() { TestSupport::addEngineRows("enter"); }
    void enterPressesOk();
    void cancelling_data();
    void cancelling();
    void refusedEntries_data();
    void refusedEntries();
    void editing_data() { TestSupport::addEngineRows("edit"); }
    void editing();
    void editingUnknownCustomer_data() { TestSupport::addEngineRows("unknown"); }
    void editingUnknownCustomer();
    void changedElsewhere_data() { TestSupport::addEngineRows("changed"); }
    void changedElsewhere();
    void duplicateQuestion_data();
    void duplicateQuestion();
    void eachUseStartsAfresh();
    void unreachableDatabase();
    void screenshot();
    void waitingStoreStaysAlive_data() { TestSupport::addEngineRows("waiting"); }
    void waitingStoreStaysAlive();
    void storesOnFirstOkAfterLostConnection_data();
    void storesOnFirstOkAfterLostConnection();

private:
    ConnectionSetting m_setting; // the SQLite database each test starts with
};

// If no database can be made, QVERIFY leaves init() as failed, and QtTest then skips the test
// itself. Tests that run for each engine make a further database and do not use m_setting.
void tst_frmAdressenPflegen::init()
{
    MessageBox::setTestMode(true);
    const auto setting = TestSupport::freshDatabase(Engine::SQLite);
    QVERIFY(setting);
    m_setting = *setting;
}

// QtTest calls this after each row, even a failed one, so anything left over is reported with the
// row that caused it.
void tst_frmAdressenPflegen::cleanup()
{
    QVERIFY(TestSupport::nothingLeftOver());
}

void tst_frmAdressenPflegen::startLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("twips"); // width 0: follows the client width
    QTest::newRow("txtName") << u"txtName"_s << QString() << QRectF(2160, 120, 0, 375);
    QTest::newRow("txtVorname") << u"txtVorname"_s << QString() << QRectF(2160, 600, 0, 375);
    QTest::newRow("txtStrasse") << u"txtStrasse"_s << QString() << QRectF(2160, 1080, 0, 375);
    QTest::newRow("txtPlz") << u"txtPlz"_s << QString() << QRectF(2160, 1560, 1095, 375);
    QTest::newRow("txtOrt") << u"txtOrt"_s << QString() << QRectF(3360, 1560, 0, 375);
    QTest::newRow("txtGeburtsdatum")
        << u"txtGeburtsdatum"_s << QString() << QRectF(2160, 2040, 0, 375);
    QTest::newRow("txtTelefon") << u"txtTelefon"_s << QString() << QRectF(2160, 2520, 0, 375);
    // The left edge 0 of both buttons is a placeholder, since they follow the right edge of the
    // window; startLayout() puts in the computed positions.
    QTest::newRow("btnOK") << u"btnOK"_s << u"OK"_s << QRectF(0, 3120, 1095, 375);
    QTest::newRow("btnAbbrechen") << u"btnAbbrechen"_s << u"Abbrechen"_s
                                  << QRectF(0, 3120, 1095, 375);
}

void tst_frmAdressenPflegen::startLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRectF, twips);
    frmAdressenPflegen dialog(m_setting);
    QVERIFY(dialog.beginNew());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.objectName(), u"frmAdressenPflegen"_s);
    QCOMPARE(dialog.windowTitle(), u"Adressen erfassen/ändern"_s);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QCOMPARE(edit->text(), QString());
        // As many characters as the column holds.
        QCOMPARE(edit->maxLength(), maxLengths().value(name, 32767));
        QCOMPARE(edit->inputMask(), QString());
    } else {
        QCOMPARE(qobject_cast<QPushButton *>(widget)->text(), text);
    }
    // The first client size, whatever frame the window system adds.
    QCOMPARE(dialog.size(), Twips::size(AddressLayout::ClientWidth, AddressLayout::ClientHeight));
    // The shown width is converted back from pixels. 7230 twips are exactly 482 pixels, so nothing
    // is lost to rounding on the way.
    const AddressLayout::Columns columns
        = AddressLayout::forClientWidth(Twips::fromPixels(dialog.width()));
    QRectF expected = twips;
    // The town box must be tested by name first: its width is 0 in the table too, and the general
    // case would give it the width of the full-width boxes.
    if (name == u"txtOrt"_s)
        expected.setWidth(columns.ortWidth);
    else if (expected.width() == 0)
        expected.setWidth(columns.boxWidth);
    if (name == u"btnOK"_s)
        expected.moveLeft(columns.okLeft);
    else if (name == u"btnAbbrechen"_s)
        expected.moveLeft(columns.abbrechenLeft);
    // Both sides go through the same rounding. The town box at a client width of 7230 is 3670
    // twips wide, which is 244.67 and becomes 245 pixels.
    QCOMPARE(widget->geometry(),
        Twips::rect(expected.left(), expected.top(), expected.width(), expected.height()));
    dialog.reject();
    dialog.endUse();
}

void tst_frmAdressenPflegen::captionsFitAndLabelsStandBesideTheirBoxes()
{
    struct Caption
    {
        const char *label;
        const char *text;
        const char *box;
        double top;
    };
    const QList<Caption> captions { { "Label1", "Name:", "txtName", 240 },
        { "Label2", "Vorname:", "txtVorname", 720 }, { "Label5", "Straße:", "txtStrasse", 1200 },
        { "Label3", "PLZ/Ort:", "txtPlz", 1680 },
        { "Label4", "Geburtsdatum:", "txtGeburtsdatum", 2160 },
        { "LabelHandy", "Telefon/Handy:", "txtTelefon", 2640 } };
    // The dialog is neither begun nor shown here, so labels and boxes must have their places as
    // soon as it is constructed.
    frmAdressenPflegen dialog(m_setting);
    for (const Caption &caption : captions) {
        auto *label = dialog.findChild<QLabel *>(QString::fromUtf8(caption.label));
        QVERIFY2(label, caption.label);
        QCOMPARE(label->text(), QString::fromUtf8(caption.text));
        QLineEdit *edit = box(dialog, QString::fromUtf8(caption.box));
        QCOMPARE(label->buddy(), edit);
        QCOMPARE(label->x(), Twips::toPixels(120));
        // Nothing cut off, and still left of its box, on the box's line.
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QVERIFY(label->geometry().right() < edit->x());
        // The captions are taken as 255 twips high, so the middle lies 127.5 below the top. For
        // "Name:" that is 240 + 127.5 = 367.5 twips, or 25 pixels after rounding. One pixel of
        // tolerance covers the rounding of the label's own edges.
        const int middle = Twips::toPixels(caption.top + 255.0 / 2);
        QVERIFY(qAbs(label->geometry().center().y() - middle) <= 1);
        QVERIFY(label->geometry().center().y() > edit->geometry().top());
        QVERIFY(label->geometry().center().y() < edit->geometry().bottom());
    }
}

void tst_frmAdressenPflegen::keyboard()
{
    frmAdressenPflegen dialog(m_setting);
    QVERIFY(dialog.beginNew());
    dialog.show();
    // Waits for the active window and not just a visible one, because focusWidget() stays null
    // until the application has an active window.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QVERIFY(button(dialog, u"btnOK"_s)->isDefault());
    QVERIFY(!button(dialog, u"btnAbbrechen"_s)->isDefault());
    QCOMPARE(QApplication::focusWidget(), box(dialog, u"txtName"_s));
    QStringList order;
    // Nine stops are the seven boxes and the two buttons. The name is noted before Tab is pressed,
    // so the ninth press leads back to the first box, which the check after the loop confirms.
    for (int i = 0; i < 9; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(order, BoxNames + QStringList({ u"btnOK"_s, u"btnAbbrechen"_s }));
    QCOMPARE(QApplication::focusWidget(), box(dialog, u"txtName"_s));
    dialog.reject();
    dialog.endUse();
}

void tst_frmAdressenPflegen::sizeRule_data()
{
    QTest::addColumn<double>("askedWidth");
    QTest::addColumn<double>("askedHeight");
    QTest::addColumn<double>("width");
    // The table gives outer sizes, as the rule does. No height is listed as expected, because it
    // is the same fixed one whatever is asked.
    QTest::newRow("narrower") << 5000.0 << 4215.0 << AddressLayout::MinimumWidth;
    QTest::newRow("at the lower edge") << 7470.0 << 4215.0 << 7470.0;
    QTest::newRow("between") << 9000.0 << 4215.0 << 9000.0;
    QTest::newRow("at the upper edge") << 11000.0 << 4215.0 << 11000.0;
    QTest::newRow("wider") << 15000.0 << 4215.0 << AddressLayout::MaximumWidth;
    QTest::newRow("lower") << 9000.0 << 3000.0 << 9000.0;
    QTest::newRow("higher") << 9000.0 << 6000.0 << 9000.0;
}

void tst_frmAdressenPflegen::sizeRule()
{
    QFETCH(double, askedWidth);
    QFETCH(double, askedHeight);
    QFETCH(double, width);
    frmAdressenPflegen dialog(m_setting);
    QVERIFY(dialog.beginNew());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The rule's outer sizes, held on the client area with the frame they were given for.
    const double frameWidth = AddressLayout::FrameWidth;
    const double frameHeight = AddressLayout::FrameHeight;
    dialog.resize(Twips::size(askedWidth - frameWidth, askedHeight - frameHeight));
    // The dialog may correct its size only after the resize has been handled, so the comparison is
    // repeated until it holds or times out.
    QTRY_COMPARE(dialog.size(), Twips::size(width - frameWidth, AddressLayout::ClientHeight));

    const double client = Twips::fromPixels(dialog.width());
    // The margin of 200 twips is 13.33 and becomes 13 pixels.
    const int right = dialog.width() - Twips::toPixels(200);
    for (const QString &name : { u"txtName"_s, u"txtVorname"_s, u"txtStrasse"_s, u"txtOrt"_s,
             u"txtGeburtsdatum"_s, u"txtTelefon"_s }) {
        QLineEdit *edit = box(dialog, name);
        // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get the
        // edge. Left edge and width are rounded separately, so their sum can differ from the
        // rounded right edge by a pixel.
        QVERIFY2(qAbs(edit->geometry().right() + 1 - right) <= 1, qPrintable(name));
    }
    QCOMPARE(box(dialog, u"txtPlz"_s)->width(), Twips::toPixels(1095));
    QCOMPARE(box(dialog, u"txtOrt"_s)->x(), Twips::toPixels(3360));
    const AddressLayout::Columns columns = AddressLayout::forClientWidth(client);
    QCOMPARE(button(dialog, u"btnAbbrechen"_s)->x(), Twips::toPixels(columns.abbrechenLeft));
    QCOMPARE(button(dialog, u"btnOK"_s)->x(), Twips::toPixels(columns.okLeft));
    QCOMPARE(button(dialog, u"btnOK"_s)->y(), Twips::toPixels(3120));
    dialog.reject();
    dialog.endUse();
}

void tst_frmAdressenPflegen::okStoresAndReturnsTheKey()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    addCustomer(setting, lindemann()); // so the new key is not simply 1
    const int connections = openConnections();
    frmAdressenPflegen dialog(setting);
    int connectionsWhileOpen = 0;
    WhenModal answer([&](frmAdressenPflegen &shown) {
        // Counted while the modal loop runs, since the dialog gives its connection back before
        // NeueAdresse() returns. One more than before is expected here and none more afterwards.
        connectionsWhileOpen = openConnections();
        QStringList typed = lindemann();
        typed[0] = u"Neumann"_s;
        // Typed with one-digit day and month, so the stored 03.04.1955 shows that the text was
        // read as a date and not copied.
        typed[5] = u"3.4.1955"_s;
        fill(shown, typed);
        button(shown, u"btnOK"_s)->click();
    });
    qint32 key = 0;
    KUNDORA_TRY(key = dialog.NeueAdresse());
    QVERIFY(answer.answered());
    QVERIFY(!answer.leftOpen());
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.wasCancelled());
    QCOMPARE(connectionsWhileOpen, connections + 1);
    QCOMPARE(openConnections(), connections);
    const QStringList rows = customers(setting);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.last(),
        QString::number(key)
            + u"|Neumann|Sabine|Bahnhofstraße 7|01234|Düsseldorf|03.04.1955|0211/445566"_s);
}

void tst_frmAdressenPflegen::enterPressesOk()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    frmAdressenPflegen dialog(setting);
    WhenModal answer([&](frmAdressenPflegen &shown) {
        fill(shown, lindemann());
        // The key goes to a line edit, not to the button. It reaches "OK" only because that is the
        // default button of the dialog, so this fails if another button takes that role.
        QTest::keyClick(box(shown, u"txtTelefon"_s), Qt::Key_Return);
    });
    qint32 key = 0;
    KUNDORA_TRY(key = dialog.NeueAdresse());
    QVERIFY(key > 0);
    QCOMPARE(customers(setting).size(), 1);
}

// Each way out must discard the entries. The two rows with a refused "OK" add the case that an
// attempt to store came before, which must not leave the dialog believing that it was confirmed.
void tst_frmAdressenPflegen::cancelling_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("failedOkFirst");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "Abbrechen") << u"Abbrechen"_s << false;
        TestSupport::newRow(engine, "Esc") << u"Esc"_s << false;
        TestSupport::newRow(engine, "close box") << u"close"_s << false;
        TestSupport::newRow(engine, "close box after a refused OK") << u"close"_s << true;
        TestSupport::newRow(engine, "Abbrechen after a refused OK") << u"Abbrechen"_s << true;
    }
}

void tst_frmAdressenPflegen::cancelling()
{
    QFETCH(Engine, engine);
    QFETCH(QString, how);
    QFETCH(bool, failedOkFirst);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const int connections = openConnections();
    frmAdressenPflegen dialog(setting);
    // A use that ended with "OK" must not make the next close box store.
    WhenModal first([](frmAdressenPflegen &shown) {
        fill(shown, lindemann());
        button(shown, u"btnOK"_s)->click();
    });
    qint32 firstKey = 0;
    KUNDORA_TRY(firstKey = dialog.NeueAdresse());
    QVERIFY(firstKey > 0);
    const QStringList before = customers(setting);

    WhenModal answer([&](frmAdressenPflegen &shown) {
        QStringList typed = lindemann();
        typed[0] = u"Verworfen"_s;
        // An unreadable date makes "OK" fail, so the dialog is still open when it is cancelled.
        if (failedOkFirst)
            typed[5] = u"kein Datum"_s;
        fill(shown, typed);
        if (failedOkFirst) {
            button(shown, u"btnOK"_s)->click();
            // Takes the record of the refused "OK". A failed check inside this lambda returns only
            // from the lambda; the dialog then stays open until the watcher closes it, and the
            // leftOpen() check below reports it.
            QCOMPARE(MessageBox::takeShown().size(), 1);
            QVERIFY(shown.isVisible());
        }
        if (how == u"Abbrechen"_s)
            button(shown, u"btnAbbrechen"_s)->click();
        else if (how == u"Esc"_s)
            QTest::keyClick(box(shown, u"txtName"_s), Qt::Key_Escape);
        else
            shown.close();
    });
    // Begins at -1, so that the 0 checked below is known to come from NeueAdresse(), where it
    // means that nothing was stored.
    qint32 key = -1;
    KUNDORA_TRY(key = dialog.NeueAdresse());
    QVERIFY(answer.answered());
    QVERIFY(!answer.leftOpen());
    QCOMPARE(key, 0);
    QVERIFY(dialog.wasCancelled());
    QCOMPARE(customers(setting), before);
    QCOMPARE(openConnections(), connections);
}

void tst_frmAdressenPflegen::refusedEntries_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("corrected");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("detail"); // which field, and why
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "no date")
            << 5 << u"gestern"_s << u"1.12.1990"_s << u"01.12.1990"_s
            << u"Geburtsdatum: gestern ist kein Datum."_s;
        // This one is corrected by emptying the box: a birth date may be missing and is then
        // stored as NULL.
        TestSupport::newRow(engine, "no such day") << 5 << u"31.02.1990"_s << QString() << u"NULL"_s
                                                   << u"Geburtsdatum: 31.02.1990 ist kein Datum."_s;
    }
}

void tst_frmAdressenPflegen::refusedEntries()
{
    QFETCH(Engine, engine);
    QFETCH(int, field);
    QFETCH(QString, refused);
    QFETCH(QString, corrected);
    QFETCH(QString, stored);
    QFETCH(QString, detail);
    KUNDORA_FRESH_DATABASE(setting, engine);
    frmAdressenPflegen dialog(setting);
    QVERIFY(dialog.beginNew());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QStringList typed = lindemann();
    typed[field] = refused;
    fill(dialog, typed);
    button(dialog, u"btnOK"_s)->click();

    // click() returns only after the whole attempt is over, so the box it caused is already
    // recorded.
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text, u"Es sind Eingabefehler in der Maske!"_s);
    QCOMPARE(boxes.at(0).title, u"Eingabefehler!"_s);
    QCOMPARE(boxes.at(0).informativeText, detail);
    QCOMPARE(boxes.at(0).icon, QMessageBox::NoIcon);
    QCOMPARE(boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(dialog.isVisible());
    // The refused text must stay in its box with all the others, and the focus must go to the box
    // at fault, so the user can correct it without typing the rest again.
    QCOMPARE(entries(dialog), typed);
    QCOMPARE(QApplication::focusWidget(), box(dialog, BoxNames.at(field)));
    QCOMPARE(customers(setting), QStringList());

    // Corrected, "OK" assigns every box anew and stores once.
    box(dialog, BoxNames.at(field))->setText(corrected);
    button(dialog, u"btnOK"_s)->click();
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.wasCancelled());
    // The key is read before endUse(), while this use and its result still exist.
    const qint32 key = dialog.storedKey();
    dialog.endUse();
    QStringList expected = lindemann();
    expected[field] = stored;
    expected.prepend(QString::number(key));
    // The expected list has a single row, made of the key and the seven texts joined with bars.
    // Anything stored by the refused "OK" would appear as a second one.
    QCOMPARE(customers(setting), QStringList(expected.join(u'|')));
}

void tst_frmAdressenPflegen::editing()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // A first customer without further details makes sure that the edited one is not simply the
    // first row of the table.
    addCustomer(
        setting, { u"Erster"_s, QString(), QString(), QString(), QString(), QString(), QString() });
    const qint32 key = addCustomer(setting, lindemann());
    const QStringList before = customers(setting);
    const int connections = openConnections();
    frmAdressenPflegen dialog(setting);

    QStringList shownTexts;
    WhenModal unchanged([&](frmAdressenPflegen &shown) {
        shownTexts = entries(shown);
        button(shown, u"btnOK"_s)->click();
    });
    bool stored = false;
    KUNDORA_TRY(stored = dialog.AdresseBearbeiten(key));
    // "OK" without a change still counts as stored, so the caller gets true although the table is
    // the same as before.
    QVERIFY(stored);
    QCOMPARE(dialog.customerId(), key);
    // Phone from Telefonnummer, the date with a four-digit year.
    QCOMPARE(shownTexts, lindemann());
    QCOMPARE(customers(setting), before);
    QCOMPARE(openConnections(), connections);

    // The earlier watcher is still polling, but it has given its answer and gives no second one,
    // so this use is answered by the new watcher alone.
    WhenModal changed([&](frmAdressenPflegen &shown) {
        box(shown, u"txtTelefon"_s)->setText(u"0176 1234567"_s);
        button(shown, u"btnOK"_s)->click();
    });
    KUNDORA_TRY(stored = dialog.AdresseBearbeiten(key));
    QVERIFY(stored);
    QStringList expected = before;
    expected.last().replace(u"0211/445566"_s, u"0176 1234567"_s);
    QCOMPARE(customers(setting), expected);

    WhenModal cancelled([&](frmAdressenPflegen &shown) {
        box(shown, u"txtOrt"_s)->setText(u"Köln"_s);
        button(shown, u"btnAbbrechen"_s)->click();
    });
    KUNDORA_TRY(stored = dialog.AdresseBearbeiten(key));
    QVERIFY(!stored);
    QCOMPARE(customers(setting), expected);
    QCOMPARE(openConnections(), connections);
}

void tst_frmAdressenPflegen::editingUnknownCustomer()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const int connections = openConnections();
    frmAdressenPflegen dialog(setting);
    WhenModal never([](frmAdressenPflegen &shown) { shown.reject(); });
    // Zero and negative keys must be reported as unknown like any other. Zero matters most:
    // AddressStore is opened with it for a new customer, so passing it through would offer an
    // empty form for editing.
    for (const qint32 key : { 4711, 0, -3 }) {
        bool stored = true;
        KUNDORA_TRY(stored = dialog.AdresseBearbeiten(key));
        QVERIFY(!stored);
        const QList<MessageBox::Record> boxes = MessageBox::takeShown();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).text,
            u"Den Kunden mit der ID %1 gibt es nicht; vielleicht wurde er inzwischen gelöscht."_s
                .arg(key));
        QCOMPARE(openConnections(), connections);
    }
    // Gives the watcher's 10 ms timer time to run. Had a dialog been left open, the watcher would
    // have found and answered it.
    QTest::qWait(30);
    QVERIFY(!never.answered());
}

void tst_frmAdressenPflegen::changedElsewhere()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const qint32 key = addCustomer(setting, lindemann());
    frmAdressenPflegen dialog(setting);
    QVERIFY(dialog.beginEdit(key));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The town is changed here and the street by the other client, after the row was loaded. The
    // conflict must be reported even though the two changes do not touch the same column.
    box(dialog, u"txtOrt"_s)->setText(u"Köln"_s);
    KUNDORA_TRY({
        Connection other(setting);
        Recordset rs = Recordset::byKey(other, Table::Kunden, key);
        rs.setField(u"Straße"_s, u"Neue Straße 1"_s);
        rs.update();
    });
    const QStringList theirs = customers(setting);

    button(dialog, u"btnOK"_s)->click();
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.startsWith(
                 u"Der Kunde wurde inzwischen an anderer Stelle geändert oder gelöscht."_s),
        qPrintable(boxes.at(0).text));
    // The conflict must not look like a typing error, because no correction of the entries would
    // resolve it.
    QVERIFY(!boxes.at(0).text.contains(u"Eingabefehler"_s));
    QVERIFY(dialog.isVisible());
    QCOMPARE(box(dialog, u"txtOrt"_s)->text(), u"Köln"_s);
    QCOMPARE(customers(setting), theirs);
    button(dialog, u"btnAbbrechen"_s)->click();
    dialog.endUse();
    QCOMPARE(customers(setting), theirs);
}

void tst_frmAdressenPflegen::duplicateQuestion_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "Ja") << QMessageBox::Yes;
        TestSupport::newRow(engine, "Nein") << QMessageBox::No;
    }
}

void tst_frmAdressenPflegen::duplicateQuestion()
{
    QFETCH(Engine, engine);
    QFETCH(QMessageBox::StandardButton, answer);
    KUNDORA_FRESH_DATABASE(setting, engine);
    addCustomer(setting, lindemann());
    const QStringList before = customers(setting);
    frmAdressenPflegen dialog(setting);
    QVERIFY(dialog.beginNew());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QStringList typed = lindemann();
    // The names differ from the stored ones in case and outer blanks and the street is a different
    // one; the customer still counts as a duplicate, because the postcode and the names agree.
    typed[0] = u" LINDEMANN"_s;
    typed[1] = u"sabine "_s;
    typed[2] = u"Anderswo 1"_s;
    fill(dialog, typed);
    // The answer has to be laid ready before the click, which asks the question and acts on the
    // reply before it returns.
    MessageBox::setNextAnswer(answer);
    button(dialog, u"btnOK"_s)->click();

    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).text,
        u"Es gibt bereits einen Kunden „Lindemann, Sabine“, Bahnhofstraße 7, 01234 Düsseldorf. "
        "Trotzdem anlegen?"_s);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Question);
    QCOMPARE(boxes.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
    // "Nein" is the default, so pressing Enter without reading does not create a second customer.
    QCOMPARE(boxes.at(0).defaultButton, QMessageBox::No);
    // "Nein" leads back to the open dialog with the entries as typed, blanks included, and not to
    // a cancelled use; the test has to cancel it itself.
    if (answer == QMessageBox::No) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(entries(dialog), typed);
        QCOMPARE(customers(setting), before);
        button(dialog, u"btnAbbrechen"_s)->click();
        dialog.endUse();
        QCOMPARE(customers(setting), before);
    } else {
        QVERIFY(!dialog.isVisible());
        dialog.endUse();
        QCOMPARE(customers(setting).size(), 2);
    }
}

void tst_frmAdressenPflegen::eachUseStartsAfresh()
{
    const ConnectionSetting setting = m_setting;
    const qint32 key = addCustomer(setting, lindemann());
    frmAdressenPflegen dialog(setting);
    QSize first;
    WhenModal widened([&first](frmAdressenPflegen &shown) {
        first = shown.size();
        // 10000 twips are 667 pixels against the 482 of a client width of 7230, so a size carried
        // over into the next use would be seen.
        shown.resize(Twips::size(10000, 4215));
        button(shown, u"btnAbbrechen"_s)->click();
    });
    KUNDORA_TRY(dialog.AdresseBearbeiten(key));
    QVERIFY(widened.answered());

    QStringList texts;
    QSize size;
    QWidget *focus = nullptr;
    WhenModal fresh([&](frmAdressenPflegen &shown) {
        texts = entries(shown);
        size = shown.size();
        // Taken while the dialog is open, because the focus leaves it when it closes. The pointer
        // can be compared later since the same dialog object lives on.
        focus = QApplication::focusWidget();
        button(shown, u"btnAbbrechen"_s)->click();
    });
    KUNDORA_TRY(dialog.NeueAdresse());
    QCOMPARE(texts, QStringList(BoxNames.size(), QString()));
    const QSize opening = Twips::size(AddressLayout::ClientWidth, AddressLayout::ClientHeight);
    QCOMPARE(first, opening);
    QCOMPARE(size, opening);
    QCOMPARE(focus, box(dialog, u"txtName"_s));
}

void tst_frmAdressenPflegen::unreachableDatabase()
{
    ConnectionSetting unreachable;
    unreachable.host = u"/nonexistent-socket-dir"_s;
    unreachable.port = 1;
    const int connections = openConnections();
    frmAdressenPflegen dialog(unreachable);
    WhenModal never([](frmAdressenPflegen &shown) { shown.reject(); });
    // The error goes to the caller, the main window's command; nothing is shown or left open.
    KUNDORA_EXPECT_ERROR(dialog.NeueAdresse(), KundoraError::DataAccess);
    // Both entrances are tried on the same dialog: the first failure must leave it fit for a
    // second attempt, which then fails in the same way.
    KUNDORA_EXPECT_ERROR(dialog.AdresseBearbeiten(1), KundoraError::DataAccess);
    QCOMPARE(openConnections(), connections);
    QVERIFY(!dialog.isConnected());
    QTest::qWait(30);
    QVERIFY(!never.answered());
}

void tst_frmAdressenPflegen::screenshot()
{
    frmAdressenPflegen dialog(m_setting);
    QVERIFY(dialog.beginNew());
    fill(dialog, lindemann());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPixmap picture = dialog.grab();
    // grab() returns a picture in device pixels: at a pixel ratio of 2, a dialog 482 wide gives a
    // picture 964 wide.
    QCOMPARE(picture.size(), dialog.size() * picture.devicePixelRatio());
    // Set KUNDORA_SCREENSHOT_DIR to look at it.
    const QString folder = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    // Without the variable no file is written, and the test checks only that the filled dialog can
    // be drawn at its full size.
    if (!folder.isEmpty())
        QVERIFY(picture.save(QDir(folder).filePath(u"frmAdressenPflegen.png"_s)));
    dialog.reject();
    dialog.endUse();
}

// A store held up by a frozen server (PostgreSQL) or another program's write lock (SQLite):
// the window goes on handling events, the notice comes after a second, its "Abbrechen" ends
// the store as not done with the entries kept, and once the database is back the first OK
// stores them.
void tst_frmAdressenPflegen::waitingStoreStaysAlive()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    // The limits are tied to this object's lifetime, so it is kept in a variable until the end of
    // the test.
    const TestSupport::LimitsInForce limits(TestSupport::patientLimits());
    const qint32 key = addCustomer(setting, lindemann());
    const QStringList before = customers(setting);
    frmAdressenPflegen dialog(setting);
    QVERIFY(dialog.beginEdit(key));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    box(dialog, u"txtOrt"_s)->setText(u"Köln"_s);
    // Only one of the two is filled, depending on the engine. As smart pointers they also release
    // the database when a check fails and the test returns early.
    std::unique_ptr<TestSupport::FrozenProcesses> frozen;
    std::unique_ptr<TestSupport::WriterHoldingLock> lock;
    if (engine == Engine::PostgreSQL) {
        const QList<qint64> editor = TestSupport::programSessions(setting);
        // The dialog's session must be the only one. addCustomer() and customers() have already
        // closed theirs, so what gets frozen is the connection that will do the storing.
        QCOMPARE(editor.size(), 1);
        frozen = std::make_unique<TestSupport::FrozenProcesses>(editor);
    } else {
        lock = std::make_unique<TestSupport::WriterHoldingLock>(setting);
    }

    const QString shot = u"hinweis-adresse-%1.png"_s.arg(TestSupport::engineName(engine));
    // The watcher of the notice and the measuring of event gaps must be in place before the click,
    // since click() comes back only when the store has ended.
    const TestSupport::NoticeWatch notice(true, shot);
    const TestSupport::EventGaps gaps;
    button(dialog, u"btnOK"_s)->click();
    const QString heldUp = TestSupport::heldUpFault(gaps, notice);
    QVERIFY2(heldUp.isEmpty(), qPrintable(heldUp));
    QVERIFY(notice.pressed());
    QVERIFY2(notice.text().contains(engine == Engine::SQLite ? u"Ein anderes Programm"_s
                                                             : u"wartet auf die Antwort"_s),
        qPrintable(notice.text()));
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.at(0).text.startsWith(
                 u"Der Kunde konnte nicht gespeichert werden; Ihre Eingaben sind noch da.\n\n"
                 "Fehler 3000: Der Vorgang wurde abgebrochen"_s),
        qPrintable(boxes.at(0).text));
    // Runs only when a picture is asked for: the box was merely recorded, so a real one is built
    // from the record in order to be drawn.
    if (const QString shots = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        const std::unique_ptr<QMessageBox> shown = MessageBox::build(&dialog, boxes.at(0));
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        shown->grab().save(
            u"%1/abgebrochen-adresse-%2.png"_s.arg(shots, TestSupport::engineName(engine)));
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(box(dialog, u"txtOrt"_s)->text(), u"Köln"_s);
    // Frees the database before it is read and before the second "OK", which could not finish
    // otherwise. reset() on the empty pointer does nothing.
    frozen.reset();
    lock.reset();
    // Checked after the release on purpose: the cancelled statement must not take effect belatedly
    // once the server or the lock lets go.
    QCOMPARE(customers(setting), before);

    button(dialog, u"btnOK"_s)->click();
    QCOMPARE(MessageBox::takeShown().size(), 0);
    QVERIFY(!dialog.isVisible());
    dialog.endUse();
    QVERIFY(customers(setting).join(u'\n').contains(u"|Köln|"_s));
}

void tst_frmAdressenPflegen::storesOnFirstOkAfterLostConnection_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("edited address") << true;
    QTest::newRow("new address") << false;
}

// The editor's connection ends under it, as when the server restarts: the first OK after that
// stores, on a new connection.
void tst_frmAdressenPflegen::storesOnFirstOkAfterLostConnection()
{
    QFETCH(bool, edit);
    // The engine is fixed because SQLite has no server that could end a session.
    KUNDORA_FRESH_DATABASE(setting, Engine::PostgreSQL);
    const qint32 key = addCustomer(setting, lindemann());
    frmAdressenPflegen dialog(setting);
    QVERIFY(edit ? dialog.beginEdit(key) : dialog.beginNew());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    if (edit)
        box(dialog, u"txtOrt"_s)->setText(u"Köln"_s);
    else
        fill(dialog, { u"Neumann"_s, u"Eva"_s, {}, {}, u"Köln"_s, {}, {} });
    // Exactly one session is ended, the dialog's own. A higher number would mean that a helper had
    // left a connection open, and zero that the test had interrupted nothing.
    QCOMPARE(TestSupport::terminateProgramSessions(setting), 1);

    button(dialog, u"btnOK"_s)->click();
    const QList<MessageBox::Record> boxes = MessageBox::takeShown();
    QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes.at(0).text));
    QVERIFY(!dialog.isVisible());
    dialog.endUse();
    const QStringList rows = customers(setting);
    // An edit keeps the one row, a new address makes two. The single "|Köln|" shows that storing
    // again on the new connection did not write the address twice.
    QCOMPARE(rows.size(), edit ? 1 : 2);
    QCOMPARE(rows.join(u'\n').count(u"|Köln|"_s), 1);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(tst_frmAdressenPflegen)

#include "tst_frmAdressenPflegen.moc"
