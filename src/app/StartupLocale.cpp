/*
 * Passes the system's locale through unchanged, except C, which becomes German.
 */
#include "app/StartupLocale.h"

QLocale StartupLocale::choose(const QLocale &system)
{
    if (system.language() == QLocale::C)
        return QLocale(QLocale::German, QLocale::Germany);
    return system;
}
