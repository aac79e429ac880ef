#include "data/SqliteFunctions.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <sqlite3.h>

#include <limits>
#include <memory>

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

// Big-endian code units compare by memcmp as QString compares them.
void appendBigEndian(QByteArray &key, QStringView text)
{
    const qsizetype at = key.size();
    key.resize(at + 2 * text.size());
    char *out = key.data() + at;
    for (const QChar c : text) {
        *out++ = char(c.unicode() >> 8);
        *out++ = char(c.unicode() & 0xff);
    }
}

// The folded text, a zero unit, the text itself: folded texts decide, and equal ones are
// ordered by their own units, as compareCaseInsensitive does; a text that is the start of
// another sorts first, since the zero unit sorts below every other.
void sortKey(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // Most texts are plain ASCII: read as SQLite stores them and folded by hand, without a
    // conversion or an allocation.
    const auto *utf8 = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    bool ascii = utf8 != nullptr;
    for (int i = 0; ascii && i < bytes; ++i)
        ascii = utf8[i] < 0x80;
    if (ascii) {
        QVarLengthArray<char, 512> key(4 * qsizetype(bytes) + 2);
        char *folded = key.data();
        char *original = folded + 2 * bytes + 2;
        for (int i = 0; i < bytes; ++i) {
            const unsigned char c = utf8[i];
            folded[2 * i] = 0;
            folded[2 * i + 1] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            original[2 * i] = 0;
            original[2 * i + 1] = char(c);
        }
        folded[2 * bytes] = folded[2 * bytes + 1] = 0;
        sqlite3_result_blob(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        return;
    }
    const QString text = textOf(argv[0]);
    QByteArray key;
    key.reserve(4 * text.size() + 2);
    appendBigEndian(key, text.toCaseFolded());
    key.append(2, '\0');
    appendBigEndian(key, text);
    sqlite3_result_blob(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// SQLite hands the needle back here once it is done with it.
void deleteText(void *text)
{
    std::default_delete<QString>()(static_cast<QString *>(text));
}

void contains(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const QString text = textOf(argv[0]).toCaseFolded();
    if (const auto *needle = static_cast<const QString *>(sqlite3_get_auxdata(context, 1))) {
        sqlite3_result_int(context, text.contains(*needle) ? 1 : 0);
        return;
    }
    auto needle = std::make_unique<QString>(textOf(argv[1]).toCaseFolded());
    sqlite3_result_int(context, text.contains(*needle) ? 1 : 0);
    // Last: SQLite may drop the needle before this call returns.
    sqlite3_set_auxdata(context, 1, needle.release(), deleteText);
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
            && sqlite3_create_function_v2(connection, SortKeyFunction, 1, flags, nullptr, sortKey, nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_create_function_v2(connection, ContainsFunction, 2, flags, nullptr, contains, nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_create_collation_v2(connection, CaseInsensitiveCollation, SQLITE_UTF16, nullptr,
                                           compareCaseInsensitive, nullptr) == SQLITE_OK;
}

} // namespace SqliteFunctions
