#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every file dialog of the program goes through here, so that tests can name the file
// instead of blocking on the dialog.
class FileChooser
{
public:
    // An existing file; empty when the user cancelled.
    static QString openFile(
        QWidget *parent, const QString &caption, const QString &folder, const QString &filter);
    // A name for a new file. The dialog does not ask about an existing file: the caller
    // decides what happens to it. Empty when the user cancelled.
    static QString saveFile(
        QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

    // Tests: no dialog is shown; each call takes the next queued answer (empty: cancelled),
    // and an empty answer when none is queued.
    static void setTestMode(bool enabled);
    static void setNextAnswer(const QString &path);
    // How many dialogs were asked for since the test mode was set, with their captions.
    static QStringList takeAsked();
};
