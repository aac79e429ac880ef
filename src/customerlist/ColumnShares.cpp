/*
 * Computes column widths in two passes: the first gives out user widths and minimums, the second
 * spreads the spare room over the columns without a user width.
 */
#include "customerlist/ColumnShares.h"

namespace ColumnShares {

QList<int> widths(const QList<int> &minimums, const QList<int> &userWidths, int available)
{
    QList<int> result;
    qint64 taken = 0;
    qint64 weight = 0;
    qsizetype lastShared = -1;
    for (qsizetype column = 0; column < minimums.size(); ++column) {
        const int user = column < userWidths.size() ? userWidths.at(column) : 0;
        result.append(user > 0 ? user : minimums.at(column));
        taken += result.constLast();
        if (user <= 0) {
            weight += minimums.at(column);
            lastShared = column;
        }
    }
    const qint64 extra = available - taken;
    if (result.isEmpty() || extra <= 0)
        return result;
    if (lastShared < 0 || weight <= 0) {
        result.last() += int(extra);
        return result;
    }
    qint64 given = 0;
    for (qsizetype column = 0; column <= lastShared; ++column) {
        const int user = column < userWidths.size() ? userWidths.at(column) : 0;
        if (user > 0)
            continue;
        // Minimums 100, 50 and 50 in 301 pixels leave 101 to share: 50, 25 and 25 after
        // truncation. The last column takes the remaining pixel, giving 150, 75 and 76.
        const qint64 share = extra * minimums.at(column) / weight;
        result[column] += int(share);
        given += share;
    }
    result[lastShared] += int(extra - given);
    return result;
}

} // namespace ColumnShares
