#include "ui/DialogPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QMargins frameOf(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
        outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

} // namespace

namespace DialogPlacement {

QRect centredFrame(QSize client, QMargins frame, QRect owner, QRect available)
{
    QRect outer(QPoint(0, 0), client.grownBy(frame));
    outer.moveCenter(owner.center());
    outer.moveLeft(
        std::max(std::min(outer.left(), available.right() + 1 - outer.width()), available.left()));
    outer.moveTop(
        std::max(std::min(outer.top(), available.bottom() + 1 - outer.height()), available.top()));
    return outer;
}

void centreOnOwner(QWidget *dialog)
{
    const QWidget *owner
        = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
    if (!owner || owner == dialog || !owner->isVisible())
        return;
    const QScreen *screen = owner->screen();
    if (!screen)
        return;
    // Before the window manager has framed the dialog its frame is unknown; the owner's
    // frame comes from the same manager.
    QMargins frame = frameOf(dialog);
    if (frame.isNull())
        frame = frameOf(owner);
    const QRect outer
        = centredFrame(dialog->size(), frame, owner->frameGeometry(), screen->availableGeometry());
    // A top-level widget's move() places its frame.
    dialog->move(outer.topLeft());
}

} // namespace DialogPlacement
