#pragma once

#include "data/ConnectionSetting.h"
#include "data/FieldValue.h"
#include "data/KundoraError.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

class SqlDialect;
class QSqlError;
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
};

// What the start-up step found.
struct DatabaseStatus
{
    // The SQLite file or its folder cannot be written: the data can be viewed, every write
    // fails with a message that says so.
    bool readOnly = false;
};

// One open connection; closed by close() or when it goes out of scope, so that a command
// abandoned by an error leaves nothing open. Opening runs no schema statement: the first
// connection of a program run to a database runs the schema step once (prepareDatabase).
class Connection
{
public:
    explicit Connection(const ConnectionSetting &setting = ConnectionSetting::current());

    // The start-up step: makes the tables when the database is new, upgrades an older schema,
    // and otherwise only checks that the tables have the columns the program needs. Refuses a
    // database that is not ours with a German message and changes nothing in it then. Runs
    // each time it is called; the result holds for every connection opened with the setting
    // afterwards.
    static DatabaseStatus prepareDatabase(const ConnectionSetting &setting = ConnectionSetting::current());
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

    bool isReadOnly() const { return m_readOnly; }

    void beginTransaction();
    void commit();
    void rollback(); // never throws: it runs on failure paths

    // Prepares and runs queries; a failure becomes a data-access error with the database's
    // own text.
    QSqlQuery prepare(const QString &sql);
    void exec(QSqlQuery &query);
    // Statements without parameters that a database may refuse to prepare (schema, settings).
    void run(const QString &sql);

private:
    enum class Purpose { Work, SchemaStep };
    Connection(const ConnectionSetting &setting, Purpose purpose);
    void open(Purpose purpose);
    void openDriver(Purpose purpose);
    KundoraError failure(const QSqlError &error) const;

    ConnectionSetting m_setting;
    QString m_name;
    std::unique_ptr<SqlDialect> m_dialect;
    bool m_inTransaction = false;
    bool m_readOnly = false;
};
