/*
 * Tells the user when a database step takes long, and holds back input to the other windows while
 * it runs. install() has DatabaseTask report starts and ends to one shared Notice. Between the
 * first start and the last end, an event filter on the application swallows input outside the
 * notice box, and a timer opens and refreshes that box once the wait is long enough. The box's
 * button and the closing of a window both cancel the step; a close held back is repeated after the
 * end.
 */
#include "ui/DatabaseNotice.h"

#include "data/DatabaseTask.h"
#include "data/SortKeyProgress.h"
#include "ui/NoticeBox.h"
#include "ui/WaitNotice.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

class Notice : public QObject
{
public:
    static Notice &instance()
    {
        static Notice notice;
        return notice;
    }

    // Starts and ends must come in pairs. For two nested steps m_depth goes 1, 2, 1, 0, and only
    // the first start and the last end do anything.
    void observe(bool started)
    {
        if (started) {
            if (m_depth++ == 0) {
                m_elapsed.start();
                m_cancelling = false;
                QCoreApplication::instance()->installEventFilter(this);
                m_timer.start();
            }
            return;
        }
        if (--m_depth > 0)
            return;
        m_timer.stop();
        // Removed before the held-back closes are sent again, since the filter would otherwise
        // catch them once more.
        QCoreApplication::instance()->removeEventFilter(this);
        if (m_box) {
            m_box->close();
            if (m_wasActive)
                m_wasActive->activateWindow();
        }
        // The list is emptied before use, so the next step begins with none. The closes are queued
        // to run from the event loop, after the code that waited for the step has returned; a
        // window deleted meanwhile is skipped.
        const QList<QPointer<QWidget>> closing = std::exchange(m_closing, {});
        for (const QPointer<QWidget> &window : closing) {
            if (window)
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            auto *window = qobject_cast<QWidget *>(watched);
            if (!window || !window->isWindow() || window == m_box)
                return false;
            if (!m_closing.contains(window))
                m_closing.append(window);
            cancel();
            // The program is to end: a step that does not give up at once is left behind.
            if (window->property(DatabaseNotice::EndsProgram).toBool()) {
                // exit(), not quit(): quit() asks the windows again, and this one's close is
                // the very event held back here.
                QTimer::singleShot(DatabaseTask::EndingMilliseconds, this, [] {
                    // The step may have ended within the delay; the held-back close then does its
                    // work and no forced exit is needed.
                    if (DatabaseTask::isRunning())
                        QCoreApplication::exit(0);
                });
            }
            // Returning true keeps the event from the window, and ignore() tells the sender that
            // the window stays open.
            event->ignore();
            return true;
        }
        if (!isInput(event->type()) || belongsToBox(watched))
            return false;
        return true;
    }

private:
    Notice()
    {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    }

    // Painting, timers and other events are not listed and pass through, so the windows still
    // redraw during a wait.
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }

    bool belongsToBox(QObject *watched) const
    {
        if (!m_box)
            return false;
        if (auto *widget = qobject_cast<QWidget *>(watched))
            return widget == m_box || m_box->isAncestorOf(widget);
        // Input passes the filter for the native window as well as for the widget, so the box's
        // window handle has to be let through too.
        if (auto *window = qobject_cast<QWindow *>(watched))
            return window == m_box->windowHandle();
        return false;
    }

    void cancel()
    {
        m_cancelling = true;
        DatabaseTask::cancel();
        update();
    }

    void update()
    {
        const int waited = int(m_elapsed.elapsed());
        // cancel() comes here as well, so a step cancelled early still shows no box before the
        // threshold.
        if (waited < DatabaseNotice::ShownAfterMilliseconds)
            return;
        // A filling of sort keys shows its own progress and makes headway; only a lock that
        // it waits for is news.
        if (SortKeyProgress::running() && DatabaseTask::lockWait() < 0) {
            if (m_box)
                m_box->hide();
            return;
        }
        if (!m_box) {
            // Remembered before the box can take the focus, so that observe() can give it back at
            // the end.
            m_wasActive = QApplication::activeWindow();
            m_box = NoticeBox::make(QStringLiteral("DatabaseNotice"), [this] { cancel(); });
        }
        NoticeBox::setText(
            *m_box, DatabaseNotice::text(waited, DatabaseTask::lockWait(), m_cancelling));
        m_box->findChild<QPushButton *>(QStringLiteral("cmdAbbrechen"))->setEnabled(!m_cancelling);
        if (!m_box->isVisible())
            m_box->show();
    }

    int m_depth = 0;
    bool m_cancelling = false;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    QPointer<QDialog> m_box;
    QPointer<QWidget> m_wasActive;
    QList<QPointer<QWidget>> m_closing;
};

} // namespace

void DatabaseNotice::install()
{
    DatabaseTask::setObserver([](bool started) { Notice::instance().observe(started); });
}

QString DatabaseNotice::text(int waitedMilliseconds, int lockWaitMilliseconds, bool cancelling)
{
    // Cancelling outranks both kinds of waiting. Otherwise a lock wait of 0 or more chooses the
    // lock text and a negative one means no lock; 3400 milliseconds are shown as 3.4 seconds in
    // the locale's notation.
    if (cancelling)
        return QStringLiteral("Der Vorgang wird abgebrochen …");
    const QString waiting = lockWaitMilliseconds >= 0
        ? WaitNotice::text(lockWaitMilliseconds)
        : QStringLiteral("Kundora wartet auf die Antwort der Datenbank (seit %1 Sekunden).")
              .arg(QLocale().toString(waitedMilliseconds / 1000.0, 'f', 1));
    return waiting
        + QStringLiteral(" Mit „Abbrechen“ geben Sie den Vorgang auf; es wird dann nichts "
                         "geändert.");
}
