/*
 * Keeps one dialog up to date with the length of a database wait: a report of zero or more
 * creates, fills and paints it, a negative one closes it. Nothing is shown until install() has
 * registered the observer.
 */
#include "ui/WaitNotice.h"

#include "data/DatabaseWait.h"
#include "ui/DatabaseNotice.h"
#include "ui/NoticeBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLocale>
#include <QPointer>

namespace {

QPointer<QDialog> &box()
{
    static QPointer<QDialog> current;
    return current;
}

void observe(int waitedMilliseconds)
{
    if (waitedMilliseconds < 0) {
        if (box())
            box()->close();
        return;
    }
    // QPointer turns null once the dialog is destroyed, and the next report then makes a new one.
    if (!box())
        box() = NoticeBox::make(QStringLiteral("WaitNotice"));
    NoticeBox::setText(*box(), WaitNotice::text(waitedMilliseconds));
    box()->show();
    // The statement still waits, so no input is taken; painting the box is all that happens.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void WaitNotice::install()
{
    DatabaseWait::setObserver(&observe);
    DatabaseNotice::install();
}

QString WaitNotice::text(int waitedMilliseconds)
{
    // Dividing by 1000.0 keeps the fraction.
    return QStringLiteral("Ein anderes Programm schreibt gerade in die Datenbank; Kundora wartet, "
                          "bis es fertig ist (seit %1 Sekunden).")
        .arg(QLocale().toString(waitedMilliseconds / 1000.0, 'f', 1));
}
