/*
 * Turns the parsed lines of an article CSV into a plan of what can be stored, without touching the
 * database. plan() finds the columns by the header, then puts a line either into accepted or, with
 * a German reason, into refused. findStored() matches the accepted rows with stored articles by
 * numberKey(), and added() and changed() split them by that match. accepted, acceptedLines and
 * stored belong together by index, so findStored() has to run between plan() and the two
 * splitters; without it all accepted rows count as new.
 */
#include "exchange/ArticleImport.h"

#include "articles/ArticleInput.h"
#include "data/KundoraError.h"
#include "data/NumberParser.h"
#include "exchange/ImportColumns.h"

#include <QHash>
#include <QLocale>

#include <variant>

namespace {

// ColumnCount must stay last: its value, 5, is the number of columns before it.
enum ImportColumn { Nummer, Name, Kategorie, NettoPreis, Mwst, ColumnCount };

// Header keys (CsvFile::headerKey) and the column each stands for; -1 is the key column, which
// is read past.
const QHash<QString, int> &knownHeaders()
{
    // Built once, on the first call. Several spellings share a column: preis, netto and nettopreis
    // all lead to NettoPreis.
    static const QHash<QString, int> headers {
        { QStringLiteral("idartikel"), -1 },
        { QStringLiteral("artikelnummer"), Nummer },
        { QStringLiteral("artikelnr"), Nummer },
        { QStringLiteral("artnr"), Nummer },
        { QStringLiteral("nummer"), Nummer },
        { QStringLiteral("artikelname"), Name },
        { QStringLiteral("name"), Name },
        { QStringLiteral("bezeichnung"), Name },
        { QStringLiteral("artikelbezeichnung"), Name },
        { QStringLiteral("kategorie"), Kategorie },
        { QStringLiteral("warengruppe"), Kategorie },
        { QStringLiteral("nettopreis"), NettoPreis },
        { QStringLiteral("preis"), NettoPreis },
        { QStringLiteral("netto"), NettoPreis },
        { QStringLiteral("mwst"), Mwst },
        { QStringLiteral("mwstsatz"), Mwst },
        { QStringLiteral("ust"), Mwst },
        { QStringLiteral("steuersatz"), Mwst },
    };
    return headers;
}

} // namespace

QString ArticleImport::numberKey(const QString &nummer)
{
    // " A-10 " and "a-10" both become "a-10", while "A 10" and "A10" stay different because only
    // the outer blanks go.
    return nummer.trimmed().toCaseFolded();
}

ArticleImport::Plan ArticleImport::plan(const CsvFile::Content &content)
{
    Plan plan;
    // The header is taken with first() below without a further test, so this relies on
    // unreadable() giving an error for content without rows.
    plan.error = ImportColumns::unreadable(content);
    if (!plan.error.isEmpty())
        return plan;
    const ImportColumns columns(
        content.rows.first(), knownHeaders(), ColumnCount, plan.unknownColumns);
    // Kategorie and Mwst are not demanded. The first gap in this order is the one reported: with
    // name and price both missing, the error names Artikelname.
    for (const auto &[column, name] : { std::pair { Nummer, "Artikelnummer" },
             std::pair { Name, "Artikelname" }, std::pair { NettoPreis, "NettoPreis" } }) {
        if (!columns.has(column)) {
            plan.error = ImportColumns::missing(QLatin1String(name), QStringLiteral("Artikel"));
            return plan;
        }
    }

    // Fixed rather than taken from the system, so "12,50" means the same on a computer with
    // another locale.
    const QLocale german(QLocale::German, QLocale::Germany);
    QHash<QString, qint32> numbers; // accepted numbers by numberKey, their lines
    // Row 0 is the header. A refusal ends its line with continue, so a line is refused for one
    // reason at most.
    for (qsizetype r = 1; r < content.rows.size(); ++r) {
        const CsvFile::Row &row = content.rows.at(r);
        if (row.isBlank())
            continue;
        const auto field = [&](ImportColumn column) { return columns.field(row, column); };
        ArticleInput::Texts texts;
        texts.nummer = field(Nummer);
        texts.name = field(Name);
        texts.kategorie = field(Kategorie);
        texts.nettoPreis = field(NettoPreis);
        // Like the editor, whose rate starts at 19 %.
        if (QString rate = field(Mwst); !rate.isEmpty()) {
            // "19%" and "19" are both read as 19. The refusal below fetches the field again and so
            // shows the text with its sign.
            if (rate.endsWith(u'%'))
                rate.chop(1);
            const NumberParser::Result<qint16> read = NumberParser::toInt16(rate, german);
            if (!read) {
                plan.refused.append({ row.line,
                    QStringLiteral("Mwst.: „%1“ ist kein Steuersatz; erlaubt sind 0, 7 und 19.")
                        .arg(KundoraError::echo(field(Mwst))) });
                continue;
            }
            texts.mwst = *read;
        }
        // The 0 is the id; changed() later puts in that of the stored article.
        const std::variant<ArticleRow, ArticleInput::Refusal> read
            = ArticleInput::read(texts, 0, german);
        if (const auto *refusal = std::get_if<ArticleInput::Refusal>(&read)) {
            plan.refused.append({ row.line, refusal->reason });
            continue;
        }
        const ArticleRow &article = std::get<ArticleRow>(read);
        const QString key = numberKey(article.nummer);
        if (const auto before = numbers.constFind(key); before != numbers.cend()) {
            plan.refused.append({ row.line,
                QStringLiteral("Die Artikelnummer „%1“ steht schon in Zeile %2.")
                    .arg(KundoraError::echo(article.nummer))
                    .arg(*before) });
            continue;
        }
        numbers.insert(key, row.line);
        plan.accepted.append(article);
        plan.acceptedLines.append(row.line);
    }
    // The rows read despite the error stay accepted; the error itself joins the refusals as the
    // last entry.
    if (!content.isValid())
        plan.refused.append({ content.errorLine, content.error });
    return plan;
}

void ArticleImport::findStored(Plan &plan, const QList<ArticleRow> &stored)
{
    // The pointers lead into the caller's list and are used only within this call; the plan
    // receives copies.
    QHash<QString, const ArticleRow *> byNumber;
    for (const ArticleRow &article : stored) {
        // The first by key, as the store's own check finds it.
        if (!byNumber.contains(numberKey(article.nummer)))
            byNumber.insert(numberKey(article.nummer), &article);
    }
    // Starting afresh lets the same plan be matched again with a newer list.
    plan.stored.clear();
    plan.existing.clear();
    for (qsizetype i = 0; i < plan.accepted.size(); ++i) {
        const ArticleRow *match = byNumber.value(numberKey(plan.accepted.at(i).nummer));
        // A row without a match gets an empty entry too, which keeps the indexes equal to those of
        // accepted.
        plan.stored.append(match ? std::optional<ArticleRow>(*match) : std::nullopt);
        if (match)
            plan.existing.append({ plan.acceptedLines.at(i),
                QStringLiteral("Die Artikelnummer „%1“ hat schon der Artikel „%2“.")
                    .arg(KundoraError::echo(match->nummer), KundoraError::echo(match->name)) });
    }
}

QList<ArticleRow> ArticleImport::added(const Plan &plan)
{
    QList<ArticleRow> rows;
    for (qsizetype i = 0; i < plan.accepted.size(); ++i) {
        // value() gives an empty optional for an index beyond the list, where at() would not be
        // allowed.
        if (!plan.stored.value(i))
            rows.append(plan.accepted.at(i));
    }
    return rows;
}

QList<ImportStore::ArticleChange> ArticleImport::changed(const Plan &plan)
{
    QList<ImportStore::ArticleChange> changes;
    for (qsizetype i = 0; i < plan.accepted.size(); ++i) {
        // value() returns a temporary, which the const reference keeps alive until the end of the
        // if.
        if (const std::optional<ArticleRow> &original = plan.stored.value(i)) {
            ArticleRow article = plan.accepted.at(i);
            // Apart from the id, the row keeps what the file says, including its spelling of the
            // number. The stored state goes along as the second part of the change.
            article.id = original->id;
            changes.append({ article, *original });
        }
    }
    return changes;
}
