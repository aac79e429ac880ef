#include "data/SchemaStep.h"

#include "data/ArticleListSql.h"
#include "data/Connection.h"
#include "data/CustomerListSql.h"
#include "data/KundoraError.h"
#include "data/Schema.h"
#include "data/SchemaSql.h"
#include "data/SortKeyProgress.h"
#include "data/SqlDialect.h"
#include "data/SqliteFunctions.h"

#include <QHash>
#include <QScopeGuard>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <algorithm>

namespace {

SchemaStep::WriteHook &writeHook()
{
    static SchemaStep::WriteHook hook;
    return hook;
}

// Every statement that changes the database goes through here.
void write(Connection &connection, const QString &sql)
{
    if (writeHook())
        writeHook()(sql);
    connection.run(sql);
}

QList<QStringList> rows(
    Connection &connection, const QString &sql, const QString &parameter = QString())
{
    QSqlQuery query = connection.prepare(sql);
    if (!parameter.isNull())
        query.bindValue(0, parameter);
    connection.exec(query);
    QList<QStringList> result;
    while (query.next()) {
        QStringList row;
        for (int i = 0, n = query.record().count(); i < n; ++i)
            row << query.value(i).toString();
        result << row;
    }
    return result;
}

QString unchanged()
{
    return QStringLiteral(" An der Datenbank wurde nichts geändert.");
}

// Every column the program needs, with the declared type it was made with; other columns are
// the database owner's business.
// Columns that a later version adds may be missing from an earlier one: its upgrade adds them.
void checkShape(Connection &connection, const TableInfo &table, int version)
{
    const SchemaSql &sql = connection.dialect().schema();
    QHash<QString, QString> found;
    for (const QStringList &row : rows(connection, sql.tableColumns(), table.name))
        found.insert(row.value(0), row.value(1));
    QList<Column> columns = table.columns;
    const bool pricesExpected = version >= 5;
    if (table.table == Table::Bestellungen)
        columns << Schema::orderLinePrices();
    for (const Column &column : std::as_const(columns)) {
        const QString expected = sql.declaredType(column);
        QString problem;
        const auto it = found.constFind(column.name);
        const bool added = table.table == Table::Bestellungen
            && std::any_of(Schema::orderLinePrices().cbegin(), Schema::orderLinePrices().cend(),
                [&column](const Column &price) { return price.name == column.name; });
        if (it == found.constEnd() && added && !pricesExpected)
            continue;
        if (it == found.constEnd())
            problem = QStringLiteral("Die Spalte „%1“ fehlt.").arg(column.name);
        else if (SchemaSql::normalizedType(*it) != SchemaSql::normalizedType(expected))
            problem = QStringLiteral("Die Spalte „%1“ hat den Typ „%2“, Kundora braucht „%3“.")
                          .arg(column.name, *it, expected);
        if (!problem.isEmpty()) {
            throw KundoraError::dataAccess(
                QStringLiteral("Die Tabelle „%1“ der Datenbank „%2“ hat nicht die Form, die "
                               "Kundora braucht: %3")
                    .arg(table.name, connection.setting().description(), problem)
                + unchanged());
        }
    }
}

bool firstValueIsTrue(const QList<QStringList> &found)
{
    return !found.isEmpty() && QVariant(found.constFirst().value(0)).toBool();
}

// The name of the note on the folding that built the stored sort keys.
QString foldingNote()
{
    return QStringLiteral("Sortierschlüssel");
}

// Gives every text without its key one, in parts that each commit, so that a step stopped in
// the middle (the program killed) keeps what it did and the next start goes on from there.
// Each part takes the next rows without keys in the order of the customer keys.
void fillSortKeys(Connection &connection)
{
    const CustomerListSql &list = connection.dialect().customerList();
    // each key's index answers this at once; the count would read the table
    if (!firstValueIsTrue(rows(connection, list.sortKeyMissing())))
        return;
    const QList<QStringList> counted = rows(connection, list.sortKeysMissing());
    const qint32 missing = counted.isEmpty() ? 0 : counted.constFirst().value(0).toInt();
    if (missing <= 0)
        return;
    SortKeyProgress::report(0, missing);
    const auto ended = qScopeGuard([missing] { SortKeyProgress::report(-1, missing); });
    // Kept up while the keys are written, every part would rewrite pages all over the list's
    // indexes, and the write-ahead journal would grow by nearly their whole size with each
    // part; makeSortKeyIndexes makes them again once every key is there.
    if (missing > SchemaStep::SortKeyPart / 10) {
        connection.beginTransaction();
        for (const QString &sql : list.dropSortKeyIndexes())
            write(connection, sql);
        connection.commit();
    }
    qint32 done = 0;
    qint64 after = 0;
    while (done < missing) {
        // what fails rolls back the part under way alone (keepSortKeys)
        connection.beginTransaction();
        QSqlQuery last = connection.prepare(list.lastKeyOfPart());
        last.bindValue(0, after);
        last.bindValue(1, SchemaStep::SortKeyPart);
        connection.exec(last);
        if (!last.next() || last.value(0).isNull()) {
            connection.commit();
            break;
        }
        const qint64 upTo = last.value(0).toLongLong();
        if (writeHook())
            writeHook()(list.fillSortKeys());
        QSqlQuery part = connection.prepare(list.fillSortKeys());
        part.bindValue(0, after);
        part.bindValue(1, upTo);
        connection.exec(part);
        const int given = part.numRowsAffected();
        connection.commit();
        after = upTo;
        if (given <= 0)
            break;
        done = std::min(missing, done + given);
        SortKeyProgress::report(done, missing);
    }
}

// While it lives, the connection's index builds sort with helper threads. It changes how
// SQLite works, not what it writes, so it passes no write hook; failing to end it costs only
// the threads, until the connection closes.
class SortHelpers
{
public:
    explicit SortHelpers(Connection &connection)
        : m_connection(connection)
    {
        const QString on = connection.dialect().customerList().sortWithHelpers();
        if (!on.isEmpty())
            connection.run(on);
    }
    ~SortHelpers()
    {
        const QString off = m_connection.dialect().customerList().sortAlone();
        if (off.isEmpty())
            return;
        try {
            m_connection.run(off);
        } catch (const KundoraError &) { }
    }
    SortHelpers(const SortHelpers &) = delete;
    SortHelpers &operator=(const SortHelpers &) = delete;

private:
    Connection &m_connection;
};

// The list's indexes, made once every key is there (an index kept up while a million keys are
// written costs many times one made after them); the index of the surnames alone goes. Each
// is committed on its own, so that the write-ahead journal holds one index at a time.
void makeSortKeyIndexes(Connection &connection)
{
    const CustomerListSql &list = connection.dialect().customerList();
    if (firstValueIsTrue(rows(connection, list.sortKeyIndexesPresent())))
        return;
    const SortHelpers helpers(connection);
    for (const QString &sql : list.createSortKeyIndexes()) {
        connection.beginTransaction();
        try {
            write(connection, sql);
            connection.commit();
        } catch (const KundoraError &) {
            connection.rollback();
            throw;
        }
    }
}

// Whether the list may sort by the stored keys. Keys that another folding built, or a file
// that does not say which, are built anew with this program's; texts another program wrote
// have no key and get theirs. Until then the list sorts without the stored keys, or (where
// only some keys are missing) finds out for itself, so failing here (another program holding
// the file, say) costs only time, never the order.
bool keepSortKeys(Connection &connection)
{
    const CustomerListSql &list = connection.dialect().customerList();
    const SchemaSql &schemaSql = connection.dialect().schema();
    const QString folding = SqliteFunctions::sortKeyFolding();
    bool sameFolding = false;
    try {
        if (firstValueIsTrue(rows(connection, schemaSql.notesPresent()))) {
            const QList<QStringList> noted = rows(connection, schemaSql.readNote(), foldingNote());
            sameFolding = !noted.isEmpty() && noted.constFirst().value(0) == folding;
        }
        if (connection.isReadOnly())
            return sameFolding;
        if (sameFolding) {
            fillSortKeys(connection);
            makeSortKeyIndexes(connection);
            return true;
        }
        connection.beginTransaction();
        for (const QString &sql : list.dropSortKeyIndexes())
            write(connection, sql);
        write(connection, list.rebuildSortKeys());
        {
            const SortHelpers helpers(connection);
            for (const QString &sql : list.createSortKeyIndexes())
                write(connection, sql);
        }
        const QStringList note = schemaSql.writeNote();
        for (qsizetype i = 0; i + 1 < note.size(); ++i)
            write(connection, note.at(i));
        if (writeHook())
            writeHook()(note.constLast());
        QSqlQuery query = connection.prepare(note.constLast());
        query.bindValue(0, foldingNote());
        query.bindValue(1, folding);
        connection.exec(query);
        connection.commit();
        return true;
    } catch (const KundoraError &) {
        connection.rollback();
    }
    return sameFolding;
}

// Where the step to schema 6 left the unique index on the article numbers out, because another
// program had stored a number twice, the first open after the duplicates are gone makes it.
// One catalog row while the index is there. Failing here (a duplicate stored meanwhile, a
// login that may not add indexes) costs nothing: the article store keeps the rule itself.
void mendArticleNumberIndex(Connection &connection)
{
    const SchemaSql &schemaSql = connection.dialect().schema();
    if (connection.isReadOnly())
        return;
    try {
        if (firstValueIsTrue(rows(connection, schemaSql.articleNumberIndexPresent())))
            return;
        if (!schemaSql.tablesOwned().isEmpty()
            && !firstValueIsTrue(rows(connection, schemaSql.tablesOwned())))
            return;
        connection.beginTransaction();
        if (firstValueIsTrue(rows(connection, schemaSql.articleNumbersDistinct())))
            write(connection, schemaSql.articleNumberIndex());
        connection.commit();
    } catch (const KundoraError &) {
        connection.rollback();
    }
}

// Where the database has a trigram index (PostgreSQL with pg_trgm), the index of a search text
// (the customers', the articles') is made once the text is there and this login may make it;
// otherwise the filter reads every row, which finds the same. Failing here costs only time.
void keepTrigramIndex(Connection &connection, const QString &wantedSql,
    const std::function<QString(const QString &)> &index)
{
    const CustomerListSql &list = connection.dialect().customerList();
    if (wantedSql.isEmpty())
        return;
    try {
        const QList<QStringList> wanted = rows(connection, wantedSql);
        if (!firstValueIsTrue(wanted) || wanted.constFirst().value(1).isEmpty())
            return;
        connection.beginTransaction();
        write(connection, list.createTrigramExtension(wanted.constFirst().value(1)));
        const QList<QStringList> operators = rows(connection, list.trigramOperatorsSchema());
        if (!operators.isEmpty())
            write(connection, index(operators.constFirst().value(0)));
        connection.commit();
    } catch (const KundoraError &) {
        connection.rollback();
    }
}

void keepTrigramIndexes(Connection &connection)
{
    const CustomerListSql &customers = connection.dialect().customerList();
    keepTrigramIndex(connection, customers.trigramIndexWanted(),
        [&customers](const QString &schema) { return customers.createTrigramIndex(schema); });
    const ArticleListSql &articles = ArticleListSql::of(connection.dialect().kind());
    keepTrigramIndex(connection, articles.trigramIndexWanted(),
        [&articles](const QString &schema) { return articles.createTrigramIndex(schema); });
}

bool presentRow(Connection &connection, const QString &sql)
{
    return !sql.isEmpty() && firstValueIsTrue(rows(connection, sql));
}

// Whether the database is of this version at the end.
bool runOnce(Connection &connection, bool mayRetry)
{
    const SchemaSql &schemaSql = connection.dialect().schema();
    const bool isFile = connection.dialect().kind() == SqlDialect::Kind::SQLite;
    const QString where = QStringLiteral("„%1“").arg(connection.setting().description());

    QStringList names;
    for (const QStringList &row : rows(connection, schemaSql.tableNames()))
        names << row.value(0);
    const QString versionTable = schemaSql.versionTable();
    const bool hasVersionStore = versionTable.isEmpty() || names.removeAll(versionTable) > 0;
    names.removeAll(schemaSql.notesTable());
    // A login that was given rights on the three tables alone cannot read the version; it
    // works on tables that fit, and leaves everything else to the owner.
    bool versionHidden = false;
    if (hasVersionStore && !schemaSql.versionReadable().isEmpty()) {
        const QList<QStringList> readable = rows(connection, schemaSql.versionReadable());
        versionHidden = readable.isEmpty() || !QVariant(readable.constFirst().value(0)).toBool();
    }
    int version = 0;
    if (hasVersionStore && !versionHidden) {
        const QList<QStringList> found = rows(connection, schemaSql.readVersion());
        version = found.isEmpty() ? 0 : found.constFirst().value(0).toInt();
    }

    QList<Table> present;
    QList<Table> missing;
    for (Table table : Schema::allTables()) {
        if (names.removeAll(Schema::table(table).name) > 0)
            present << table;
        else
            missing << table;
    }

    if (isFile && present.isEmpty() && (!names.isEmpty() || version != 0)) {
        const QString what = names.isEmpty()
            ? QStringLiteral("Sie trägt die Versionsnummer eines anderen Programms und keine "
                             "Tabelle von Kundora")
            : QStringLiteral("Sie enthält andere Tabellen, aber keine von Kundora");
        throw KundoraError::dataAccess(QStringLiteral(
            "Die Datei %1 ist keine Kundora-Datenbank: %2. Kundora hat nichts an ihr geändert.")
                                           .arg(where, what));
    }
    if (version > Schema::Version) {
        throw KundoraError::dataAccess(
            QStringLiteral(
                "Die Datenbank %1 stammt von einer neueren Kundora-Version (Schema %2, dieses "
                "Programm kennt Schema %3). Bitte verwenden Sie die neuere Version.")
                .arg(where)
                .arg(version)
                .arg(Schema::Version)
            + unchanged());
    }
    for (Table table : std::as_const(present))
        checkShape(connection, Schema::table(table), version);

    const bool needsWrite = !missing.isEmpty() || (version < Schema::Version && !versionHidden);
    if (needsWrite && missing.isEmpty() && !schemaSql.tablesOwned().isEmpty()) {
        // Only the owner may change a table's shape; the right to create tables does not help.
        const QList<QStringList> owned = rows(connection, schemaSql.tablesOwned());
        if (owned.isEmpty() || !QVariant(owned.constFirst().value(0)).toBool())
            return false; // the owner's next start records the version; until then the tables serve
                          // as they are
    }
    if (needsWrite && connection.isReadOnly()) {
        if (!missing.isEmpty()) {
            throw KundoraError::dataAccess(
                QStringLiteral("Der Datenbank %1 fehlt die Tabelle „%2“, und Kundora kann sie "
                               "nicht anlegen, weil sich die Datei nur lesen lässt.")
                    .arg(where, Schema::table(missing.constFirst()).name));
        }
        return false; // an older file is viewed as it is
    }
    if (needsWrite && !schemaSql.createRight().isEmpty()) {
        const QList<QStringList> right = rows(connection, schemaSql.createRight());
        const bool mayCreate = !right.isEmpty() && QVariant(right.constFirst().value(0)).toBool();
        if (!mayCreate) {
            if (!missing.isEmpty()) {
                const QString schema = right.isEmpty() ? QString() : right.constFirst().value(1);
                if (schema.isEmpty()) {
                    throw KundoraError::dataAccess(QStringLiteral(
                        "In der Datenbank %1 fehlen die Tabellen von Kundora, und es ist kein "
                        "Schema gewählt, in dem sie angelegt werden könnten (search_path).")
                                                       .arg(where));
                }
                throw KundoraError::dataAccess(
                    QStringLiteral("In der Datenbank %1 fehlen die Tabellen von Kundora, und Ihnen "
                                   "fehlt das Recht, sie anzulegen "
                                   "(das Recht CREATE im Schema „%2“). Bitte lassen Sie Kundora "
                                   "einmal vom Eigentümer der "
                                   "Datenbank starten, oder lassen Sie sich dieses Recht geben.")
                        .arg(where, schema));
            }
            // the owner's next start records the version; until then the tables serve as they are
            return false;
        }
    }

    if (needsWrite) {
        try {
            // SQLite: the write lock at once, so that another program's write is waited for; a
            // read turning into a write would be refused on the spot instead.
            connection.beginWriteTransaction();
            for (Table table : Schema::allTables()) {
                if (missing.contains(table)) {
                    for (const QString &sql : schemaSql.create(table))
                        write(connection, sql);
                }
            }
            for (int from = present.isEmpty() ? Schema::Version : version; from < Schema::Version;
                 ++from) {
                for (const SchemaSql::UpgradeStatement &statement :
                    schemaSql.upgrade(from, missing)) {
                    if (statement.onlyIf.isEmpty()
                        || firstValueIsTrue(rows(connection, statement.onlyIf)))
                        write(connection, statement.sql);
                }
            }
            for (const QString &sql : schemaSql.writeVersion(Schema::Version, !hasVersionStore))
                write(connection, sql);
            connection.commit();
        } catch (const KundoraError &) {
            connection.rollback();
            // An early database whose tables fit serves as it is when this login may not
            // record the version (not the tables' owner, say).
            if (missing.isEmpty() && version == 0)
                return false;
            // another program run may have made the tables at the same moment: look again
            if (!mayRetry)
                throw;
            return runOnce(connection, false);
        }
    }
    // only now that the file is ours or new
    if (!connection.isReadOnly()) {
        for (const QString &sql : schemaSql.fileSetup())
            connection.run(sql);
    }
    return needsWrite || version == Schema::Version;
}

} // namespace

namespace SchemaStep {

DatabaseStatus run(Connection &connection)
{
    // A start that waits for another program's lock is refused after one limit, not one for
    // each statement that meets the lock (the write's retry among them).
    connection.shareLockWaits(true);
    const auto unshared = qScopeGuard([&connection] { connection.shareLockWaits(false); });
    if (runOnce(connection, true)) {
        mendArticleNumberIndex(connection);
        if (!connection.isReadOnly())
            keepTrigramIndexes(connection);
    }
    DatabaseStatus status;
    status.readOnly = connection.isReadOnly();
    // What the tables have, not what their version promises: a login that may not upgrade
    // them works on them as they are.
    status.customerSearchText
        = presentRow(connection, connection.dialect().customerList().searchIndexPresent());
    status.articleSearchText = presentRow(
        connection, ArticleListSql::of(connection.dialect().kind()).searchTextPresent());
    // Both price columns, as the catalog has them (a login that may not upgrade works without).
    QStringList orderColumns;
    for (const QStringList &row : rows(connection, connection.dialect().schema().tableColumns(),
             Schema::table(Table::Bestellungen).name))
        orderColumns << row.value(0);
    status.orderLinePrices
        = std::all_of(Schema::orderLinePrices().cbegin(), Schema::orderLinePrices().cend(),
            [&orderColumns](const Column &column) { return orderColumns.contains(column.name); });
    const QString sortKey = connection.dialect().customerList().sortKeyPresent();
    if (!sortKey.isEmpty())
        status.customerSortKey
            = firstValueIsTrue(rows(connection, sortKey)) && keepSortKeys(connection);
    return status;
}

void setWriteHook(WriteHook hook)
{
    writeHook() = std::move(hook);
}

} // namespace SchemaStep
