#pragma once

#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"

#include <QString>

class InteropUserControl;
class QWidget;

// The export and import entries of "Datei": a file name, for an import its preview, a progress
// dialog that can cancel, and a message with what was written.
namespace CsvCommands {
// The customers the list shows, with its filter and order.
void exportCustomers(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list);
// The customers of a list with this filter and order.
void exportCustomers(QWidget *parent, const ConnectionSetting &setting, const QString &filter,
    CustomerSort sort, Qt::SortOrder order);
void exportArticles(QWidget *parent, const ConnectionSetting &setting);
// The list is read again when customers were stored.
void importCustomers(QWidget *parent, const ConnectionSetting &setting, InteropUserControl *list);
void importArticles(QWidget *parent, const ConnectionSetting &setting);
} // namespace CsvCommands
