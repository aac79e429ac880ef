#pragma once

// For GUI tests only: it needs the windows' library.

#include "TestSupport.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace TestSupport {

// After a test of windows: true when no message box came up that the test did not take, and no
// window is left open. Says what it found otherwise; the boxes are taken either way.
inline bool nothingLeftOver()
{
    const QList<MessageBox::Record> unexpected = MessageBox::takeShown();
    for (const MessageBox::Record &box : unexpected)
        qWarning("unexpected box: %s", qPrintable(box.text));
    if (!unexpected.isEmpty())
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows)
        qWarning("window left open: %s (%s)", qPrintable(window->objectName()),
            window->metaObject()->className());
    return windows.isEmpty();
}

// The box of a database step under way (DatabaseNotice), while it is on screen.
inline QWidget *databaseNotice()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("DatabaseNotice") && window->isVisible())
            return window;
    }
    return nullptr;
}

// From its construction on, looks for that box from a timer while a step runs, notes when it
// came and what it said before, and presses its "Abbrechen" once the box has been up for a
// moment. With KUNDORA_SCREENSHOT_DIR set, the box is saved there under the shot's name: taken
// once while it is up, written at the end, so that the test's own timing does not include it.
class NoticeWatch
{
public:
    explicit NoticeWatch(bool cancel = true, const QString &shot = QString())
        : m_shotPath(shot.isEmpty() || qEnvironmentVariableIsEmpty("KUNDORA_SCREENSHOT_DIR")
                ? QString()
                : qEnvironmentVariable("KUNDORA_SCREENSHOT_DIR") + QLatin1Char('/') + shot)
    {
        m_since.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, cancel] {
            QWidget *notice = databaseNotice();
            if (!notice)
                return;
            if (m_shownAfter < 0)
                m_shownAfter = m_since.elapsed();
            if (!m_shotPath.isEmpty() && m_shot.isNull() && !m_pressed
                && m_since.elapsed() > m_shownAfter + 100)
                m_shot = notice->grab();
            if (!m_pressed)
                m_text = notice->findChild<QLabel *>(QStringLiteral("lblWarten"))->text();
            auto *button = notice->findChild<QPushButton *>(QStringLiteral("cmdAbbrechen"));
            if (cancel && !m_pressed && m_since.elapsed() > m_shownAfter + 200) {
                m_pressed = true;
                button->click();
            }
        });
        m_timer.start();
    }
    ~NoticeWatch()
    {
        if (!m_shot.isNull())
            m_shot.save(m_shotPath);
    }
    NoticeWatch(const NoticeWatch &) = delete;
    NoticeWatch &operator=(const NoticeWatch &) = delete;
    // Milliseconds from the start until the box was seen; below zero when it never came.
    qint64 shownAfter() const { return m_shownAfter; }
    QString text() const { return m_text; }
    bool pressed() const { return m_pressed; }

private:
    QString m_shotPath;
    QPixmap m_shot;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_shownAfter = -1;
    QString m_text;
    bool m_pressed = false;
};

// For a step held up by the database: empty when the window's thread went on handling events
// (no gap of 100 ms) and the notice came after about a second; what went wrong otherwise.
inline QString heldUpFault(const EventGaps &gaps, const NoticeWatch &notice)
{
    if (gaps.longestMilliseconds() >= 100)
        return QStringLiteral("%1 ms without events").arg(gaps.longestMilliseconds());
    if (notice.shownAfter() < 900 || notice.shownAfter() >= 1500)
        return QStringLiteral("notice after %1 ms").arg(notice.shownAfter());
    return {};
}

// The text a label, line edit or button shows; nothing for any other control.
inline std::optional<QString> shownText(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *button = qobject_cast<const QPushButton *>(control))
        return button->text();
    return std::nullopt;
}

} // namespace TestSupport
