#pragma once

#include <QList>

// How the columns of a list share its width. The minimum widths are the columns' own; a list
// wider than they need gives the rest to the columns in proportion to their minimums, so a
// column made for long texts gains most.
namespace ColumnShares {

// The widths for a list `available` pixels wide. A column the user sized (its user width
// above 0) keeps that width; the others get their minimum and share what is left; the last of
// them takes what rounding leaves, and the last column takes the room when the user sized
// them all. A list narrower than the widths need gets them as they are and scrolls.
QList<int> widths(const QList<int> &minimums, const QList<int> &userWidths, int available);

} // namespace ColumnShares
