/*
 * Checks error boxes in two ways: what an exception turns into when it is reported, and how the
 * finished box looks on screen. The first test records the report in test mode and then builds a
 * real box from that record. The second builds boxes directly from long messages, shows them and,
 * on request, saves pictures. After each row the cleanup switches test mode off again and checks
 * that no window is left over.
 */
#include "TestSupport.h"

#include "data/KundoraError.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

class tst_MessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void errorReportCarriesDetails_data();
    void errorReportCarriesDetails();
    void boxesLookRight_data();
    void boxesLookRight();

private:
    // A member because installTranslator() doesn't take ownership: the translator has to live as
    // long as the tests show boxes.
    QTranslator m_german;
};

void tst_MessageBox::initTestCase()
{
    // The boxes as the program shows them, with Qt's own buttons in German.
    if (m_german.load(u"qtbase_de"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_german);
}

// QtTest calls this after each data row, also after a failed one. A box still alive here fails the
// row, so the tests hold theirs in local variables that are gone by then.
void tst_MessageBox::cleanup()
{
    MessageBox::setTestMode(false);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_MessageBox::errorReportCarriesDetails_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("text");
    // The expected text is "Fehler", the number and the message; the server's own words belong in
    // the details alone and must not show up in it.
    QTest::newRow("database")
        << int(KundoraError::DataAccess)
        << u"Die Verbindung ist abgebrochen; bitte erneut versuchen."_s
        << u"server closed the connection unexpectedly"_s
        << u"Fehler 3000: Die Verbindung ist abgebrochen; bitte erneut versuchen."_s;
    QTest::newRow("program's own")
        << int(KundoraError::Overflow) << u"Überlauf"_s << QString() << u"Fehler 6: Überlauf"_s;
}

void tst_MessageBox::errorReportCarriesDetails()
{
    QFETCH(int, number);
    QFETCH(QString, message);
    QFETCH(QString, details);
    QFETCH(QString, text);
    // Has to come before the report, so that it is recorded for takeShown() to fetch.
    MessageBox::setTestMode(true);
    ErrorReport::show(nullptr, std::make_exception_ptr(KundoraError(number, message, details)));
    const QList<MessageBox::Record> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, text);
    QCOMPARE(shown.at(0).detailedText, details);

    // The real box shows the details only on request, and only when there are any.
    const auto box = MessageBox::build(nullptr, shown.at(0));
    QCOMPARE(box->detailedText(), details);
    // Messages can carry text from elsewhere; with Qt's automatic format, anything resembling HTML
    // would be rendered as markup instead of shown as written.
    QCOMPARE(box->textFormat(), Qt::PlainText);
}

void tst_MessageBox::boxesLookRight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("details");
    // The sentences are written out here rather than produced by the program, so a change of
    // wording there doesn't reach these rows. They are long on purpose, to put the wrapping to the
    // test.
    QTest::newRow("lost server")
        << u"verbindung-abgebrochen"_s
        << u"Fehler 3000: Die Verbindung zum Datenbankserver „dbserver“ ist abgebrochen; bitte versuchen Sie es erneut, sobald der Server wieder erreichbar ist."_s
        << u"server closed the connection unexpectedly\nThis probably means the server terminated abnormally\nbefore or while processing the request.\nQPSQL: Unable to create query"_s;
    QTest::newRow("locked file")
        << u"datei-gesperrt"_s
        << u"Die Testdaten konnten nicht erstellt werden. Die Datenbank enthält weiter ihre bisherigen Daten.\n\nFehler 3000: Ein anderes Programm schreibt gerade in die Datenbank „/home/anna/.local/share/Kundora/Kundora/KundoraSQL.sqlite“ und war nach 10 Sekunden Warten nicht fertig; es wurde nichts geändert, bitte versuchen Sie es später erneut."_s
        << u"database is locked\nUnable to fetch row\nFehlercode der Datenbank: 5"_s;
    QTest::newRow("too many months")
        << u"monate"_s
        << u"Die Testdaten konnten nicht erstellt werden. Die Datenbank enthält weiter ihre bisherigen Daten.\n\nFehler 6: „Testdaten für Anzahl Monate“: Die Bestelldaten reichten so bis vor das Jahr 100 zurück; bitte höchstens 24308 Monate eingeben."_s
        << QString();
}

void tst_MessageBox::boxesLookRight()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, details);
    const auto box = MessageBox::build(nullptr,
        { QString(), text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, details,
            QString() });
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCOMPARE(box->windowTitle(), u"Kundora"_s);
    // Long sentences wrap instead of running off the screen.
    QVERIFY2(box->width() < 800, qPrintable(QString::number(box->width())));
    const QList<QAbstractButton *> buttons = box->findChildren<QAbstractButton *>();
    bool detailsButton = false;
    // QMessageBox adds its button for the details with the action role, while OK has the accept
    // role. Going by role keeps the check independent of the language, so it also holds when the
    // German translation couldn't be loaded.
    for (QAbstractButton *button : buttons)
        detailsButton = detailsButton || box->buttonRole(button) == QMessageBox::ActionRole;
    QCOMPARE(detailsButton, !details.isEmpty());
    // Taken before the details are opened, so the first picture shows the box as the user meets
    // it.
    const QImage image = box->grab().toImage();
    QVERIFY(!image.isNull());
    // Look at them: KUNDORA_SCREENSHOT_DIR=/tmp/shots ctest -R tst_MessageBox
    const QString folder = qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR");
    // Without the variable no files are written and the details are not unfolded; the checks above
    // run either way.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(image.save(QDir(folder).filePath(name + u".png"_s)));
        if (!details.isEmpty()) {
            // Clicking the details button unfolds the text and leaves the box open, so a second
            // picture can be taken. A second click would fold it up again.
            for (QAbstractButton *button : buttons) {
                if (box->buttonRole(button) == QMessageBox::ActionRole)
                    button->click();
            }
            QVERIFY(box->findChild<QTextEdit *>()->isVisible());
            QVERIFY(box->grab().save(QDir(folder).filePath(name + u"-details.png"_s)));
        }
    }
    box->close();
}

QTEST_MAIN(tst_MessageBox)
#include "tst_MessageBox.moc"
