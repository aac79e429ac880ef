/*
 * Gets a file name from Qt's dialogs, or in test mode records the request and answers it from a
 * queue. Both choosers try answeredInTest() first and open a dialog only when it returns false.
 * The static state is separate from that of FileChooser, so each class has to be switched to test
 * mode by itself.
 */
#include "ui/FileDialog.h"

#include <QFileDialog>

#include <utility>

namespace {

struct TestState
{
    bool enabled = false;
    QList<QString> answers;
    QList<FileDialog::Record> shown;
};

TestState &testState()
{
    static TestState state;
    return state;
}

// The result says whether test mode took the request; the name comes back in answer, empty for a
// cancelled dialog.
bool answeredInTest(const QString &caption, const QString &proposed, QString &answer)
{
    TestState &state = testState();
    if (!state.enabled)
        return false;
    state.shown.append({ caption, proposed });
    answer = state.answers.isEmpty() ? QString() : state.answers.takeFirst();
    return true;
}

} // namespace

QString FileDialog::saveFileName(QWidget *parent, const QString &caption, const QString &proposed,
    const QString &filter, bool askBeforeReplacing)
{
    QString answer;
    if (answeredInTest(caption, proposed, answer))
        return answer;
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter, nullptr,
        askBeforeReplacing ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

QString FileDialog::openFileName(
    QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    QString answer;
    if (answeredInTest(caption, folder, answer))
        return answer;
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void FileDialog::setTestMode(bool enabled)
{
    // Switching the mode either way clears the queue and the records, so call takeShown() before
    // it.
    testState() = TestState();
    testState().enabled = enabled;
}

void FileDialog::setNextAnswer(const QString &fileName)
{
    testState().answers.append(fileName);
}

QList<FileDialog::Record> FileDialog::takeShown()
{
    return std::exchange(testState().shown, {});
}
