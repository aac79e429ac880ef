#pragma once

#include <QtGlobal>
#include <qnamespace.h>

#include <array>

class QWidget;

// A dialog with a title bar and a fixed border, but no system menu and no minimise, maximise or
// close button. Qt's window flags say so, yet on X11 Qt leaves the window manager's allowed
// functions unset when no button is wanted, which tells the manager to allow, and show, all of
// them; the hints are written once more with moving as the only function.
namespace FixedDialogFrame {

Qt::WindowFlags flags();

// The _MOTIF_WM_HINTS words: flags, functions, decorations, input mode, status.
std::array<quint32, 5> motifHints();

// Call from the show event, after the native window exists and before it is mapped.
void applyHints(QWidget *window);

} // namespace FixedDialogFrame
