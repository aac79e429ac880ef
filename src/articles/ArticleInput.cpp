/*
 * Checks what was typed for an article and turns it into a row, and writes a row's values back as
 * texts. read goes through the text fields, then the price, then the tax rate, and returns at the
 * first refusal, so the user hears of one problem at a time. Length limits come from the schema by
 * way of columnName, while refusals name a field by its caption. textsOf goes the other way and
 * shares priceText with the sample amounts in the messages.
 */
#include "articles/ArticleInput.h"

#include "data/KundoraError.h"
#include "data/NumberParser.h"
#include "data/Schema.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// These are free functions, so the translation context is named by hand.
QString tr(const char *text)
{
    return QCoreApplication::translate("ArticleInput", text);
}

// The names have to be those the schema uses, because maxLength finds the column by them.
QString columnName(ArticleInput::Field field)
{
    switch (field) {
    case ArticleInput::Field::Nummer:
        return QStringLiteral("Artikelnummer");
    case ArticleInput::Field::Name:
        return QStringLiteral("Artikelname");
    case ArticleInput::Field::Kategorie:
        return QStringLiteral("Kategorie");
    case ArticleInput::Field::NettoPreis:
        return QStringLiteral("NettoPreis");
    case ArticleInput::Field::Mwst:
        break;
    }
    return QStringLiteral("Mwst");
}

} // namespace

namespace ArticleInput {

int maxLength(Field field)
{
    const TableInfo &artikel = Schema::table(Table::Artikel);
    return artikel.columns.at(artikel.indexOf(columnName(field))).maxLength;
}

QString caption(Field field)
{
    switch (field) {
    case Field::Nummer:
        return tr("Artikelnummer");
    case Field::Name:
        return tr("Name");
    case Field::Kategorie:
        return tr("Kategorie");
    case Field::NettoPreis:
        return tr("Netto-Preis");
    case Field::Mwst:
        break;
    }
    return tr("Mwst.");
}

std::variant<ArticleRow, Refusal> read(const Texts &texts, qint32 id, const QLocale &locale)
{
    ArticleRow row;
    row.id = id;
    // References tie each box to its place in the row, so the loop writes straight into row.
    struct TextField
    {
        Field field;
        const QString &typed;
        QString &into;
        bool required;
    };
    const TextField fields[] = {
        { Field::Nummer, texts.nummer, row.nummer, true },
        { Field::Name, texts.name, row.name, true },
        { Field::Kategorie, texts.kategorie, row.kategorie, false },
    };
    for (const TextField &field : fields) {
        // An empty text, not a null one, so the column holds '' rather than NULL.
        field.into = field.typed.trimmed();
        if (field.into.isNull())
            field.into = QStringLiteral("");
        // Tested after trimming, so blanks alone count as no value; of the three texts only the
        // category may stay empty.
        if (field.required && field.into.isEmpty())
            return Refusal { field.field,
                tr("%1: Bitte geben Sie einen Wert ein.").arg(caption(field.field)) };
        if (const int longest = maxLength(field.field); field.into.size() > longest)
            return Refusal { field.field,
                tr("%1: höchstens %2 Zeichen, eingegeben sind %3.")
                    .arg(caption(field.field))
                    .arg(longest)
                    .arg(field.into.size()) };
    }

    // Exact refuses a fifth decimal place instead of rounding it away.
    const NumberParser::Result<Currency> price
        = NumberParser::toCurrency(texts.nettoPreis, locale, NumberParser::Places::Exact);
    const QString priceCaption = caption(Field::NettoPreis);
    if (!price) {
        QString reason;
        switch (price.refusal()) {
        case NumberParser::Refusal::Empty:
            // The sample is 12345678 ten-thousandths, that is 1234.5678, which shows all four
            // places allowed.
            reason
                = tr("%1: Bitte geben Sie einen Betrag ein, zum Beispiel %2.")
                      .arg(priceCaption, priceText(Currency::fromTenThousandths(12345678), locale));
            break;
        case NumberParser::Refusal::TooManyPlaces:
            reason = tr("%1: höchstens vier Nachkommastellen.").arg(priceCaption);
            break;
        case NumberParser::Refusal::OutOfRange:
            reason = tr("%1: Der Betrag ist zu groß.").arg(priceCaption);
            break;
        case NumberParser::Refusal::NotANumber:
            reason = tr("%1: „%2“ ist kein Betrag, zum Beispiel %3.")
                         .arg(priceCaption, KundoraError::echo(texts.nettoPreis),
                             priceText(Currency::fromTenThousandths(12345678), locale));
            break;
        }
        return Refusal { Field::NettoPreis, reason };
    }
    // A price of zero passes.
    if (*price < Currency())
        return Refusal { Field::NettoPreis,
            tr("%1: Der Betrag darf nicht negativ sein.").arg(priceCaption) };
    row.nettoPreis = *price;

    if (std::find(Rates.begin(), Rates.end(), texts.mwst) == Rates.end())
        return Refusal { Field::Mwst,
            tr("%1: Bitte wählen Sie 0, 7 oder 19 %.").arg(caption(Field::Mwst)) };
    row.mwst = texts.mwst;
    return row;
}

QString priceText(Currency price, const QLocale &locale)
{
    // Places beyond the second only where they are not zero: 12,50 and 1,2345.
    int decimals = 4;
    // Each power of ten that divides the amount drops one place, down to two: 12340 (1.2340)
    // passes the test for 10 and fails it for 100, so three places stay; 125000 (12.5000) ends at
    // two.
    for (qint64 unit = 10; decimals > 2 && price.tenThousandths() % unit == 0; unit *= 10)
        --decimals;
    return price.toString(locale, decimals);
}

Texts textsOf(const ArticleRow &article, const QLocale &locale)
{
    Texts texts;
    texts.nummer = article.nummer;
    texts.name = article.name;
    texts.kategorie = article.kategorie;
    // A missing price gives an empty box, which read refuses until an amount is typed.
    texts.nettoPreis = article.nettoPreis ? priceText(*article.nettoPreis, locale) : QString();
    // An article without a rate is shown, and so read back, with 19.
    texts.mwst = article.mwst.value_or(19);
    return texts;
}

} // namespace ArticleInput
