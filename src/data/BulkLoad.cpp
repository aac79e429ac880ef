/*
 * Wraps a bulk write in one transaction and runs the dialect's step lists around it. The
 * constructor changes the session, begins the transaction and pauses the upkeep; commit() makes up
 * for what was left out, looks for broken references and commits. m_open records that a
 * transaction still has to be ended, m_sessionChanged that settings still have to be put back.
 * rollback() and restoreSession() go by these flags, so the destructor can call them again after a
 * commit or an earlier rollback without effect.
 */
#include "data/BulkLoad.h"

#include "data/BulkLoadSql.h"
#include "data/Connection.h"
#include "data/CustomerListSql.h"
#include "data/KundoraError.h"
#include "data/Recordset.h"
#include "data/SqlDialect.h"

#include <QSqlQuery>
#include <QVariant>

void CustomerUpkeep::pause(Connection &connection)
{
    if (connection.hasCustomerSortKey()) {
        for (const Statement statement : connection.dialect().bulkLoad().steps().sortKeyAtStart)
            connection.execute(statement);
    }
    // Each row written would update the index once; it is built once at the end instead.
    if (connection.hasCustomerSearchText()) {
        for (const QString &sql : connection.dialect().customerList().stopSearchIndex())
            connection.run(sql);
    }
}

void CustomerUpkeep::makeUp(Connection &connection)
{
    if (connection.hasCustomerSortKey()) {
        for (const Statement statement :
            connection.dialect().bulkLoad().steps().sortKeyBeforeCommit)
            connection.execute(statement);
    }
    if (connection.hasCustomerSearchText()) {
        const CustomerListSql &list = connection.dialect().customerList();
        bool allStale = false;
        // An empty text means there is no query to ask; then, or when the query returns no row,
        // allStale stays false.
        if (!list.searchIndexStale().isEmpty()) {
            QSqlQuery stale = connection.prepare(list.searchIndexStale());
            connection.exec(stale);
            allStale = stale.next() && stale.value(0).toBool();
        }
        for (const QString &sql : list.rebuildSearchIndex(allStale))
            connection.run(sql);
    }
}

BulkLoad::BulkLoad(Connection &connection)
    : m_connection(connection)
{
    const BulkLoadSql::Steps steps = m_connection.dialect().bulkLoad().steps();
    try {
        // Set before the first setting is sent, so that a failure halfway through the list still
        // gets the settings put back.
        m_sessionChanged = !steps.beforeTransaction.isEmpty();
        for (const Statement statement : steps.beforeTransaction)
            m_connection.execute(statement);
        m_connection.beginTransaction();
        m_open = true;
        for (const Statement statement : steps.atStart)
            m_connection.execute(statement);
        CustomerUpkeep::pause(m_connection);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the cleanup has to happen
        // here.
        rollback();
        throw;
    }
}

BulkLoad::~BulkLoad()
{
    rollback();
}

void BulkLoad::commit()
{
    const BulkLoadSql::Steps steps = m_connection.dialect().bulkLoad().steps();
    try {
        for (const Statement statement : steps.beforeCommit)
            m_connection.execute(statement);
        CustomerUpkeep::makeUp(m_connection);
        // Runs after the last write but before the commit, while a rollback can still undo the
        // load. Only the first violation is reported.
        if (steps.violations) {
            Recordset violations(m_connection, *steps.violations);
            if (!violations.eof()) {
                throw KundoraError::dataAccess(
                    QStringLiteral("Der Datensatz %1 in „%2“ verweist auf einen Datensatz in „%3“, "
                                   "den es nicht gibt. "
                                   "Es wurde nichts gespeichert.")
                        .arg(violations.field(1).toText(), violations.field(0).toText(),
                            violations.field(2).toText()));
            }
        }
        m_connection.commit();
        // Cleared only after the commit succeeded: if it throws, rollback() still finds the
        // transaction open.
        m_open = false;
    } catch (...) {
        rollback();
        throw;
    }
    restoreSession();
}

void BulkLoad::rollback() noexcept
{
    if (m_open) {
        m_connection.rollback();
        m_open = false;
    }
    // Has to follow the rollback, because SQLite ignores a change of foreign_keys inside a
    // transaction.
    restoreSession();
}

void BulkLoad::restoreSession() noexcept
{
    if (!m_sessionChanged || !m_connection.isOpen())
        return;
    // Cleared before the loop, so a second call does not send the settings again.
    m_sessionChanged = false;
    for (const Statement statement : m_connection.dialect().bulkLoad().steps().afterTransaction) {
        try {
            m_connection.execute(statement);
        } catch (...) {
            // A connection that cannot take a setting any more is of no use to anyone; what
            // matters on this path is the error that brought us here.
        }
    }
}
