#include "orders/ListColumns.h"

#include "data/OrderBook.h"

#include <QLocale>

QVariant articleCellText(const ArticleRow &article, int fromName, const QLocale &locale)
{
    switch (fromName) {
    case 0:
        return article.name;
    case 1:
        return article.kategorie;
    case 2:
        return article.nettoPreis ? article.nettoPreis->toString(locale, 2) : QString();
    case 3:
        return article.mwst ? QString::number(*article.mwst) : QString();
    default:
        break;
    }
    return QVariant();
}
