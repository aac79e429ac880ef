#include "data/OrderArchive.h"

#include "data/Connection.h"
#include "data/FieldValue.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"

#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

const Column &column(Table table, const char *name)
{
    const TableInfo &info = Schema::table(table);
    return info.columns.at(info.indexOf(QString::fromUtf8(name)));
}

// The selected columns, in the order lines() reads them.
struct Selected
{
    char alias;
    Table table;
    const char *name;
};
const Selected SelectedColumns[] = {
    { 'b', Table::Bestellungen, "IDBestellungen" },
    { 'b', Table::Bestellungen, "BestellungsNr" },
    { 'b', Table::Bestellungen, "bestellDatum" },
    { 'b', Table::Bestellungen, "IDKunde" },
    { 'k', Table::Kunden, "Nachname" },
    { 'k', Table::Kunden, "Vorname" },
    { 'k', Table::Kunden, "Straße" },
    { 'k', Table::Kunden, "PLZ" },
    { 'k', Table::Kunden, "Ort" },
    { 'b', Table::Bestellungen, "Stück" },
    { 'b', Table::Bestellungen, "IDArtikel" },
    { 'a', Table::Artikel, "Artikelnummer" },
    { 'a', Table::Artikel, "Artikelname" },
    { 'a', Table::Artikel, "Kategorie" },
    { 'a', Table::Artikel, "NettoPreis" },
    { 'a', Table::Artikel, "Mwst" },
};

QString selectLines(const SqlDialect &dialect)
{
    QStringList columns;
    for (const Selected &selected : SelectedColumns)
        columns << QStringLiteral("%1.%2").arg(
            QChar::fromLatin1(selected.alias), dialect.quote(QString::fromUtf8(selected.name)));
    const QString key = dialect.quote(QStringLiteral("IDKunde"));
    const QString article = dialect.quote(QStringLiteral("IDArtikel"));
    return QStringLiteral("SELECT %1 FROM %2 b LEFT JOIN %3 k ON k.%4 = b.%4 "
                          "LEFT JOIN %5 a ON a.%6 = b.%6 WHERE b.%7 IS NOT NULL")
        .arg(columns.join(QStringLiteral(", ")),
            dialect.quote(Schema::table(Table::Bestellungen).name),
            dialect.quote(Schema::table(Table::Kunden).name), key,
            dialect.quote(Schema::table(Table::Artikel).name), article,
            dialect.quote(QStringLiteral("BestellungsNr")));
}

} // namespace

bool ArchivedLine::sameStoredRow(const ArchivedLine &other) const
{
    return idBestellungen == other.idBestellungen && bestellungsNr == other.bestellungsNr
        && bestellDatum == other.bestellDatum && idKunde == other.idKunde && stueck == other.stueck
        && idArtikel == other.idArtikel && einzelpreis == other.einzelpreis
        && mwstSatz == other.mwstSatz;
}

QList<ArchivedLine> OrderArchive::lines(const QString &where, const QList<QVariant> &values,
    std::vector<std::unique_ptr<QSqlQuery>> *keep)
{
    const bool forUpdate = keep != nullptr;
    const SqlDialect &dialect = m_connection.dialect();
    QString sql = selectLines(dialect) + where
        + QStringLiteral(" ORDER BY b.%1, b.%2")
              .arg(dialect.quote(QStringLiteral("BestellungsNr")),
                  dialect.quote(QStringLiteral("IDBestellungen")));
    // Locked rows are read only inside the cancel's transaction. SQLite's write transaction holds
    // the file's only write lock already; the server locks the order's rows, so that a client
    // changing them meanwhile waits or is seen.
    if (forUpdate && dialect.kind() == SqlDialect::Kind::PostgreSQL)
        sql += QStringLiteral(" FOR UPDATE OF b");
    std::vector<std::unique_ptr<QSqlQuery>> own;
    std::vector<std::unique_ptr<QSqlQuery>> &statements = keep ? *keep : own;
    statements.push_back(std::make_unique<QSqlQuery>(m_connection.prepare(sql)));
    QSqlQuery &query = *statements.back();
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(int(i), values.at(i));
    m_connection.exec(query);

    std::vector<const Column *> columns;
    for (const Selected &selected : SelectedColumns)
        columns.push_back(&column(selected.table, selected.name));
    const auto field = [&](int index) {
        return dialect.fromStorage(*columns[std::size_t(index)], query.value(index));
    };
    const auto text = [&](int index) {
        const QVariant value = query.value(index);
        return value.isNull() ? QString() : value.toString();
    };
    QList<ArchivedLine> result;
    while (query.next()) {
        ArchivedLine line;
        line.idBestellungen = field(0).toInt32();
        line.bestellungsNr = field(1).toInt16();
        const FieldValue datum = field(2);
        if (!datum.isNull())
            line.bestellDatum = datum.toDate().date();
        const FieldValue kunde = field(3);
        line.idKunde = kunde.isNull() ? 0 : kunde.toInt32();
        line.nachname = text(4);
        line.vorname = text(5);
        line.strasse = text(6);
        line.plz = text(7);
        line.ort = text(8);
        const FieldValue stueck = field(9);
        line.stueck = stueck.isNull() ? 0 : stueck.toInt32();
        const FieldValue artikel = field(10);
        line.idArtikel = artikel.isNull() ? 0 : artikel.toInt32();
        line.artikelnummer = text(11);
        line.artikelname = text(12);
        line.kategorie = text(13);
        const FieldValue preis = field(14);
        if (!preis.isNull())
            line.nettoPreis = preis.toCurrency();
        const FieldValue mwst = field(15);
        if (!mwst.isNull())
            line.mwst = mwst.toInt16();
        result.append(std::move(line));
    }
    return result;
}

QList<ArchivedLine> OrderArchive::linesOfCustomer(qint32 idKunde)
{
    return lines(QStringLiteral(" AND b.%1 = ?")
                     .arg(m_connection.dialect().quote(QStringLiteral("IDKunde"))),
        { idKunde }, nullptr);
}

QList<ArchivedLine> OrderArchive::linesBetween(QDate from, QDate to)
{
    const SqlDialect &dialect = m_connection.dialect();
    const Column &datum = column(Table::Bestellungen, "bestellDatum");
    return lines(QStringLiteral(" AND b.%1 BETWEEN ? AND ?").arg(dialect.quote(datum.name)),
        { dialect.toStorage(datum, FieldValue(DateValue::fromDate(from))),
            dialect.toStorage(datum, FieldValue(DateValue::fromDate(to))) },
        nullptr);
}

QList<ArchivedLine> OrderArchive::linesOfOrder(qint16 bestellungsNr)
{
    return lines(QStringLiteral(" AND b.%1 = ?")
                     .arg(m_connection.dialect().quote(QStringLiteral("BestellungsNr"))),
        { int(bestellungsNr) }, nullptr);
}

OrderArchive::CancelOutcome OrderArchive::cancel(qint16 bestellungsNr,
    const QList<ArchivedLine> &asShown, const std::function<void()> &afterCheck)
{
    const SqlDialect &dialect = m_connection.dialect();
    const QString number = dialect.quote(QStringLiteral("BestellungsNr"));
    // The statements outlive the rollback: PostgreSQL cannot free one inside a failed transaction.
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    m_connection.beginWriteTransaction();
    try {
        // The same lock as an order store takes: stores and cancels of this program wait for
        // each other.
        const QString lock = dialect.orderStatement(OrderStatement::LockOrderStore);
        if (!lock.isEmpty()) {
            statements.push_back(std::make_unique<QSqlQuery>(m_connection.prepare(lock)));
            m_connection.exec(*statements.back());
        }
        const QList<ArchivedLine> stored = lines(
            QStringLiteral(" AND b.%1 = ?").arg(number), { int(bestellungsNr) }, &statements);
        bool same = !stored.isEmpty() && stored.size() == asShown.size();
        for (qsizetype i = 0; same && i < stored.size(); ++i)
            same = stored.at(i).sameStoredRow(asShown.at(i));
        if (!same) {
            m_connection.rollback();
            return CancelOutcome::ChangedElsewhere;
        }
        if (afterCheck)
            afterCheck();
        statements.push_back(std::make_unique<QSqlQuery>(m_connection.prepare(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                .arg(dialect.quote(Schema::table(Table::Bestellungen).name), number))));
        QSqlQuery &remove = *statements.back();
        remove.bindValue(0, int(bestellungsNr));
        m_connection.exec(remove);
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
