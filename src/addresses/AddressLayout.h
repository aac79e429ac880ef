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

// The outer size the rule allows for the one asked for.
QSizeF fitOuterSize(QSizeF outer);

struct Columns
{
    double ortWidth; // txtOrt
    double boxWidth; // txtName, txtVorname, txtStrasse, txtGeburtsdatum, txtTelefon
    double okLeft;
    double abbrechenLeft;
};

Columns forClientWidth(double clientWidth);

} // namespace AddressLayout
