#pragma once

// For GUI tests only: it needs the windows' library.

#include "ui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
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
