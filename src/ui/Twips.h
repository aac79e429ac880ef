#pragma once

#include <QRect>
#include <QSize>
#include <QtGlobal>

// Layouts are given in twips; 15 twips are one device-independent pixel. Qt's own scaling
// takes it from there on high-density screens.
namespace Twips {

inline constexpr double PerPixel = 15.0;

constexpr int toPixels(double twips)
{
    return int(twips >= 0 ? twips / PerPixel + 0.5 : twips / PerPixel - 0.5);
}
constexpr double fromPixels(int pixels)
{
    return pixels * PerPixel;
}
constexpr QRect rect(double left, double top, double width, double height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}
constexpr QSize size(double width, double height)
{
    return QSize(toPixels(width), toPixels(height));
}

} // namespace Twips
