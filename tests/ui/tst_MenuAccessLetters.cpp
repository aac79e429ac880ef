/*
 * Checks the access letters of menu entries whose captions mark more than one letter with an
 * ampersand. One test reads the letters straight from captions; the other types keys into an open
 * menu and compares what was triggered, what is marked and whether the menu is still open.
 */
#include "ui/MenuAccessLetters.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_MenuAccessLetters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void letters_data();
    void letters();
    void keysInTheOpenMenu_data();
    void keysInTheOpenMenu();
};

void tst_MenuAccessLetters::letters_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("letters");
    QTest::newRow("none") << u"Kunden nach Namen sortieren"_s << QString();
    QTest::newRow("one") << u"Programm be&enden"_s << u"e"_s;
    QTest::newRow("two, lower case") << u"&Adresse &löschen"_s << u"al"_s;
    // A doubled ampersand is Qt's way to write a plain one, so only the M counts, and it is
    // expected in lower case.
    QTest::newRow("a plain ampersand") << u"Daten && &Mehr"_s << u"m"_s;
    QTest::newRow("ampersand at the end") << u"Ende&"_s << QString();
}

void tst_MenuAccessLetters::letters()
{
    QFETCH(QString, caption);
    QFETCH(QString, letters);
    QString found;
    for (const QChar letter : MenuAccessLetters::letters(caption))
        found += letter;
    QCOMPARE(found, letters);
}

void tst_MenuAccessLetters::keysInTheOpenMenu_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("triggered"); // the entry triggered, empty for none
    QTest::addColumn<QString>("active"); // the entry marked in the menu afterwards
    QTest::newRow("second letter of the first Adresse") << u"b"_s << u"bearbeiten"_s << QString();
    QTest::newRow("second letter of the second Adresse") << u"l"_s << u"loeschen"_s << QString();
    QTest::newRow("capital") << u"L"_s << u"loeschen"_s << QString();
    QTest::newRow("Qt's own first letter") << u"n"_s << u"neu"_s << QString();
    // Two enabled entries share this letter, so a key press only moves the mark: the first a to
    // bearbeiten, the second to loeschen. Nothing is triggered and the menu stays open.
    QTest::newRow("shared first letter cycles") << u"a"_s << QString() << u"bearbeiten"_s;
    QTest::newRow("and on") << u"aa"_s << QString() << u"loeschen"_s;
    QTest::newRow("a disabled entry's letter") << u"x"_s << QString() << QString();
    QTest::newRow("no entry's letter") << u"q"_s << QString() << QString();
}

void tst_MenuAccessLetters::keysInTheOpenMenu()
{
    QFETCH(QString, keys);
    QFETCH(QString, triggered);
    QFETCH(QString, active);

    QMenu menu(u"&Bearbeiten"_s);
    const auto add = [&menu](const QString &name, const QString &caption) {
        QAction *action = menu.addAction(caption);
        action->setObjectName(name);
        return action;
    };
    add(u"neu"_s, u"&Neue Adresse"_s);
    add(u"bearbeiten"_s, u"&Adresse &bearbeiten"_s);
    add(u"loeschen"_s, u"&Adresse &löschen"_s);
    // No other entry has an x, so the row for that key shows that a disabled entry is neither
    // triggered nor marked.
    add(u"gesperrt"_s, u"&Gesperrt e&xtra"_s)->setEnabled(false);
    MenuAccessLetters::install(&menu);
    QString fired;
    // Stays empty unless an entry is triggered, which is how the rows without an expected entry
    // are told apart.
    QObject::connect(&menu, &QMenu::triggered, &menu,
        [&fired](QAction *action) { fired = action->objectName(); });

    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    for (const QChar key : keys)
        QTest::keyClicks(&menu, QString(key));

    QCOMPARE(fired, triggered);
    // Triggering an entry closes the menu, so a row expects either a triggered entry or a menu
    // still on screen.
    QCOMPARE(menu.isVisible(), triggered.isEmpty());
    QCOMPARE(menu.activeAction() ? menu.activeAction()->objectName() : QString(), active);
    menu.hide();
}

QTEST_MAIN(tst_MenuAccessLetters)
#include "tst_MenuAccessLetters.moc"
