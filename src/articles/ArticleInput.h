#pragma once

#include "data/ArticleStore.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <variant>

// What the article editor's boxes hold, and its reading into an article: each field checked,
// and every refusal naming the field and the reason in German.
namespace ArticleInput {

enum class Field { Nummer, Name, Kategorie, NettoPreis, Mwst };

struct Texts
{
    QString nummer;
    QString name;
    QString kategorie;
    QString nettoPreis;
    qint16 mwst = 19;
};

struct Refusal
{
    Field field;
    QString reason; // a whole German sentence that names the field
};

// The rates a user may choose, in the order offered.
inline constexpr std::array<qint16, 3> Rates { 0, 7, 19 };
// The most characters the field's column holds; 0 where there is no such limit.
int maxLength(Field field);
// The field's caption as the editor labels it, without the colon.
QString caption(Field field);

// The texts without surrounding blanks; the price through NumberParser, exact to four places,
// not below 0. id: the article's key, 0 for a new one.
std::variant<ArticleRow, Refusal> read(
    const Texts &texts, qint32 id = 0, const QLocale &locale = QLocale());
// The boxes' texts for an article: the price with as many places as it has, at least two.
Texts textsOf(const ArticleRow &article, const QLocale &locale = QLocale());
// A price as the list and the editor show it: at least two places, up to four where it has them.
QString priceText(Currency price, const QLocale &locale = QLocale());

} // namespace ArticleInput
