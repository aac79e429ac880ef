/*
 * Compares three SQL functions of a SQLite connection (sort key, folding and search) with results
 * computed here from Qt's toCaseFolded(). One connection serves all tests from initTestCase() to
 * cleanupTestCase() and holds a temporary table of texts and needles, which the tests empty and
 * fill anew. fromTable() runs the functions over the stored rows, fromParameters() over bound
 * values, and verify() holds each result against the reference functions. The texts are chosen
 * cases, the whole of Latin-1, broken UTF-8 and random mixtures.
 */
#include "TestSupport.h"

#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/SqliteFunctions.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using TestSupport::Engine;

namespace {

// What the functions must give, computed here from Qt's own folding.
QByteArray referenceKey(const QString &text)
{
    if (text.isNull())
        return {};
    QByteArray key;
    // Writes each UTF-16 unit with its high byte first, so comparing keys byte by byte orders them
    // like their units: ä (U+00E4) becomes 00 e4.
    const auto put = [&key](const QString &units) {
        for (const QChar c : units) {
            key.append(char(c.unicode() >> 8));
            key.append(char(c.unicode() & 0xff));
        }
    };
    // The folded text comes first, then a zero unit, then the text as written: "Ab" gives 0061
    // 0062 0000 0041 0062. Texts that differ only in case share the first part and are ordered by
    // the last. The zero unit puts a text before a longer one that goes on with a unit above zero.
    // An empty text still gives two zero bytes, unlike a null one.
    put(text.toCaseFolded());
    key.append(2, '\0');
    put(text);
    return key;
}

bool referenceContains(const QString &text, const QString &needle)
{
    // The replacement has to come after the folding, or a capital ẞ would end up as ß: "GROẞ"
    // becomes "groß" and then "gross". An empty needle is found in a text that is not null; a null
    // on either side is never found.
    return !text.isNull() && !needle.isNull()
        && text.toCaseFolded()
               .replace(u'\u00df', u"ss"_s)
               .contains(needle.toCaseFolded().replace(u'\u00df', u"ss"_s));
}

// The code points, so that a failure among random texts shows which text it was.
QByteArray described(const QString &text)
{
    if (text.isNull())
        return "NULL";
    QStringList points;
    // toUcs4() joins surrogate pairs, so 😀 prints as the one point U+1F600; shorter numbers are
    // filled to four digits, as in U+00C4.
    for (const char32_t c : text.toUcs4())
        points << u"U+%1"_s.arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return points.join(u' ').toUtf8();
}

struct Results
{
    // Key and folded text stay QVariants, so that NULL can be told from an empty value.
    QVariant key;
    QVariant folded;
    // Neither 0 nor 1, so a default Results, as fromParameters() returns when no row comes, fails
    // in verify().
    int found = -1;
};

QString sqlName(const char *name)
{
    return QLatin1String(name);
}

} // namespace

// The text functions of SQLite connections against Qt's folding, on texts as SQLite stores
// them in a table (the list's case) and as bound parameters.
class tst_sqlitefunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sameAsQtFolding_data();
    void sameAsQtFolding();
    void everyLatin1CodePoint();
    void invalidUtf8AsSqliteReadsIt_data();
    void invalidUtf8AsSqliteReadsIt();
    void randomTexts();

private:
    void store(const QList<std::pair<QString, QString>> &rows);
    QList<Results> fromTable();
    Results fromParameters(const QString &text, const QString &needle);
    void verify(const Results &results, const QString &text, const QString &needle);
    // Stores the rows, then verifies what the functions give for each as read from the table.
    void verifyAsStored(const QList<std::pair<QString, QString>> &rows);

    // A temporary table exists only on the connection that created it, so the tests share this
    // one.
    std::unique_ptr<Connection> m_connection;
};

void tst_sqlitefunctions::initTestCase()
{
    KUNDORA_FRESH_DATABASE(setting, Engine::SQLite);
    m_connection = std::make_unique<Connection>(setting);
    KUNDORA_TRY(m_connection->run(
        u"CREATE TEMP TABLE Texte (Nr INTEGER PRIMARY KEY, Text TEXT, Nadel TEXT)"_s));
}

void tst_sqlitefunctions::cleanupTestCase()
{
    m_connection.reset();
}

void tst_sqlitefunctions::store(const QList<std::pair<QString, QString>> &rows)
{
    m_connection->run(u"DELETE FROM Texte"_s);
    // One transaction for all rows; otherwise SQLite would make each insert a transaction of its
    // own, which adds up over the thousands of rows in randomTexts().
    m_connection->beginTransaction();
    QSqlQuery insert
        = m_connection->prepare(u"INSERT INTO Texte (Nr, Text, Nadel) VALUES (?, ?, ?)"_s);
    // Nr repeats the index in rows and fromTable() sorts by it, so result i belongs to pair i. A
    // null QString has to arrive as NULL and an empty one as empty text, since verify() tells them
    // apart.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        insert.bindValue(0, int(i));
        insert.bindValue(1, rows.at(i).first);
        insert.bindValue(2, rows.at(i).second);
        m_connection->exec(insert);
    }
    m_connection->commit();
}

QList<Results> tst_sqlitefunctions::fromTable()
{
    QSqlQuery query = m_connection->prepare(
        u"SELECT %1(Text), %2(Text), %3(Text, Nadel) FROM Texte ORDER BY Nr"_s.arg(
            sqlName(SqliteFunctions::SortKeyFunction), sqlName(SqliteFunctions::FoldFunction),
            sqlName(SqliteFunctions::ContainsFunction)));
    m_connection->exec(query);
    QList<Results> results;
    // toInt() makes 0 of a NULL, so "not found" is accepted in either form.
    while (query.next())
        results.append({ query.value(0), query.value(1), query.value(2).toInt() });
    return results;
}

Results tst_sqlitefunctions::fromParameters(const QString &text, const QString &needle)
{
    QSqlQuery query = m_connection->prepare(
        u"SELECT %1(?), %2(?), %3(?, ?)"_s.arg(sqlName(SqliteFunctions::SortKeyFunction),
            sqlName(SqliteFunctions::FoldFunction), sqlName(SqliteFunctions::ContainsFunction)));
    // Placeholders are filled by position: the text goes to the first three, the needle to the
    // fourth.
    for (int i = 0; i < 3; ++i)
        query.bindValue(i, text);
    query.bindValue(3, needle);
    m_connection->exec(query);
    if (!query.next())
        return {};
    return { query.value(0), query.value(1), query.value(2).toInt() };
}

void tst_sqlitefunctions::verifyAsStored(const QList<std::pair<QString, QString>> &rows)
{
    KUNDORA_TRY(store(rows));
    QList<Results> results;
    KUNDORA_TRY(results = fromTable());
    // Has to hold before the loop, which uses one index for both lists.
    QCOMPARE(results.size(), rows.size());
    // A failed check returns only from verify(), so the loop goes on to the remaining rows.
    for (qsizetype i = 0; i < rows.size(); ++i)
        verify(results.at(i), rows.at(i).first, rows.at(i).second);
}

void tst_sqlitefunctions::verify(const Results &results, const QString &text, const QString &needle)
{
    const QByteArray what = "text " + described(text) + ", needle " + described(needle);
    // Nullness is checked apart, because == takes a null and an empty QString or QByteArray for
    // equal.
    QVERIFY2(results.key.isNull() == text.isNull(), what);
    QVERIFY2(results.key.toByteArray() == referenceKey(text), what);
    QVERIFY2(results.folded.isNull() == text.isNull(), what);
    QVERIFY2(results.folded.toString() == text.toCaseFolded(), what);
    QVERIFY2(results.found == (referenceContains(text, needle) ? 1 : 0), what);
}

void tst_sqlitefunctions::sameAsQtFolding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("found");
    QTest::newRow("empty") << u""_s << u""_s << true;
    QTest::newRow("empty text") << u""_s << u"a"_s << false;
    QTest::newRow("NULL text") << QString() << u"a"_s << false;
    QTest::newRow("NULL needle") << u"Müller"_s << QString() << false;
    QTest::newRow("ASCII") << u"Schmidt"_s << u"MID"_s << true;
    QTest::newRow("ASCII, not there") << u"Schmidt"_s << u"Schmied"_s << false;
    QTest::newRow("umlauts upper in text") << u"ÄÖÜ"_s << u"äöü"_s << true;
    QTest::newRow("umlauts lower in text") << u"äöü"_s << u"ÄÖÜ"_s << true;
    QTest::newRow("umlaut against its base letter") << u"Müller"_s << u"mul"_s << false;
    // Qt folds one code point to one, the capital ẞ to ß; the search then reads ß as "ss".
    QTest::newRow("ß in text, ss needle") << u"Straße"_s << u"SS"_s << true;
    QTest::newRow("ss in text, ß needle") << u"Strasse"_s << u"ß"_s << true;
    QTest::newRow("ß in text and needle") << u"Straße"_s << u"SSE"_s << true;
    // The text is read as "gross", so the match ends in the middle of what was one letter.
    QTest::newRow("one s of a ß") << u"Groß"_s << u"ROS"_s << true;
    QTest::newRow("typed up to the first s of ss") << u"Groß"_s << u"Gros"_s << true;
    QTest::newRow("ß is not sz") << u"Straße"_s << u"sz"_s << false;
    QTest::newRow("ß beyond Latin-1") << u"Straße Ω"_s << u"SSE ω"_s << true;
    QTest::newRow("capital ẞ in text, ss needle") << u"GROẞ"_s << u"oss"_s << true;
    QTest::newRow("ß, needle in capitals") << u"Maßband"_s << u"MAẞ"_s << true;
    QTest::newRow("capital sharp s") << u"GROẞ"_s << u"groß"_s << true;
    QTest::newRow("capital sharp s as needle") << u"Großhandel"_s << u"ẞH"_s << true;
    // Folding crosses the edge of Latin-1 both ways: µ (U+00B5) goes to μ (U+03BC), and Ÿ (U+0178)
    // to ÿ (U+00FF).
    QTest::newRow("micro sign folds to Greek mu") << u"µ-Technik"_s << u"μ"_s << true;
    QTest::newRow("micro sign, Greek capital mu") << u"5 µm"_s << u"Μ"_s << true;
    QTest::newRow("y with diaeresis, capital outside Latin-1") << u"ÿ"_s << u"Ÿ"_s << true;
    QTest::newRow("capital Y with diaeresis in text") << u"Ÿ"_s << u"ÿ"_s << true;
    // × (U+00D7) and ÷ (U+00F7) are 0x20 apart, like the capital and small letters around them.
    // Folding that range by adding 0x20 would make them equal.
    QTest::newRow("multiplication sign is no letter") << u"×"_s << u"÷"_s << false;
    QTest::newRow("division sign is no letter") << u"3÷4"_s << u"×"_s << false;
    QTest::newRow("multiplication and division") << u"×÷"_s << u"×÷"_s << true;
    QTest::newRow("Latin-1 letters") << u"ÀÉÎÕØÞàéîõøþ"_s << u"øþàé"_s << true;
    // The text ends in ς, which folds to σ just as the needle's Σ does.
    QTest::newRow("Greek") << u"Σίσυφος"_s << u"ΣΊΣΥΦΟΣ"_s << true;
    QTest::newRow("Cyrillic") << u"Щукин"_s << u"щУК"_s << true;
    QTest::newRow("CJK") << u"東京"_s << u"京"_s << true;
    QTest::newRow("emoji, a surrogate pair") << u"Café 😀 ☕"_s << u"😀 ☕"_s << true;
    // Each 𐐀 takes two UTF-16 units, so folding unit by unit would miss its small form 𐐨.
    QTest::newRow("cased letter beyond the BMP") << u"𐐀x"_s << u"𐐨X"_s << true;
    // Nothing is normalised: e followed by U+0301 looks like é but is not found by the single
    // letter. The next row finds it, since its needle is built the same way.
    QTest::newRow("combining mark against precomposed") << u"Cafe\u0301"_s << u"É"_s << false;
    QTest::newRow("combining mark") << u"Cafe\u0301"_s << u"E\u0301"_s << true;
    QTest::newRow("needle at the start") << u"Berlin"_s << u"ber"_s << true;
    QTest::newRow("needle at the end") << u"Berlin"_s << u"LIN"_s << true;
    QTest::newRow("needle longer than the text") << u"Ulm"_s << u"Ulme"_s << false;
    // The needle has two units and the text one, yet they match once ß is read as ss; comparing
    // lengths before that would refuse it.
    QTest::newRow("needle as long as a text of one ß") << u"ß"_s << u"SS"_s << true;
    QTest::newRow("needle longer than a text of one ß") << u"ß"_s << u"SSS"_s << false;
    QTest::newRow("Latin-1 text, needle beyond it") << u"Ärger"_s << u"Ǆ"_s << false;
}

void tst_sqlitefunctions::sameAsQtFolding()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, found);
    // Holds the reference itself to the written-out column before the SQL functions are measured
    // by it.
    QCOMPARE(referenceContains(text, needle), found);

    KUNDORA_TRY(store({ { text, needle } }));
    QList<Results> stored;
    KUNDORA_TRY(stored = fromTable());
    QCOMPARE(stored.size(), 1);
    verify(stored.at(0), text, needle);
    Results bound;
    KUNDORA_TRY(bound = fromParameters(text, needle));
    verify(bound, text, needle);
}

// Alone, between letters of both cases, and as the needle.
void tst_sqlitefunctions::everyLatin1CodePoint()
{
    QList<std::pair<QString, QString>> rows;
    // char16_t can reach 256, so the loop ends. It starts at 0, so a zero unit inside a text is
    // covered as well.
    for (char16_t c = 0; c < 256; ++c) {
        const QString alone(QChar { c });
        rows.append({ alone, alone });
        // A change of case can alter the length: ß in capitals is SS, so that row looks for "SS"
        // in "AbßCd".
        rows.append({ u"Ab"_s + alone + u"Cd"_s, alone.toUpper() });
        // The added c makes the match run on into the letter behind: for Ä the needle is "äc" in
        // "AbÄCd".
        rows.append({ u"Ab"_s + alone + u"Cd"_s, alone.toLower() + u"c"_s });
    }
    verifyAsStored(rows);
}

void tst_sqlitefunctions::invalidUtf8AsSqliteReadsIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Latin-1 byte of ä, as an import in the wrong encoding leaves it")
        << "M\xfcller"_ba;
    QTest::newRow("lead byte at the end") << "Stra\xc3"_ba;
    QTest::newRow("lead byte before ASCII") << "\xc3("_ba;
    QTest::newRow("continuation byte alone") << "a\xa4"_ba;
    QTest::newRow("ä and one continuation byte too many") << "\xc3\xa4\x80z"_ba;
    // Overlong forms spell an ASCII character in two bytes, which UTF-8 forbids.
    QTest::newRow("overlong slash") << "\xc0\xaf"_ba;
    QTest::newRow("overlong A") << "\xc1\x81"_ba;
}

// SQLite keeps such bytes as they came; the functions fold the text SQLite reads from them.
void tst_sqlitefunctions::invalidUtf8AsSqliteReadsIt()
{
    QFETCH(QByteArray, bytes);
    KUNDORA_TRY(m_connection->run(u"DELETE FROM Texte"_s));
    QSqlQuery insert;
    // The bytes are bound as a blob and cast, which leaves them as they are; binding a QString
    // could not bring in broken UTF-8.
    KUNDORA_TRY(insert = m_connection->prepare(
                    u"INSERT INTO Texte (Nr, Text, Nadel) VALUES (0, CAST(? AS TEXT), 'ä')"_s));
    insert.bindValue(0, bytes);
    KUNDORA_TRY(m_connection->exec(insert));
    QSqlQuery read;
    // SQLite's own reading gives the expected text, so the test does not lay down what the bytes
    // turn into, only that the functions see the same as a plain SELECT.
    KUNDORA_TRY(read = m_connection->prepare(u"SELECT Text FROM Texte"_s));
    KUNDORA_TRY(m_connection->exec(read));
    QVERIFY(read.next());
    const QString text = read.value(0).toString();
    QVERIFY(!text.isEmpty());

    QList<Results> results;
    KUNDORA_TRY(results = fromTable());
    QCOMPARE(results.size(), 1);
    // The needle has to be the 'ä' written in the INSERT above.
    verify(results.at(0), text, u"ä"_s);
}

// Mostly German texts, some with other scripts, each with a needle cut from it in another
// case or made up; then fixed needles over all texts, as the list's filter runs them.
void tst_sqlitefunctions::randomTexts()
{
    // Some ASCII characters and U+00A0 to U+00FF, leaving out the control characters from U+0080
    // to U+009F.
    const QString latin1 = [] {
        QString units = u"abcxyzABCXYZ 0-.'"_s;
        for (char16_t c = 0xa0; c < 0x100; ++c)
            units.append(QChar { c });
        return units;
    }();
    // Strings and not QChars, because 😀 and 𐐀 take two units each. Some entries fold into another
    // range, such as ſ, which becomes a plain s.
    const QStringList beyond { u"ẞ"_s, u"Ÿ"_s, u"ſ"_s, u"Σ"_s, u"ς"_s, u"μ"_s, u"Ж"_s, u"ё"_s,
        u"東"_s, u"\u0301"_s, u"😀"_s, u"𐐀"_s, u"ﬀ"_s, u"İ"_s };
    // The fixed seed gives the same texts on each run of a build, so a failure can be repeated.
    // One more call to random changes the texts that follow it.
    QRandomGenerator random(20261223);
    // Code points, not units, so that a needle never cuts a surrogate pair in two.
    const auto randomPoints = [&](int length, bool mixed) {
        QStringList points;
        for (int i = 0; i < length; ++i) {
            if (mixed && random.bounded(4) == 0)
                points << beyond.at(random.bounded(int(beyond.size())));
            else
                points << latin1.at(random.bounded(int(latin1.size())));
        }
        return points;
    };

    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < 3000; ++i) {
        // bounded() leaves out its limit, so a text has 0 to 16 points; about one text in four is
        // mixed.
        const QStringList text = randomPoints(random.bounded(17), random.bounded(4) == 0);
        QString needle;
        if (random.bounded(2) == 0) {
            // The + 1 lets the cut start at the very end and keeps the limit above zero when the
            // text has no points.
            const int from = random.bounded(int(text.size()) + 1);
            needle = text.mid(from, random.bounded(5)).join(QString());
            needle = random.bounded(2) == 0 ? needle.toUpper() : needle.toLower();
        } else {
            needle = randomPoints(1 + random.bounded(3), random.bounded(2) == 0).join(QString());
        }
        rows.append({ text.join(QString()), needle });
    }
    verifyAsStored(rows);
    // A failure in verifyAsStored() returns only to here, and the loop below relies on the table
    // holding all of rows.
    if (QTest::currentTestFailed())
        return;

    // One bound needle now meets all texts in a single statement, so anything kept from one row to
    // the next would show.
    for (const QString &needle : { u"ss"_s, u"ß"_s, u"Ä"_s, u"µ"_s, u"a"_s, u"Σ"_s }) {
        QSqlQuery query;
        KUNDORA_TRY(
            query = m_connection->prepare(u"SELECT %1(Text, ?) FROM Texte ORDER BY Nr"_s.arg(
                sqlName(SqliteFunctions::ContainsFunction))));
        query.bindValue(0, needle);
        KUNDORA_TRY(m_connection->exec(query));
        for (const auto &[text, unused] : rows) {
            QVERIFY(query.next());
            QVERIFY2(query.value(0).toInt() == (referenceContains(text, needle) ? 1 : 0),
                "text " + described(text) + ", needle " + described(needle));
        }
        // Together with the next() in the loop this proves one result for each stored row, no more
        // and no fewer.
        QVERIFY(!query.next());
    }
}

QTEST_GUILESS_MAIN(tst_sqlitefunctions)
#include "tst_sqlitefunctions.moc"
