#pragma once

#include "data/ConnectionSetting.h"

#include <QList>

class QSettings;

// The databases the user chose last, files and servers, newest first, kept in the settings
// for the next start. Passwords are never kept.
namespace RecentDatabases {

constexpr int MaxEntries = 5;

QList<ConnectionSetting> read(const QSettings &settings);
// Puts the database first; an earlier entry of the same database goes, the oldest beyond
// MaxEntries too.
void add(QSettings &settings, const ConnectionSetting &setting);

} // namespace RecentDatabases
