#include "orders/ListColumns.h"

#include "data/OrderBook.h"

#include <QLocale>

namespace {

// A unit price with every decimal it has, at least two and at most the four a currency value
// holds: 3,3333 stays 3,3333, so that the lines visibly add up to their sum.
QString unitPrice(Currency price, const QLocale &locale)
{
    const qint64 units = price.tenThousandths();
    const int decimals = units % 100 == 0 ? 2 : units % 10 == 0 ? 3 : 4;
    return price.toString(locale, decimals);
}

} // namespace

QVariant articleCellText(const ArticleRow &article, int fromName, const QLocale &locale)
{
    switch (fromName) {
    case 0:
        return article.name;
    case 1:
        return article.kategorie;
    case 2:
        return article.nettoPreis ? unitPrice(*article.nettoPreis, locale) : QString();
    case 3:
        return article.mwst ? QString::number(*article.mwst) : QString();
    default:
        break;
    }
    return QVariant();
}
