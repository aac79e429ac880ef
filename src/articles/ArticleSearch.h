#pragma once

#include <QString>
#include <QStringView>

struct ArticleRow;

// The one search of articles, in the order dialog here and in the article window by the
// database (ArticleStore): a text matches an article when its number, name or category
// contains it, whatever the case of either (Unicode case folding, so "über" finds "ÜBER") and
// with ß as ss, as in the customer search. Blanks around the text do not count; an empty text
// matches every article.
namespace ArticleSearch {

// What a text is compared in: the three texts folded, kept with each article so that a key
// typed folds only the text typed.
QString haystack(const ArticleRow &article);
// The text typed, folded once for every comparison.
QString needle(const QString &typed);
bool matches(QStringView haystack, QStringView needle);
bool matches(const ArticleRow &article, const QString &typed);

} // namespace ArticleSearch
