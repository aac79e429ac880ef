/*
 * Returns a path from Qt's open or save dialog, or from a queue in test mode. Both choosers ask
 * testAnswer() first and reach QFileDialog only when it gives no value. Mode, queue and captions
 * sit in one static state without a lock.
 */
#include "ui/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

#include <optional>
#include <utility>

namespace {

struct TestState
{
    bool enabled = false;
    QStringList answers;
    QStringList asked;
};

TestState &testState()
{
    static TestState state;
    return state;
}

// No value means that test mode is off; an empty string is a real answer, a cancelled dialog. With
// one path queued, the first call returns it and the second returns an empty string.
std::optional<QString> testAnswer(const QString &caption)
{
    TestState &state = testState();
    if (!state.enabled)
        return std::nullopt;
    state.asked.append(caption);
    return state.answers.isEmpty() ? QString() : state.answers.takeFirst();
}

} // namespace

QString FileChooser::openFile(
    QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (const auto answer = testAnswer(caption))
        return *answer;
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString FileChooser::saveFile(
    QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (const auto answer = testAnswer(caption))
        return *answer;
    return QFileDialog::getSaveFileName(
        parent, caption, folder, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

void FileChooser::setTestMode(bool enabled)
{
    // Queued answers are dropped here too, so queue them after this call.
    testState() = TestState();
    testState().enabled = enabled;
}

void FileChooser::setNextAnswer(const QString &path)
{
    testState().answers.append(path);
}

QStringList FileChooser::takeAsked()
{
    return std::exchange(testState().asked, {});
}
