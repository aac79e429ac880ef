/*
 * Clamps the width of the address editor, pins its height, and works out from the client width
 * where the stretching and moving parts belong.
 */
#include "addresses/AddressLayout.h"

namespace AddressLayout {

namespace {

constexpr double OrtLeft = 3360;
constexpr double BoxLeft = 2160;
constexpr double ButtonWidth = 1095;

} // namespace

QSizeF fitOuterSize(QSizeF outer)
{
    double width = outer.width();
    if (width < MinimumWidth)
        width = MinimumWidth;
    if (width > MaximumWidth)
        width = MaximumWidth;
    return QSizeF(width, Height);
}

QSizeF fitClientSize(QSizeF client)
{
    const QSizeF frame(FrameWidth, FrameHeight);
    return fitOuterSize(client + frame) - frame;
}

Columns forClientWidth(double clientWidth)
{
    Columns columns {};
    // A client width of 7230 gives 3670 for txtOrt, 4870 for the other boxes, 5935 for Abbrechen
    // and 4640 for OK.
    columns.ortWidth = clientWidth - OrtLeft - RightMargin;
    columns.boxWidth = clientWidth - BoxLeft - RightMargin;
    columns.abbrechenLeft = clientWidth - ButtonWidth - RightMargin;
    columns.okLeft = clientWidth - ButtonWidth - RightMargin - ButtonWidth - RightMargin;
    return columns;
}

} // namespace AddressLayout
