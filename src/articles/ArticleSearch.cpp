#include "articles/ArticleSearch.h"

#include "data/ArticleStore.h"

namespace ArticleSearch {

QString haystack(const ArticleRow &article)
{
    // A control character between the texts, which no needle holds, keeps a match from
    // reaching across two of them.
    return (article.nummer + QChar(1) + article.name + QChar(1) + article.kategorie).toCaseFolded();
}

QString needle(const QString &typed)
{
    QString text = typed.trimmed().toCaseFolded();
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
