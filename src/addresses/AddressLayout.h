#pragma once

#include <QSizeF>

// The size rule of the address editor, in twips. The window's outer size (with frame and
// title bar) stays between two widths at one height; the wide text boxes and the two buttons
// follow the width of the client area.
namespace AddressLayout {

inline constexpr double MinimumWidth = 7470;
inline constexpr double MaximumWidth = 11000;
inline constexpr double Height = 4215;
inline constexpr double ClientWidth = 7230; // at first
inline constexpr double ClientHeight = 3675;
inline constexpr double RightMargin = 200;

// The frame the outer band was given for: the outer size of the first use less its client
// size. The band is held on the client area with this frame, so that the window opens at the
// same client size at every use, whatever frame the window manager adds and whenever it
// makes it known.
inline constexpr double FrameWidth = MinimumWidth - ClientWidth;
inline constexpr double FrameHeight = Height - ClientHeight;

// The outer size the rule allows for the one asked for.
QSizeF fitOuterSize(QSizeF outer);
// The same rule for the client area.
QSizeF fitClientSize(QSizeF client);

struct Columns
{
    double ortWidth; // txtOrt
    double boxWidth; // txtName, txtVorname, txtStrasse, txtGeburtsdatum, txtTelefon
    double okLeft;
    double abbrechenLeft;
};

Columns forClientWidth(double clientWidth);

} // namespace AddressLayout
