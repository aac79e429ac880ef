/*
 * Shows message boxes and returns the button chosen. information(), error() and question() each
 * fill a Record and pass it to show(), which runs the box made by build(), or in test mode stores
 * the Record and takes the answer from a queue. Mode, queue and records share one static state
 * without a lock.
 */
#include "ui/MessageBox.h"

#include <QApplication>

namespace {

struct TestState
{
    bool enabled = false;
    QList<QMessageBox::StandardButton> answers;
    QList<MessageBox::Record> shown;
};

TestState &testState()
{
    static TestState state;
    return state;
}

} // namespace

void MessageBox::information(QWidget *parent, const QString &text, const QString &title,
    QMessageBox::Icon icon, const QString &informativeText)
{
    // The Record is filled by position, here and in error() and question(), so moving or inserting
    // a member changes what these values mean.
    show(parent,
        { title, text, icon, QMessageBox::Ok, QMessageBox::Ok, QString(), informativeText },
        QMessageBox::Ok);
}

void MessageBox::error(
    QWidget *parent, const QString &text, const QString &title, const QString &details)
{
    show(parent,
        { title, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, details,
            QString() },
        QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &text,
    const QString &title, QMessageBox::StandardButton defaultButton)
{
    return show(parent,
        { title, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, defaultButton,
            QString(), QString() },
        defaultButton);
}

void MessageBox::setTestMode(bool enabled)
{
    // Leftover answers and records go as well, so one test's queue does not reach the next; queue
    // answers after this call.
    testState() = TestState();
    testState().enabled = enabled;
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    testState().answers.append(answer);
}

QList<MessageBox::Record> MessageBox::takeShown()
{
    // Hands over the records and leaves an empty list, so a second call returns just the boxes
    // shown since.
    return std::exchange(testState().shown, {});
}

// The default button is not set here; show() sets it on the finished box. The caller owns the box,
// even when it has a parent.
std::unique_ptr<QMessageBox> MessageBox::build(QWidget *parent, const Record &record)
{
    const QString caption = record.title.isEmpty() ? QStringLiteral("Kundora") : record.title;
    auto box
        = std::make_unique<QMessageBox>(record.icon, caption, record.text, record.buttons, parent);
    box->setObjectName(QStringLiteral("MessageBox"));
    // Plain text: a database's text may hold angle brackets.
    box->setTextFormat(Qt::PlainText);
    if (!record.detailedText.isEmpty())
        box->setDetailedText(record.detailedText);
    if (!record.informativeText.isEmpty())
        box->setInformativeText(record.informativeText);
    return box;
}

QMessageBox::StandardButton MessageBox::show(
    QWidget *parent, const Record &record, QMessageBox::StandardButton defaultButton)
{
    TestState &state = testState();
    if (state.enabled) {
        // The copy holds what the user would have seen, with the fallback title and the default
        // button in use. With No as the default and nothing queued, question() records No and
        // returns No.
        Record shown = record;
        if (shown.title.isEmpty())
            shown.title = QStringLiteral("Kundora");
        shown.defaultButton = defaultButton;
        state.shown.append(shown);
        return state.answers.isEmpty() ? defaultButton : state.answers.takeFirst();
    }
    const std::unique_ptr<QMessageBox> box = build(parent, record);
    box->setDefaultButton(defaultButton);
    // exec() blocks in its own event loop until the box is answered, then returns the standard
    // button as an int.
    return QMessageBox::StandardButton(box->exec());
}
