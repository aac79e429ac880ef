/*
 * Reads stored order lines by customer, period or order number, and deletes an order as a whole.
 * The three public readers only choose a filter and its values; lines() prepares the statement,
 * runs it and turns each result row into an ArchivedLine. cancel() calls the same lines() inside
 * its write transaction, compares the result with what the user saw and deletes only when both
 * agree. There it passes its own list of statements, so that the select outlives the commit or
 * rollback.
 */
#include "data/OrderArchive.h"

#include "data/Connection.h"
#include "data/FieldValue.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "data/StoreSql.h"

#include <QSqlQuery>

// Names, address, article details and today's price are left out, so a customer who has moved
// since does not block a cancel. An empty price equals only another empty one: a line shown
// without einzelpreis differs from one stored with 0.
bool ArchivedLine::sameStoredRow(const ArchivedLine &other) const
{
    return idBestellungen == other.idBestellungen && bestellungsNr == other.bestellungsNr
        && bestellDatum == other.bestellDatum && idKunde == other.idKunde && stueck == other.stueck
        && idArtikel == other.idArtikel && einzelpreis == other.einzelpreis
        && mwstSatz == other.mwstSatz;
}

QList<ArchivedLine> OrderArchive::lines(ArchiveFilter filter, const QList<QVariant> &values,
    std::vector<std::unique_ptr<QSqlQuery>> *keep)
{
    const SqlDialect &dialect = m_connection.dialect();
    std::vector<std::unique_ptr<QSqlQuery>> own;
    std::vector<std::unique_ptr<QSqlQuery>> &statements = keep ? *keep : own;
    statements.push_back(
        std::make_unique<QSqlQuery>(m_connection.prepare(dialect.stores().archivedLines(
            filter, m_connection.hasOrderLinePrices(), keep != nullptr))));
    QSqlQuery &query = *statements.back();
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    m_connection.exec(query);

    // Result column i is converted by columns[i], so each selected name has to be found in its
    // table or among the order line prices. A name found in neither would add no entry and shift
    // the later columns to the wrong type.
    std::vector<const Column *> columns;
    for (const ArchiveColumn &selected : StoreSql::archiveColumns()) {
        const QString name = QString::fromUtf8(selected.name);
        const TableInfo &table = Schema::table(selected.table);
        const int index = table.indexOf(name);
        if (index >= 0) {
            columns.push_back(&table.columns.at(index));
            continue;
        }
        for (const Column &price : Schema::orderLinePrices()) {
            if (price.name == name)
                columns.push_back(&price);
        }
    }
    const auto field = [&](int index) {
        return dialect.fromStorage(*columns[std::size_t(index)], query.value(index));
    };
    const auto number = [&](int index) {
        const FieldValue value = field(index);
        return value.isNull() ? 0 : value.toInt32();
    };
    const auto text = [&](int index) {
        const QVariant value = query.value(index);
        return value.isNull() ? QString() : value.toString();
    };
    QList<ArchivedLine> result;
    while (query.next()) {
        ArchivedLine line;
        // The positions 0 to 17 follow the order of StoreSql::archiveColumns(); a change there has
        // to be repeated here.
        line.idBestellungen = number(0);
        line.bestellungsNr = field(1).toInt16();
        const FieldValue datum = field(2);
        if (!datum.isNull())
            line.bestellDatum = datum.toDate().date();
        line.idKunde = number(3);
        line.nachname = text(4);
        line.vorname = text(5);
        line.strasse = text(6);
        line.plz = text(7);
        line.ort = text(8);
        line.stueck = number(9);
        line.idArtikel = number(10);
        line.artikelnummer = text(11);
        line.artikelname = text(12);
        line.kategorie = text(13);
        const FieldValue preis = field(14);
        if (!preis.isNull())
            line.nettoPreis = preis.toCurrency();
        const FieldValue mwst = field(15);
        if (!mwst.isNull())
            line.mwst = mwst.toInt16();
        const FieldValue einzelpreis = field(16);
        if (!einzelpreis.isNull())
            line.einzelpreis = einzelpreis.toCurrency();
        const FieldValue mwstSatz = field(17);
        if (!mwstSatz.isNull())
            line.mwstSatz = mwstSatz.toInt16();
        result.append(std::move(line));
    }
    return result;
}

QList<ArchivedLine> OrderArchive::linesOfCustomer(qint32 idKunde)
{
    return lines(ArchiveFilter::Customer, { idKunde }, nullptr);
}

QList<ArchivedLine> OrderArchive::linesBetween(QDate from, QDate to)
{
    // Both days take the date column's own storage form, so the database compares them with values
    // of the same form.
    const SqlDialect &dialect = m_connection.dialect();
    const TableInfo &bestellungen = Schema::table(Table::Bestellungen);
    const Column &datum
        = bestellungen.columns.at(bestellungen.indexOf(QStringLiteral("bestellDatum")));
    return lines(ArchiveFilter::Period,
        { dialect.toStorage(datum, FieldValue(DateValue::fromDate(from))),
            dialect.toStorage(datum, FieldValue(DateValue::fromDate(to))) },
        nullptr);
}

QList<ArchivedLine> OrderArchive::linesOfOrder(qint16 bestellungsNr)
{
    return lines(ArchiveFilter::Order, { int(bestellungsNr) }, nullptr);
}

OrderArchive::CancelOutcome OrderArchive::cancel(qint16 bestellungsNr,
    const QList<ArchivedLine> &asShown, const std::function<void()> &afterCheck)
{
    const StoreSql &sql = m_connection.dialect().stores();
    // The statements outlive the rollback: PostgreSQL cannot free one inside a failed transaction.
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    // The returned reference stays valid while the list grows, because growing moves the
    // unique_ptr and not the query it owns.
    const auto prepare = [&](const QString &text) -> QSqlQuery & {
        statements.push_back(std::make_unique<QSqlQuery>(m_connection.prepare(text)));
        return *statements.back();
    };
    m_connection.beginWriteTransaction();
    try {
        // The same lock as an order store takes: stores and cancels wait for each other.
        const QString lock = sql.orderStatement(OrderStatement::LockOrderStore);
        if (!lock.isEmpty())
            m_connection.exec(prepare(lock));
        const QList<ArchivedLine> stored
            = lines(ArchiveFilter::Order, { int(bestellungsNr) }, &statements);
        // Compared position by position, so asShown has to come in the order lines() gives. An
        // order without stored lines counts as changed, even against an empty list.
        bool same = !stored.isEmpty() && stored.size() == asShown.size();
        for (qsizetype i = 0; same && i < stored.size(); ++i)
            same = stored.at(i).sameStoredRow(asShown.at(i));
        if (!same) {
            m_connection.rollback();
            return CancelOutcome::ChangedElsewhere;
        }
        if (afterCheck)
            afterCheck();
        QSqlQuery &remove = prepare(sql.deleteOrder());
        remove.bindValue(0, int(bestellungsNr));
        m_connection.exec(remove);
        // The delete goes by order number, not by the lines compared. If it hits 3 rows after 2
        // were checked, a line came in between, and the rollback brings all of them back. A driver
        // that cannot tell the count reports -1, which ends the same way.
        if (remove.numRowsAffected() != stored.size()) {
            m_connection.rollback();
            return CancelOutcome::ChangedElsewhere;
        }
        m_connection.commit();
    } catch (...) {
        m_connection.rollback();
        throw;
    }
    return CancelOutcome::Cancelled;
}
