#pragma once

#include "data/ConnectionSetting.h"

#include <QDateTime>

class InteropUserControl;
class QWidget;

// The two commands of "Datei" that keep the data safe: a backup of the open database (SQLite
// through its backup API, PostgreSQL through pg_dump) and putting a SQLite backup back.
namespace BackupCommands {

void createBackup(QWidget *parent, const ConnectionSetting &setting,
    const QDateTime &now = QDateTime::currentDateTime());
// Reloads the list afterwards, also when the restore failed.
void restoreBackup(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list,
    const QDateTime &now = QDateTime::currentDateTime());

} // namespace BackupCommands
