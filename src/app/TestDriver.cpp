/*
 * Lets a test drive the running program by text lines on stdin. A socket notifier wakes
 * readInput(), which gathers bytes and passes each complete line to handle(); that decodes the
 * words, looks up a widget or action by object name and writes one reply. Commands that may open a
 * modal dialog reply first and queue the action with a zero timer, so a nested event loop starts
 * outside the read handler. Beside this a timer measures how long the window's thread was kept
 * from its event loop. All of it runs on that one thread, so the fields need no lock.
 */
#include "app/TestDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

// Flushed at once, because stdout is fully buffered on a pipe and the test would wait for a reply
// still held in the buffer.
void answer(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Leaves no blank or line break in the reply, so the words stay apart: "Müller, A" becomes
// "M%C3%BCller%2C%20A".
QByteArray encoded(const QString &text)
{
    return text.toUtf8().toPercentEncoding();
}

// The visible widget of that name, the active modal window's first: dialogs reuse names.
template <typename Widget> Widget *visible(const QString &name)
{
    if (QWidget *modal = QApplication::activeModalWidget()) {
        // findChildren() searches only below the modal window, so the window itself is compared
        // first.
        if (modal->objectName() == name)
            if (auto *widget = qobject_cast<Widget *>(modal))
                return widget;
        for (Widget *widget : modal->findChildren<Widget *>(name)) {
            if (widget->isVisible())
                return widget;
        }
    }
    // A name not found in the dialog is still looked for in all windows; a widget of the right
    // name but another type is passed over.
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget *candidate : all) {
        if (candidate->objectName() != name || !candidate->isVisible())
            continue;
        if (auto *widget = qobject_cast<Widget *>(candidate))
            return widget;
    }
    return nullptr;
}

// Visibility is not asked, since an entry can be triggered while its menu is closed. Null when no
// top-level window holds the name.
QAction *action(const QString &name)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *found = window->findChild<QAction *>(name))
            return found;
    }
    return nullptr;
}

QMessageBox *shownBox()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

// Call it once the application object exists, since that object becomes the driver's parent.
void TestDriver::startIfRequested()
{
    if (qEnvironmentVariable("KUNDORA_TEST_DRIVER") != u"1")
        return;
    // Lives as long as the application; Qt deletes it with it.
    auto *driver = new TestDriver;
    driver->setParent(QCoreApplication::instance());
}

TestDriver::TestDriver()
{
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &TestDriver::readInput);
    // Qt's default coarse timer may shift its ticks, which would blur the measured gaps.
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    m_heartbeat.setInterval(10);
    connect(&m_heartbeat, &QTimer::timeout, this, &TestDriver::tick);
    m_heartbeat.start();
    // tick() calls restart(), which needs a timer that is already running.
    m_sinceTick.start();
}

void TestDriver::tick()
{
    // restart() returns the time since the last tick and begins the next span in one step. A
    // handler that holds the thread for 250 ms gives one gap of at least 250, counted once as
    // long; a gap of exactly 100 is not counted.
    const qint64 gap = m_sinceTick.restart();
    m_longestGap = std::max(m_longestGap, gap);
    if (gap > 100)
        ++m_longGaps;
}

void TestDriver::readInput()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input keeps the descriptor readable, so a notifier left enabled would fire without
    // end.
    if (got <= 0) {
        // The test has gone: nobody is left to drive the program.
        m_input->setEnabled(false);
        return;
    }
    m_pending.append(buffer, got);
    qsizetype end = 0;
    // A read may bring part of a line or several lines: after "box\nge" the command "box" is
    // handled and "ge" waits for its rest.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        // Removed before handle() runs, so that a nested event loop that reads again does not meet
        // the same line twice.
        m_pending.remove(0, end + 1);
        handle(line);
    }
}

void TestDriver::handle(const QByteArray &line)
{
    // Split first and decoded afterwards, so a blank sent as %20 stays inside its argument. A
    // missing argument reads as empty text, or as 0 where a number is wanted.
    const QList<QByteArray> words = line.trimmed().split(' ');
    const QByteArray command = words.value(0);
    QStringList arguments;
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(words.at(i))));
    const QString name = arguments.value(0);

    if (command == "windows") {
        QByteArray names;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->isVisible())
                names += ' ' + encoded(window->objectName());
        }
        answer("ok" + names);
    } else if (command == "trigger") {
        QAction *entry = action(name);
        if (!entry)
            return answer("error no action " + encoded(name));
        answer("ok");
        // The timer is bound to the entry, so the call is dropped if the entry is deleted before
        // it is due.
        QTimer::singleShot(0, entry, &QAction::trigger);
    } else if (command == "click") {
        auto *button = visible<QAbstractButton>(name);
        if (!button)
            return answer("error no button " + encoded(name));
        answer("ok");
        QTimer::singleShot(0, button, &QAbstractButton::click);
    } else if (command == "text") {
        if (auto *combo = visible<QComboBox>(name); combo && combo->isEditable()) {
            combo->setFocus();
            combo->setEditText(arguments.value(1));
            return answer("ok " + encoded(combo->currentText()));
        }
        auto *edit = visible<QLineEdit>(name);
        if (!edit)
            return answer("error no line edit " + encoded(name));
        edit->setFocus();
        edit->setText(arguments.value(1));
        // The reply tells what the box holds now, which is shorter than the text sent if a maximum
        // length cut it.
        answer("ok " + encoded(edit->text()));
    } else if (command == "type") {
        // Key by key, as a user types, over what the box held: a date box checks each key.
        auto *target = visible<QWidget>(name);
        if (!target)
            return answer("error no widget " + encoded(name));
        target->setFocus();
        // A date box from its first section, as after a click there; a line edit over all.
        if (auto *date = qobject_cast<QDateTimeEdit *>(target)) {
            date->setCurrentSectionIndex(0);
            date->setSelectedSection(date->sectionAt(0));
        } else {
            QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
            QApplication::sendEvent(target, &selectAll);
        }
        const QString text = arguments.value(1);
        // A long text arrives at once, as pasted or from an input method.
        if (text.size() > 100) {
            QKeyEvent paste(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QApplication::sendEvent(target, &paste);
            return answer("ok");
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A character outside the basic plane takes two QChars and must arrive in one key
            // event; length is then 2, and the loop's end skips the second half.
            const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, length));
            QApplication::sendEvent(target, &key);
            i += length - 1;
        }
        answer("ok");
    } else if (command == "enter") {
        auto *target = visible<QWidget>(name);
        if (!target)
            return answer("error no widget " + encoded(name));
        answer("ok");
        QTimer::singleShot(0, target, [target] {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
        });
    } else if (command == "choose") {
        auto *combo = visible<QComboBox>(name);
        // An index past the last entry is refused: 3 in a box with three entries.
        if (!combo || arguments.value(1).toInt() >= combo->count())
            return answer("error no choice " + encoded(name));
        combo->setCurrentIndex(arguments.value(1).toInt());
        answer("ok " + encoded(combo->currentText()));
    } else if (command == "get") {
        if (auto *edit = visible<QLineEdit>(name))
            return answer("ok " + encoded(edit->text()));
        if (auto *combo = visible<QComboBox>(name))
            return answer("ok " + encoded(combo->currentText()));
        // The date the box holds, not a half-typed text.
        if (auto *date = visible<QDateTimeEdit>(name))
            return answer("ok " + encoded(date->dateTime().toString(date->displayFormat())));
        if (auto *label = visible<QLabel>(name))
            return answer("ok " + encoded(label->text()));
        if (auto *button = visible<QAbstractButton>(name))
            return answer("ok " + encoded(button->text()));
        answer("error no text " + encoded(name));
    } else if (command == "pick" || command == "row") {
        auto *view = visible<QAbstractItemView>(name);
        if (!view || !view->model())
            return answer("error no view " + encoded(name));
        const QAbstractItemModel *model = view->model();
        int row = -1;
        if (command == "row") {
            row = arguments.value(1).toInt();
        } else {
            const int column = arguments.value(1).toInt();
            // Ends at the first match, as row is then no longer negative; without a match it stays
            // -1 and is refused below.
            for (int i = 0; i < model->rowCount() && row < 0; ++i) {
                if (model->index(i, column).data().toString() == arguments.value(2))
                    row = i;
            }
        }
        if (row < 0 || row >= model->rowCount())
            return answer("error no row");
        const QModelIndex index = model->index(row, 0);
        view->setCurrentIndex(index);
        // Selects the whole row and nothing else, whatever the view itself made of the new current
        // index.
        view->selectionModel()->select(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        answer("ok " + QByteArray::number(row));
    } else if (command == "box") {
        const QMessageBox *box = shownBox();
        // Without a box the reply is a bare "ok"; with one a blank follows, even if its text is
        // empty.
        answer(box ? "ok " + encoded(box->text()) : QByteArray("ok"));
    } else if (command == "details") {
        const QMessageBox *box = shownBox();
        answer(box ? "ok " + encoded(box->detailedText()) : QByteArray("ok"));
    } else if (command == "answer") {
        QMessageBox *box = shownBox();
        // Any word other than Yes, No or Cancel means Ok. A box without the wanted button gives
        // null below and so an error.
        const QMessageBox::StandardButton which = name == u"Yes" ? QMessageBox::Yes
            : name == u"No"                                      ? QMessageBox::No
            : name == u"Cancel"                                  ? QMessageBox::Cancel
                                                                 : QMessageBox::Ok;
        QAbstractButton *button = box ? box->button(which) : nullptr;
        if (!button)
            return answer("error no box button " + encoded(name));
        answer("ok");
        QTimer::singleShot(0, button, &QAbstractButton::click);
    } else if (command == "gaps") {
        // The pause up to now counts too: the window may be stuck right now.
        tick();
        answer("ok " + QByteArray::number(m_longestGap) + ' ' + QByteArray::number(m_longGaps));
        m_longestGap = 0;
        m_longGaps = 0;
    } else if (command == "quit") {
        answer("ok");
        // Goes through the windows' close events, so a window can still refuse.
        QTimer::singleShot(0, qApp, &QApplication::closeAllWindows);
    } else {
        answer("error unknown command " + command);
    }
}
