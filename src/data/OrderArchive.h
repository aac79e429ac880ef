#pragma once

#include "data/Currency.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class QSqlQuery;
enum class ArchiveFilter;

// One stored order line with what the orders window and the confirmation show of it: the
// order's customer with the address, and the article as it is now. A column that is NULL, or
// a customer or article that is gone, stays empty.
struct ArchivedLine
{
    qint32 idBestellungen = 0;
    qint16 bestellungsNr = 0;
    QDate bestellDatum;
    qint32 idKunde = 0;
    QString nachname;
    QString vorname;
    QString strasse;
    QString plz;
    QString ort;
    qint32 stueck = 0;
    qint32 idArtikel = 0;
    QString artikelnummer;
    QString artikelname;
    QString kategorie;
    // As the line keeps them; empty for lines written without them.
    std::optional<Currency> einzelpreis;
    std::optional<qint16> mwstSatz;
    // The article's price and rate today.
    std::optional<Currency> nettoPreis;
    std::optional<qint16> mwst;

    // The columns of the Bestellungen row itself: what another client may have changed.
    bool sameStoredRow(const ArchivedLine &other) const;
};

// Stored orders read back, and cancelled, on one open connection. Lines without an order
// number belong to no order and are left out.
class OrderArchive
{
public:
    explicit OrderArchive(Connection &connection)
        : m_connection(connection)
    { }

    // Ordered by order number, then by line key (the order in which the lines were stored).
    QList<ArchivedLine> linesOfCustomer(qint32 idKunde);
    // Orders dated from one day to the other, both included.
    QList<ArchivedLine> linesBetween(QDate from, QDate to);
    QList<ArchivedLine> linesOfOrder(qint16 bestellungsNr);

    enum class CancelOutcome { Cancelled, ChangedElsewhere };
    // Deletes every line of the order in one transaction, provided its lines are still exactly
    // those given (as the user saw them); otherwise nothing is deleted. Two clients cancelling
    // or changing the same order at once: the second finds it changed. afterCheck runs between
    // the check and the delete (tests widen races with it). A failure rolls back and rethrows.
    CancelOutcome cancel(qint16 bestellungsNr, const QList<ArchivedLine> &asShown,
        const std::function<void()> &afterCheck = {});

private:
    // With keep: the rows locked for the transaction, and the statement kept in *keep until it
    // has ended.
    QList<ArchivedLine> lines(ArchiveFilter filter, const QList<QVariant> &values,
        std::vector<std::unique_ptr<QSqlQuery>> *keep);

    Connection &m_connection;
};
