#include "data/SqliteFunctions.h"

#include <QString>
#include <QVarLengthArray>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

QString textOf(sqlite3_value *value)
{
    const auto *data = static_cast<const QChar *>(sqlite3_value_text16(value));
    const int bytes = sqlite3_value_bytes16(value);
    return data ? QString(data, bytes / int(sizeof(QChar))) : QString();
}

// Folding of U+0000..U+00FF, taken from QString::toCaseFolded itself so that the fast path
// below cannot disagree with it. Qt folds these one to one (ß stays ß, µ becomes Greek mu);
// a code point it folded otherwise is left to the exact path.
constexpr char16_t NotInTable = 0xd800; // a lone surrogate: never a folding of its own

struct Latin1Folding
{
    char16_t unit[256];
};

const Latin1Folding &latin1Folding()
{
    static const Latin1Folding table = [] {
        Latin1Folding t;
        for (char16_t c = 0; c < 256; ++c) {
            const QString folded = QString(QChar(c)).toCaseFolded();
            t.unit[c] = folded.size() == 1 && !folded.at(0).isSurrogate() ? folded.at(0).unicode()
                                                                          : NotInTable;
        }
        return t;
    }();
    return table;
}

// On the stack for the texts of a customer list; longer ones spill to the heap.
using Units = QVarLengthArray<char16_t, 256>;

// Most texts here are German: ASCII and Latin-1 only. Those are read as SQLite stores them
// (UTF-8, no conversion) and folded by the table into stack buffers, without a QString.
// False for a text with anything above U+00FF or invalid UTF-8: it takes the exact path,
// which also keeps SQLite's own reading of malformed text.
bool foldLatin1(sqlite3_value *value, Units &folded, Units *original = nullptr)
{
    const auto *utf8 = sqlite3_value_text(value);
    if (!utf8)
        return false;
    const int bytes = sqlite3_value_bytes(value);
    const Latin1Folding &table = latin1Folding();
    // Each code point takes at least one byte and folds to one unit.
    folded.resize(bytes);
    if (original)
        original->resize(bytes);
    qsizetype size = 0;
    for (int i = 0; i < bytes; ++size) {
        unsigned c = utf8[i];
        if (c < 0x80) {
            ++i;
        } else if ((c == 0xc2 || c == 0xc3) && i + 1 < bytes && (utf8[i + 1] & 0xc0) == 0x80) {
            c = ((c & 0x1f) << 6) | (utf8[i + 1] & 0x3f);
            i += 2;
        } else {
            return false;
        }
        const char16_t unit = table.unit[c];
        if (unit == NotInTable)
            return false;
        folded[size] = unit;
        if (original)
            (*original)[size] = char16_t(c);
    }
    folded.resize(size);
    if (original)
        original->resize(size);
    return true;
}

// Only for units that are not surrogates, as the fast path's are.
char *putUtf8(char *out, char16_t unit)
{
    if (unit < 0x80) {
        *out++ = char(unit);
    } else if (unit < 0x800) {
        *out++ = char(0xc0 | (unit >> 6));
        *out++ = char(0x80 | (unit & 0x3f));
    } else {
        *out++ = char(0xe0 | (unit >> 12));
        *out++ = char(0x80 | ((unit >> 6) & 0x3f));
        *out++ = char(0x80 | (unit & 0x3f));
    }
    return out;
}

void fold(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    if (Units folded; foldLatin1(argv[0], folded)) {
        // Handed back as UTF-8, the database's encoding, so SQLite need not convert it.
        QVarLengthArray<char, 512> utf8(3 * folded.size());
        char *end = utf8.data();
        for (const char16_t unit : folded)
            end = putUtf8(end, unit);
        const qsizetype bytes = end - utf8.data();
        if (bytes > std::numeric_limits<int>::max()) {
            sqlite3_result_error_toobig(context);
            return;
        }
        sqlite3_result_text(context, utf8.constData(), int(bytes), SQLITE_TRANSIENT);
        return;
    }
    const QString folded = textOf(argv[0]).toCaseFolded();
    // A folded text need not be as long as the text, so one near SQLite's limit may not fit.
    const qsizetype bytes = folded.size() * qsizetype(sizeof(QChar));
    if (bytes > std::numeric_limits<int>::max()) {
        sqlite3_result_error_toobig(context);
        return;
    }
    sqlite3_result_text16(context, folded.utf16(), int(bytes), SQLITE_TRANSIENT);
}

// Big-endian code units compare by memcmp as QString compares them.
char *putBigEndian(char *out, QStringView text)
{
    for (const QChar c : text) {
        *out++ = char(c.unicode() >> 8);
        *out++ = char(c.unicode() & 0xff);
    }
    return out;
}

// The folded text, a zero unit, the text itself: folded texts decide, and equal ones are
// ordered by their own units; a text that is the start of
// another sorts first, since the zero unit sorts below every other.
void resultSortKey(sqlite3_context *context, QStringView folded, QStringView text)
{
    const qsizetype size = 2 * (folded.size() + 1 + text.size());
    if (size > std::numeric_limits<int>::max()) {
        sqlite3_result_error_toobig(context);
        return;
    }
    QVarLengthArray<char, 1024> key(size);
    char *out = putBigEndian(key.data(), folded);
    *out++ = 0;
    *out++ = 0;
    putBigEndian(out, text);
    sqlite3_result_blob(context, key.constData(), int(size), SQLITE_TRANSIENT);
}

void sortKey(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    if (Units folded, original; foldLatin1(argv[0], folded, &original)) {
        resultSortKey(context, QStringView(folded.constData(), folded.size()),
            QStringView(original.constData(), original.size()));
        return;
    }
    const QString text = textOf(argv[0]);
    resultSortKey(context, text.toCaseFolded(), text);
}

// SQLite hands the needle back here once it is done with it.
void deleteText(void *text)
{
    std::default_delete<QString>()(static_cast<QString *>(text));
}

// German users type ss for ß, so both sides spell every ß as ss once folded (Qt folds the
// capital ẞ to ß).
void expandSharpS(Units &folded)
{
    const qsizetype sharp = std::count(folded.cbegin(), folded.cend(), u'\u00df');
    if (sharp == 0)
        return;
    Units expanded(folded.size() + sharp);
    qsizetype out = 0;
    for (const char16_t unit : std::as_const(folded)) {
        if (unit == u'\u00df') {
            expanded[out++] = u's';
            expanded[out++] = u's';
        } else {
            expanded[out++] = unit;
        }
    }
    folded = std::move(expanded);
}

bool containsFolded(sqlite3_value *text, const QString &needle)
{
    if (Units folded; foldLatin1(text, folded)) {
        expandSharpS(folded);
        return QStringView(folded.constData(), folded.size()).contains(needle);
    }
    return SqliteFunctions::searchFolded(textOf(text)).contains(needle);
}

void contains(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL
        || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    if (const auto *needle = static_cast<const QString *>(sqlite3_get_auxdata(context, 1))) {
        sqlite3_result_int(context, containsFolded(argv[0], *needle) ? 1 : 0);
        return;
    }
    auto needle = std::make_unique<QString>(SqliteFunctions::searchFolded(textOf(argv[1])));
    sqlite3_result_int(context, containsFolded(argv[0], *needle) ? 1 : 0);
    // Last: SQLite may drop the needle before this call returns.
    sqlite3_set_auxdata(context, 1, needle.release(), deleteText);
}

} // namespace

namespace SqliteFunctions {

QString searchFolded(const QString &text)
{
    return text.toCaseFolded().replace(u'\u00df', QStringLiteral("ss"));
}

QString sortKeyFolding()
{
    // 1: the folded text, a zero unit, the text, all big-endian UTF-16 (resultSortKey)
    return QStringLiteral("1/Unicode %1").arg(int(QChar::currentUnicodeVersion()));
}

bool install(sqlite3 *connection)
{
    if (!connection)
        return false;
    // A double-quoted name that matches no column must fail, not be read as a text.
    if (sqlite3_db_config(connection, SQLITE_DBCONFIG_DQS_DML, 0, nullptr) != SQLITE_OK
        || sqlite3_db_config(connection, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr) != SQLITE_OK)
        return false;
    // The functions read SQLite's UTF-8 first.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(
               connection, FoldFunction, 1, flags, nullptr, fold, nullptr, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_function_v2(
               connection, SortKeyFunction, 1, flags, nullptr, sortKey, nullptr, nullptr, nullptr)
        == SQLITE_OK
        && sqlite3_create_function_v2(
               connection, ContainsFunction, 2, flags, nullptr, contains, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

} // namespace SqliteFunctions
