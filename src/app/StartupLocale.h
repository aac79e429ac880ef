#pragma once

#include <QLocale>

namespace StartupLocale {

// The locale for dates and numbers: the user's own. A system without one (C or POSIX, as on a
// bare system and in many containers) would show English formats in a German interface
// ("22 Dec 2026", "1,234.56"), so there German is taken.
QLocale choose(const QLocale &system);

} // namespace StartupLocale
