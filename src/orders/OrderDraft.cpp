/*
 * Holds the lines of an order being entered and decides which line may join it. refusal() checks
 * quantity, price, rate, line count and total in that order, and add() appends only what passes.
 * Positions follow the list order from 1, so a removal has to be followed by renumber(). sums()
 * and the trial in refusal() share sumsOf(), so both reckon by the same rule.
 */
#include "orders/OrderDraft.h"

#include "data/KundoraError.h"
#include "data/NumberParser.h"

PricedLine OrderLine::priced() const
{
    // A missing price or rate counts as zero here; add() keeps such articles out of the draft.
    return { article.nettoPreis.value_or(Currency()), stueck, article.mwst.value_or(0) };
}

const QList<qint16> &OrderDraft::standardRates()
{
    static const QList<qint16> rates { 7, 19 };
    return rates;
}

std::optional<qint32> OrderDraft::parseWholeNumber(
    const QString &text, qint32 lowest, qint32 highest, const QLocale &locale)
{
    // Read as an exact amount, so that a fraction is refused instead of rounded.
    const NumberParser::Result<Currency> number = NumberParser::toCurrency(text, locale);
    if (!number)
        return std::nullopt;
    const qint64 units = number.value().tenThousandths();
    // "2,5" is 25000 ten-thousandths and leaves a remainder of 5000, so it is refused; "2,0"
    // leaves none.
    if (units % Currency::Scale != 0)
        return std::nullopt;
    const qint64 whole = units / Currency::Scale;
    // Compared while still 64 bits wide, so the cast below cannot cut off digits.
    if (whole < lowest || whole > highest)
        return std::nullopt;
    return qint32(whole);
}

std::optional<qint32> OrderDraft::parseQuantity(const QString &text, const QLocale &locale)
{
    return parseWholeNumber(text, 1, MaxQuantity, locale);
}

QString OrderDraft::invalidQuantityMessage(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie bei „Anzahl“ ein, wie viele Stück bestellt werden: "
                              "eine ganze Zahl von 1 bis %1.")
            .arg(MaxQuantity);
    return QStringLiteral("Die Anzahl „%1“ ist keine ganze Zahl von 1 bis %2.")
        .arg(KundoraError::echo(text))
        .arg(MaxQuantity);
}

std::optional<QString> OrderDraft::refusal(const ArticleRow &article, qint32 stueck) const
{
    if (stueck < 1 || stueck > MaxQuantity)
        return invalidQuantityMessage(QString::number(stueck));
    // Without price or rate the sums would be wrong, so such an article cannot be ordered.
    if (!article.nettoPreis || !article.mwst)
        return QStringLiteral(
            "Der Artikel „%1“ hat keinen Netto-Preis oder keinen Mehrwertsteuersatz "
            "und kann deshalb nicht bestellt werden.")
            .arg(article.nummer);
    if (m_lines.size() >= MaxLines)
        return QStringLiteral("Eine Bestellung kann höchstens %1 Positionen haben.").arg(MaxLines);
    // Position 0 is a placeholder, as the sums read only price, quantity and rate.
    const OrderLine line { article, stueck, 0 };
    try {
        // A trial over all lines plus the new one. The result is dropped; only whether the
        // reckoning throws counts, and the draft is still unchanged then.
        sumsOf(m_lines, &line);
    } catch (const KundoraError &) {
        return QStringLiteral("Mit dieser Position wäre der Betrag der Bestellung zu groß.");
    }
    return std::nullopt;
}

std::optional<QString> OrderDraft::add(const ArticleRow &article, qint32 stueck)
{
    if (std::optional<QString> refused = refusal(article, stueck))
        return refused;
    // The size is read before the line is appended, so the first line gets 1. The MaxLines check
    // keeps the cast in range: with 32766 lines present, the new one gets 32767.
    m_lines.append({ article, stueck, qint16(m_lines.size() + 1) });
    return std::nullopt;
}

void OrderDraft::remove(qsizetype index)
{
    removeKeepingPositions(index);
    renumber();
}

void OrderDraft::removeKeepingPositions(qsizetype index)
{
    if (index < 0 || index >= m_lines.size())
        throw KundoraError::subscriptOutOfRange();
    m_lines.removeAt(index);
}

void OrderDraft::renumber()
{
    // After the second of three lines is removed the positions read 1, 3; this makes them 1, 2.
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        m_lines[i].pos = qint16(i + 1);
}

OrderSums OrderDraft::sums() const
{
    return sumsOf(m_lines, nullptr);
}

OrderSums OrderDraft::sumsOf(const QList<OrderLine> &lines, const OrderLine *extra)
{
    QList<PricedLine> priced;
    priced.reserve(lines.size() + 1);
    for (const OrderLine &line : lines)
        priced.append(line.priced());
    if (extra)
        priced.append(extra->priced());
    return OrderSums::of(priced, standardRates());
}
