/*
 * Describes a dialog frame twice, as Qt window flags and as the five words of a window property,
 * and writes the latter to the native X11 window. applyHints() takes its words from motifHints()
 * and returns without effect on a platform other than xcb.
 */
#include "ui/FixedDialogFrame.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// From the Motif window manager's interface, which X11 window managers still read.
constexpr quint32 HintsFunctions = 1u << 0;
constexpr quint32 HintsDecorations = 1u << 1;
constexpr quint32 FunctionMove = 1u << 2;
constexpr quint32 DecorationBorder = 1u << 1;
constexpr quint32 DecorationTitle = 1u << 3;

} // namespace

namespace FixedDialogFrame {

Qt::WindowFlags flags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::MSWindowsFixedSizeDialogHint;
}

// The first word marks which of the next ones count: 1 | 2 = 3, functions and decorations.
// Functions is then 4 (move) and decorations 2 | 8 = 10 (border and title).
std::array<quint32, 5> motifHints()
{
    return { HintsFunctions | HintsDecorations, FunctionMove, DecorationBorder | DecorationTitle, 0,
        0 };
}

void applyHints(QWidget *window)
{
    // Other platforms (offscreen among them) may answer for X11 without an X connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window->internalWinId())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    static const char Name[] = "_MOTIF_WM_HINTS";
    // Waits for the X server's answer. The reply is allocated with malloc and belongs to the
    // caller, hence std::free() below.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(Name), Name), nullptr);
    if (!reply)
        return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    const std::array<quint32, 5> hints = motifHints();
    // The property's type is the same atom as its name. 32 is the bits per item, so the length
    // counts words, not bytes.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->internalWinId()),
        atom, atom, 32, quint32(hints.size()), hints.data());
    // The request is only buffered until the flush.
    xcb_flush(connection);
}

} // namespace FixedDialogFrame
