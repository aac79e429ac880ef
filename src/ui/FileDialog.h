#pragma once

#include <QList>
#include <QString>

class QWidget;

// The program's file choosers, so that tests can answer them instead of blocking on them.
class FileDialog
{
public:
    struct Record
    {
        QString caption;
        QString proposed; // the file or folder the dialog opened at
    };

    // Empty when the user cancels. Without askBeforeReplacing the dialog does not ask about an
    // existing file: the caller decides what happens to it.
    static QString saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
        const QString &filter, bool askBeforeReplacing = true);
    static QString openFileName(
        QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

    // Tests: dialogs are recorded instead of shown, each answered with the next queued file
    // name, or cancelled when none is queued.
    static void setTestMode(bool enabled);
    static void setNextAnswer(const QString &fileName);
    static QList<Record> takeShown();
};
