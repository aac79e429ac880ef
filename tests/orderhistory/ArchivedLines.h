#pragma once

#include "data/Currency.h"
#include "data/OrderArchive.h"

#include <QList>
#include <QString>

#include <optional>

// Order lines as the archive reads them, for tests without a database.
namespace ArchivedLines {

inline Currency price(const char *decimal)
{
    return Currency::fromDecimalText(QString::fromLatin1(decimal)).value_or(Currency());
}

// A line of order 12 of Vera Abel; stored: the price and rate kept with the line, else only
// the article's current ones (the article's price then differs, so a mix-up shows).
inline ArchivedLine line(qint32 key, const QString &nummer, const char *einzelpreis, qint32 stueck,
    qint16 rate, bool stored = true, qint16 bestellungsNr = 12)
{
    ArchivedLine line;
    line.idBestellungen = key;
    line.bestellungsNr = bestellungsNr;
    line.bestellDatum = QDate(2024, 12, 24);
    line.idKunde = 7;
    line.nachname = QStringLiteral("Abel");
    line.vorname = QStringLiteral("Vera");
    line.strasse = QStringLiteral("Lindenstraße 4");
    line.plz = QStringLiteral("10115");
    line.ort = QStringLiteral("Berlin");
    line.stueck = stueck;
    line.idArtikel = key + 100;
    line.artikelnummer = nummer;
    line.artikelname = QStringLiteral("Artikel ") + nummer;
    line.kategorie = QStringLiteral("Haushalt");
    line.nettoPreis = price(einzelpreis);
    line.mwst = rate;
    if (stored) {
        line.einzelpreis = price(einzelpreis);
        line.mwstSatz = rate;
        line.nettoPreis = *line.nettoPreis + price("1000");
        line.mwst = qint16(rate == 7 ? 19 : 7);
    }
    return line;
}

} // namespace ArchivedLines
