#include "data/ImportStore.h"

#include "data/ArticleStore.h"
#include "data/BulkLoad.h"
#include "data/BulkLoadSql.h"
#include "data/KundoraError.h"
#include "data/RowWriter.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "data/StoreSql.h"

#include <QScopeGuard>
#include <QSqlQuery>

#include <memory>
#include <vector>

namespace {

// A null QString would be stored as NULL; the program's own editors store ''.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// An empty field of the file is stored as an empty text, not as NULL.
ArticleRow written(ArticleRow row)
{
    row.nummer = text(row.nummer);
    row.name = text(row.name);
    row.kategorie = text(row.kategorie);
    return row;
}

QList<FieldValue> customerValues(const CustomerRow &row)
{
    QList<FieldValue> values;
    for (const Column &column : Schema::table(Table::Kunden).columns) {
        if (column.name == u"Nachname")
            values.append(text(row.nachname));
        else if (column.name == u"Vorname")
            values.append(text(row.vorname));
        else if (column.name == u"Straße")
            values.append(text(row.strasse));
        else if (column.name == u"PLZ")
            values.append(text(row.plz));
        else if (column.name == u"Ort")
            values.append(text(row.ort));
        else if (column.name == u"Geburtsdatum")
            values.append(row.geburtsdatum ? FieldValue(*row.geburtsdatum) : FieldValue());
        else if (column.name == u"Telefonnummer")
            values.append(text(row.telefonnummer));
        else
            values.append(FieldValue()); // the key, which is not written
    }
    return values;
}

} // namespace

bool ImportStore::addCustomers(const QList<CustomerRow> &customers, const Progress &progress)
{
    const qint64 total = customers.size();
    const bool embedded = m_connection.setting().isEmbedded();
    // The pages of the list's indexes stay in memory instead of being written out and read
    // back within the transaction.
    if (embedded)
        m_connection.execute(Statement::LargePageCache);
    const auto normalCache = qScopeGuard([&]() noexcept {
        try {
            if (embedded && m_connection.isOpen())
                m_connection.execute(Statement::NormalPageCache);
        } catch (...) {
            // What matters on a failing path is the error that brought us here.
        }
    });
    m_connection.beginWriteTransaction();
    try {
        // The search index, sort keys and list indexes are made once at the end, far cheaper
        // than row by row for many rows (100,000 into as many stored: 4 s against 13 s on
        // SQLite); for a few rows into a large table, rebuilding would cost more.
        const bool bulk
            = total * UpkeepPerRowShare >= m_connection.value(Statement::CustomerCount).toInt32();
        if (bulk)
            CustomerUpkeep::pause(m_connection);
        // Gone before the rollback or commit: until then the handle is the writer's alone.
        auto writer = RowWriter::create(m_connection, Table::Kunden);
        for (qsizetype i = 0; i < customers.size(); ++i) {
            if (i % Batch == 0 && progress && !progress(i, total)) {
                writer.reset();
                m_connection.rollback();
                return false;
            }
            writer->write(customerValues(customers.at(i)));
        }
        writer->finish();
        writer.reset();
        if (bulk)
            CustomerUpkeep::makeUp(m_connection);
        if (progress && !progress(total, total)) {
            m_connection.rollback();
            return false;
        }
        m_connection.commit();
        return true;
    } catch (...) {
        m_connection.rollback();
        throw;
    }
}

bool ImportStore::storeArticles(
    const QList<ArticleRow> &added, const QList<ArticleChange> &changed, const Progress &progress)
{
    const SqlDialect &dialect = m_connection.dialect();
    const StoreSql &sql = dialect.stores();
    const TableInfo &artikel = Schema::table(Table::Artikel);
    const int keyIndex = artikel.keyIndex();
    const qint64 total = added.size() + changed.size();
    // The statements outlive the rollback: PostgreSQL cannot free one inside a failed
    // transaction.
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    const auto prepare = [&](const QString &statement) -> QSqlQuery & {
        statements.push_back(std::make_unique<QSqlQuery>(m_connection.prepare(statement)));
        return *statements.back();
    };
    const auto bindRow = [&](QSqlQuery &query, int position, const ArticleRow &row) {
        const ArticleRow stored = written(row);
        for (int i = 0; i < artikel.columns.size(); ++i) {
            if (i != keyIndex)
                query.bindValue(position++,
                    dialect.toStorage(artikel.columns.at(i),
                        ArticleStore::columnValue(stored, artikel.columns.at(i))));
        }
        return position;
    };
    const auto givenUp = [&](qint64 done) {
        if (done % Batch != 0 || !progress || progress(done, total))
            return false;
        m_connection.rollback();
        return true;
    };

    m_connection.beginWriteTransaction();
    try {
        if (const QString lock = sql.articleStatement(ArticleStatement::LockArticleStore);
            !lock.isEmpty())
            m_connection.exec(prepare(lock));
        QSqlQuery &same = prepare(sql.articleStatement(ArticleStatement::SameNumber));
        QSqlQuery &insert = prepare(dialect.insert(Table::Artikel));
        QSqlQuery &update = prepare(dialect.update(Table::Artikel));
        qint64 done = 0;
        for (const ArticleRow &article : added) {
            if (givenUp(done++))
                return false;
            same.bindValue(0, text(article.nummer.trimmed()));
            same.bindValue(1, 0);
            m_connection.exec(same);
            if (same.next())
                throw KundoraError::dataAccess(
                    QStringLiteral("Die Artikelnummer „%1“ ist inzwischen vergeben. Es wurde "
                                   "nichts importiert.")
                        .arg(KundoraError::echo(same.value(1).toString())));
            same.finish();
            bindRow(insert, 0, article);
            m_connection.exec(insert);
            insert.finish();
        }
        for (const ArticleChange &change : changed) {
            if (givenUp(done++))
                return false;
            // Optimistic locking as in the article window: written only while unchanged.
            int position = bindRow(update, 0, change.article);
            update.bindValue(
                position++, dialect.toStorage(artikel.key(), FieldValue(change.original.id)));
            bindRow(update, position, change.original);
            m_connection.exec(update);
            if (update.numRowsAffected() == 0)
                throw KundoraError::dataAccess(
                    QStringLiteral("Der Artikel „%1“ wurde inzwischen an anderer Stelle geändert "
                                   "oder gelöscht. Es wurde nichts importiert.")
                        .arg(KundoraError::echo(change.original.nummer)));
        }
        if (progress && !progress(total, total)) {
            m_connection.rollback();
            return false;
        }
        m_connection.commit();
        return true;
    } catch (...) {
        m_connection.rollback();
        throw;
    }
}
