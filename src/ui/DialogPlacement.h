#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Dialogs open centred on the window they belong to and wholly inside the screen's available
// area (title bar included), also when that window stands near an edge of the screen.
namespace DialogPlacement {

// Call from the dialog's show event. The owner is the dialog's parent window, else the active
// window; without either the window system's choice stays.
void centreOnOwner(QWidget *dialog);

// The outer rectangle of a window with this client size and frame, centred on the owner's
// outer rectangle and moved into the available area (its top-left corner first, should it be
// larger than the area).
QRect centredFrame(QSize client, QMargins frame, QRect owner, QRect available);

} // namespace DialogPlacement
