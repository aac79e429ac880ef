/*
 * Passes each event on to Qt inside a catch-all; an event whose handler threw is reported as not
 * handled.
 */
#include "app/KundoraApplication.h"

#include "ui/ErrorReport.h"

KundoraApplication::KundoraApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool KundoraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ErrorReport::show(activeWindow(), std::current_exception());
    }
    return false;
}
