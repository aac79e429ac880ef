#pragma once

#include <QChar>
#include <QList>
#include <QString>

class QMenu;

// Qt's menus act only on the first access letter of a caption, while every "&" of it is
// underlined. Installed on a menu, each further underlined letter triggers its entry in the
// open menu, as long as no entry of that menu has it as its first letter (there Qt's own
// handling stays, cycling through the entries that share it).
namespace MenuAccessLetters {

void install(QMenu *menu);

// Every access letter of a caption in order, in lower case; "&&" is a plain "&".
QList<QChar> letters(const QString &caption);

} // namespace MenuAccessLetters
