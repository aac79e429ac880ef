#pragma once

#include "data/ConnectionSetting.h"
#include "data/FieldValue.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

class SqlDialect;
class QSqlQuery;

// The named statements the program sends; their text lives in the dialects.
enum class Statement {
    HighestOrderLineKey, // one value, or no row when Bestellungen is empty
    CustomerCount,
    ArticleCount,
    CustomerKeys, // rows of IDKunde
    ArticleKeys, // rows of IDArtikel
    DeleteOrderLines,
    DeleteArticles,
    DeleteCustomers,
    // Around a bulk load of generated rows (SqlDialect::bulkLoad says which apply).
    LargePageCache,
    NormalPageCache,
    ForeignKeysOff,
    ForeignKeysOn,
    DropOrderLineCustomerIndex,
    DropOrderLineArticleIndex,
    CreateOrderLineCustomerIndex,
    CreateOrderLineArticleIndex,
    ForeignKeyViolations, // rows of (table, row id, referenced table); none when all is well
    OrderLineIndexes, // rows of the names of the indexes on Bestellungen
};

// One open connection; closed by close() or when it goes out of scope, so that a command
// abandoned by an error leaves nothing open. Opening creates missing tables.
class Connection
{
public:
    explicit Connection(const ConnectionSetting &setting = ConnectionSetting::current());
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void close();
    bool isOpen() const;

    const ConnectionSetting &setting() const { return m_setting; }
    const SqlDialect &dialect() const { return *m_dialect; }
    QSqlDatabase database() const;

    // One value of a statement's first row; null when it returns no row.
    FieldValue value(Statement statement);
    // A statement whose result, if any, is not used.
    void execute(Statement statement);

    // Removes the three tables with all their rows and creates them anew, numbering from 1.
    // Only tests use it; the program itself never drops a table.
    void recreateTables();

    void beginTransaction();
    void commit();
    void rollback(); // never throws: it runs on failure paths

    // Prepares and runs queries; a failure becomes a data-access error with the database's
    // own text.
    QSqlQuery prepare(const QString &sql);
    void exec(QSqlQuery &query);

private:
    void open();
    void createMissingTables();
    void run(const QString &sql);

    ConnectionSetting m_setting;
    QString m_name;
    std::unique_ptr<SqlDialect> m_dialect;
    bool m_inTransaction = false;
};
