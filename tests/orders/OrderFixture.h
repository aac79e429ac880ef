/*
 * Supplies the rows that order tests start from: customers, articles and order lines, described by
 * small structs and written through Recordset. Each add function opens a transaction, adds its
 * rows, closes the recordset and commits, so a connection opened afterwards finds them stored.
 * Customers and articles have to be added first, because their returned keys go into the order
 * lines.
 */
#pragma once

#include "data/Connection.h"
#include "data/Currency.h"
#include "data/Recordset.h"

#include <QList>
#include <QString>

#include <optional>

// Rows for order tests, written straight through the data layer in one transaction.
struct NewArticle
{
    // A null string is stored as NULL, while an empty but non-null string is stored as empty text.
    QString nummer;
    QString name;
    QString kategorie;
    // Without a value the column becomes NULL, which differs from a price of zero.
    std::optional<Currency> nettoPreis;
    std::optional<qint16> mwst;
};

struct NewOrderLine
{
    qint32 idKunde;
    qint32 idArtikel;
    // Lines with the same number belong to one order.
    qint16 bestellungsNr;
    qint32 stueck = 1;
};

namespace OrderFixture {

inline Currency euro(double amount)
{
    return Currency::fromDouble(amount);
}

// Returns the new keys, in the order given.
inline QList<qint32> addCustomers(Connection &cn, const QStringList &surnames)
{
    QList<qint32> keys;
    cn.beginTransaction();
    Recordset rs(cn, Table::Kunden);
    for (const QString &surname : surnames) {
        rs.addNew();
        rs.setField(QStringLiteral("Nachname"), surname);
        rs.setField(QStringLiteral("Vorname"), QStringLiteral("Vera"));
        rs.update();
        // The key is read after update(), from the row just written.
        keys << rs.field(QStringLiteral("IDKunde")).toInt32();
    }
    rs.close();
    cn.commit();
    return keys;
}

inline QList<qint32> addArticles(Connection &cn, const QList<NewArticle> &articles)
{
    QList<qint32> keys;
    cn.beginTransaction();
    Recordset rs(cn, Table::Artikel);
    for (const NewArticle &article : articles) {
        rs.addNew();
        rs.setField(QStringLiteral("Artikelnummer"),
            article.nummer.isNull() ? FieldValue() : FieldValue(article.nummer));
        rs.setField(QStringLiteral("Artikelname"),
            article.name.isNull() ? FieldValue() : FieldValue(article.name));
        rs.setField(QStringLiteral("Kategorie"),
            article.kategorie.isNull() ? FieldValue() : FieldValue(article.kategorie));
        rs.setField(QStringLiteral("NettoPreis"),
            article.nettoPreis ? FieldValue(*article.nettoPreis) : FieldValue());
        rs.setField(
            QStringLiteral("Mwst"), article.mwst ? FieldValue(*article.mwst) : FieldValue());
        rs.update();
        // Keys are collected in input order, so a caller can match articles.at(i) with the i-th
        // entry it passed.
        keys << rs.field(QStringLiteral("IDArtikel")).toInt32();
    }
    rs.close();
    cn.commit();
    return keys;
}

// Writes one row for each line, all with the same date; without an argument that is 1 March 2024.
// The keys of the new rows are not returned.
inline void addOrderLines(Connection &cn, const QList<NewOrderLine> &lines,
    DateValue datum = DateValue::fromYmd(2024, 3, 1))
{
    cn.beginTransaction();
    Recordset rs(cn, Table::Bestellungen);
    for (const NewOrderLine &line : lines) {
        rs.addNew();
        rs.setField(QStringLiteral("IDKunde"), line.idKunde);
        rs.setField(QStringLiteral("IDArtikel"), line.idArtikel);
        rs.setField(QStringLiteral("BestellungsNr"), line.bestellungsNr);
        rs.setField(QStringLiteral("bestellDatum"), datum);
        rs.setField(QStringLiteral("Stück"), line.stueck);
        rs.update();
    }
    rs.close();
    cn.commit();
}

// Three articles whose prices and rates tell every column apart.
inline QList<NewArticle> threeArticles()
{
    // The second price needs a group separator when shown, 1.234,50, and the third is a real zero,
    // shown as 0,00 and not as an empty cell.
    return {
        { QStringLiteral("A-1001"), QStringLiteral("Kaffee, gemahlen"),
            QStringLiteral("Lebensmittel"), euro(7.9), qint16(7) },
        { QStringLiteral("B-2002"), QStringLiteral("Wasserkocher"), QStringLiteral("Haushalt"),
            euro(1234.5), qint16(19) },
        { QStringLiteral("C-3003"), QStringLiteral("Probepackung"), QStringLiteral("Werbung"),
            euro(0), qint16(19) },
    };
}

} // namespace OrderFixture
