#include "articles/ArticleSearch.h"

#include "data/ArticleStore.h"
#include "data/SqliteFunctions.h"

namespace ArticleSearch {

QString haystack(const ArticleRow &article)
{
    // A control character between the texts, which no needle holds, keeps a match from
    // reaching across two of them.
    return SqliteFunctions::searchFolded(
        article.nummer + QChar(1) + article.name + QChar(1) + article.kategorie);
}

QString needle(const QString &typed)
{
    QString text = SqliteFunctions::searchFolded(typed.trimmed());
    text.remove(QChar(1));
    return text;
}

bool matches(QStringView haystack, QStringView needle)
{
    return needle.isEmpty() || haystack.contains(needle);
}

bool matches(const ArticleRow &article, const QString &typed)
{
    return matches(haystack(article), needle(typed));
}

} // namespace ArticleSearch
