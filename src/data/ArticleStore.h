#pragma once

#include "data/ArticleListSql.h"
#include "data/Connection.h"
#include "data/Currency.h"
#include "data/FieldValue.h"
#include "data/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// One row of Artikel as the program shows it; a NULL column stays empty.
struct ArticleRow
{
    qint32 id = 0;
    QString nummer;
    QString name;
    QString kategorie;
    std::optional<Currency> nettoPreis;
    std::optional<qint16> mwst;

    // The list item's key: "K" and the decimal IDArtikel, so it begins with a letter.
    QString key() const { return u'K' + QString::number(id); }

    friend bool operator==(const ArticleRow &, const ArticleRow &) = default;
};

// The articles on one open connection: reading them, storing a new or changed one and deleting
// one that no order uses. Other programs (the CSV import, say) use it as the article window
// does.
class ArticleStore
{
public:
    explicit ArticleStore(Connection &connection)
        : m_connection(connection)
    { }

    // The row's value of one of Artikel's columns; the key for a column it does not name.
    static FieldValue columnValue(const ArticleRow &row, const Column &column);

    // Every article by key.
    QList<ArticleRow> articles();
    std::optional<ArticleRow> find(qint32 id);

    // The article window's list: the articles whose number, name or category contains the
    // text (ArticleSearch's rule; all when it is empty or blank), in the order of a column
    // with the key as tie-break. The number of them; their keys in that order; the first
    // rows of the unfiltered list; and the rows of any keys, one entry per key, empty where a
    // row is gone, so that every page costs the same wherever it lies.
    qint32 count(const QString &search);
    QList<qint32> keys(const QString &search, ArticleSort sort, Qt::SortOrder order);
    QList<ArticleRow> firstRows(ArticleSort sort, Qt::SortOrder order, qint32 limit);
    // The first rows of the articles the text finds and the number of all of them, in one
    // statement.
    struct Found
    {
        qint32 count = 0;
        QList<ArticleRow> rows;
    };
    Found firstFound(const QString &search, ArticleSort sort, Qt::SortOrder order, qint32 limit);
    QList<std::optional<ArticleRow>> rows(const QList<qint32> &keys);
    // The categories in use, each once, in the order of QString::localeAwareCompare.
    QStringList categories();

    enum class Outcome {
        Stored,
        NumberTaken, // another article has the number (ignoring case and surrounding blanks)
        ChangedElsewhere, // the article changed since it was read
        NotFound, // the article is gone
    };
    struct StoreResult
    {
        Outcome outcome = Outcome::Stored;
        qint32 id = 0; // Stored: the article's key; NumberTaken: the other article's
        QString nummer; // NumberTaken: the other article's number as stored
    };
    // A new article (id 0) or the change of one, which is stored only while the stored row
    // still equals original (the row as it was read); without original it replaces the row as
    // it is. Texts are stored as given; the check
    // for a taken number runs in the storing transaction, so two programs storing the same
    // number at once cannot both succeed. afterChecks runs between check and write (tests
    // widen races with it). A failure rolls back and throws.
    StoreResult store(const ArticleRow &article, const std::optional<ArticleRow> &original = {},
        const std::function<void()> &afterChecks = {});

    struct Usage
    {
        qint32 lines = 0;
        qint32 orders = 0;
    };
    Usage usage(qint32 id);

    enum class Removal { Deleted, NotFound, InUse };
    struct RemoveResult
    {
        Removal outcome = Removal::Deleted;
        Usage usage; // InUse: the lines and orders that use it
    };
    // Never touches Bestellungen: an article that order lines use stays as it is.
    RemoveResult remove(qint32 id);

private:
    ArticleFilter filterFor(const QString &text) const;

    Connection &m_connection;
};
