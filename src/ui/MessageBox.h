#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <memory>

class QWidget;

// Every message box of the program goes through here, so that tests can answer boxes instead
// of blocking on them.
class MessageBox
{
public:
    struct Record
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString detailedText; // what the box shows under "Details"
        QString informativeText; // shown under the text
    };

    // OK only. Without a title the program's title "Kundora" is shown.
    static void information(QWidget *parent, const QString &text, const QString &title = QString(),
        QMessageBox::Icon icon = QMessageBox::NoIcon, const QString &informativeText = QString());
    // The details, if any, are shown only on request (the database's own text).
    static void error(QWidget *parent, const QString &text, const QString &title = QString(),
        const QString &details = QString());
    // Yes and No with the question icon; Yes is the default unless another is given.
    static QMessageBox::StandardButton question(QWidget *parent, const QString &text,
        const QString &title = QString(),
        QMessageBox::StandardButton defaultButton = QMessageBox::Yes);

    // Tests: boxes are recorded instead of shown; each is answered with the next queued answer,
    // or with its default button when none is queued.
    static void setTestMode(bool enabled);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static QList<Record> takeShown();

    // The box as show() would present it, for looking at it without exec().
    static std::unique_ptr<QMessageBox> build(QWidget *parent, const Record &record);

private:
    static QMessageBox::StandardButton show(
        QWidget *parent, const Record &record, QMessageBox::StandardButton defaultButton);
};
