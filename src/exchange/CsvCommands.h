#pragma once

#include "data/ConnectionSetting.h"

class InteropUserControl;
class QWidget;

// The export entries of "Datei": a file name, a progress dialog that can cancel, and a
// message with what was written.
namespace CsvCommands {
// The customers the list shows, with its filter and order.
void exportCustomers(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list);
void exportArticles(QWidget *parent, const ConnectionSetting &setting);
} // namespace CsvCommands
