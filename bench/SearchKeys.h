#pragma once

// A key typed into a search field, timed until the list it narrows is painted anew.

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

namespace Bench {

inline qint64 typeKey(QLineEdit *search, QAbstractItemView *list, Qt::Key key, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(search, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(search, &up);
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    search->repaint();
    return timer.nsecsElapsed();
}

} // namespace Bench
