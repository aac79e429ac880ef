#include "data/SqliteFunctions.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <limits>

namespace {

QString textOf(sqlite3_value *value)
{
    const auto *data = static_cast<const QChar *>(sqlite3_value_text16(value));
    const int bytes = sqlite3_value_bytes16(value);
    return data ? QString(data, bytes / int(sizeof(QChar))) : QString();
}

void fold(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString folded = textOf(argv[0]).toCaseFolded();
    // Folding can lengthen a text (ß → ss), so a text near SQLite's limit may no longer fit.
    const qsizetype bytes = folded.size() * qsizetype(sizeof(QChar));
    if (bytes > std::numeric_limits<int>::max()) {
        sqlite3_result_error_toobig(context);
        return;
    }
    sqlite3_result_text16(context, folded.utf16(), int(bytes), SQLITE_TRANSIENT);
}

int compareCaseInsensitive(void *, int leftBytes, const void *left, int rightBytes, const void *right)
{
    const QStringView a(static_cast<const QChar *>(left), leftBytes / qsizetype(sizeof(QChar)));
    const QStringView b(static_cast<const QChar *>(right), rightBytes / qsizetype(sizeof(QChar)));
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded : a.compare(b, Qt::CaseSensitive);
}

} // namespace

namespace SqliteFunctions {

bool install(const QSqlDatabase &database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        return false;
    // A double-quoted name that matches no column must fail, not be read as a text.
    if (sqlite3_db_config(connection, SQLITE_DBCONFIG_DQS_DML, 0, nullptr) != SQLITE_OK
        || sqlite3_db_config(connection, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr) != SQLITE_OK)
        return false;
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(connection, FoldFunction, 1, flags, nullptr, fold, nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_create_collation_v2(connection, CaseInsensitiveCollation, SQLITE_UTF16, nullptr,
                                           compareCaseInsensitive, nullptr) == SQLITE_OK;
}

} // namespace SqliteFunctions
