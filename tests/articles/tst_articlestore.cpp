/*
 * Checks how typed article data becomes a stored row and what keeps article numbers unique, edits
 * from overwriting each other and used articles from being deleted. Each test takes a fresh
 * database for its row's engine. Typed texts pass through ArticleInput::read, which gives either a
 * refusal or an ArticleRow for ArticleStore::store; the outcome is then checked against rows read
 * back. Changes by other programs are played by raw SQL beside the store. The schema test also
 * depends on order: it takes the database back first, and only then lets
 * Connection::prepareDatabase bring it forward.
 */
#include "OrderFixture.h"
#include "TestSupport.h"

#include "articles/ArticleInput.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "data/KundoraError.h"
#include "data/SchemaSql.h"
#include "data/SchemaStep.h"

#include <QTest>

#include <array>
#include <chrono>
#include <latch>
#include <thread>

using TestSupport::Engine;
using namespace OrderFixture;

namespace {

// The price comes second among the parameters, as the tests vary it more than name and category;
// the returned struct has it fourth.
ArticleInput::Texts texts(const QString &nummer, const QString &preis = QStringLiteral("10"),
    const QString &name = QStringLiteral("Fenestra XP"),
    const QString &kategorie = QStringLiteral("Standard Edition"))
{
    // The last value is the tax rate, fixed at 19 here; editorInput passes 7 itself and reads it
    // back.
    return { nummer, name, kategorie, preis, 19 };
}

// Turns typed texts into a row for tests in which the input itself is not in question. A refusal
// becomes a KundoraError with its reason, so that a bad test text is not mistaken for an answer of
// the store.
ArticleRow readOrFail(const ArticleInput::Texts &typed)
{
    // The locale is fixed so that the result does not depend on the machine's settings. The
    // callers here store the row as a new article and take its key from the StoreResult.
    const auto read = ArticleInput::read(typed, 0, QLocale(QLocale::German, QLocale::Germany));
    if (const auto *refusal = std::get_if<ArticleInput::Refusal>(&read))
        throw KundoraError::program(refusal->reason);
    // The refusal has been ruled out above, so this get cannot throw.
    return std::get<ArticleRow>(read);
}

// Gives one row where the unique index exists and none where it does not, so callers need only the
// size of the result.
QString indexQuery(Engine engine)
{
    // PostgreSQL may hold an index of the same name in another schema of the database, so the
    // query is held to the current one.
    return engine == Engine::SQLite
        ? QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND name = "
                         "'Artikel_Artikelnummer'")
        : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND "
                         "indexname = 'Artikel_Artikelnummer'");
}

// One statement serves both engines. The quotes keep the mixed case, which PostgreSQL would
// otherwise fold to lower case and then not find.
QString dropIndex()
{
    return QStringLiteral("DROP INDEX \"Artikel_Artikelnummer\"");
}

} // namespace

// Lets changedElsewhere carry an outcome through a test table, whose columns store values by meta
// type. It has to stand at global scope, ahead of the addColumn and QFETCH that use it.
Q_DECLARE_METATYPE(ArticleStore::Outcome)

class tst_ArticleStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the rows of a test by name, as the slot with _data at its end; renaming one of
    // a pair means renaming both.
    void editorInput_data();
    void editorInput();
    void numberTaken_data();
    void numberTaken();
    void twoClientsOneNumber_data();
    void twoClientsOneNumber();
    void changedElsewhere_data();
    void changedElsewhere();
    void guardedDelete_data();
    void guardedDelete();
    void schemaStepWithDuplicates_data();
    void schemaStepWithDuplicates();
};

// A row describes one of two results. An accepted text has the stored values, no refused field and
// no reason; a refused one has empty stored values, a field and a reason. The values must follow
// the order of the columns, since they are streamed in one by one.
void tst_ArticleStore::editorInput_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("nummer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kategorie");
    QTest::addColumn<QString>("preis");
    // stored: the number, name, category and price (in ten-thousandths) read back; otherwise
    // the refused field and the start of the reason
    QTest::addColumn<QString>("storedNummer");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedKategorie");
    QTest::addColumn<qint64>("storedPreis");
    QTest::addColumn<int>("refusedField");
    QTest::addColumn<QString>("reason");

    const QString n20(20, u'N');
    // An umlaut takes two bytes in UTF-8, so this name has 100 characters but 200 bytes: a limit
    // counted in bytes would refuse it.
    const QString name100(100, u'ä');
    const QString k50(50, u'K');
    // Must stay below zero, as editorInput takes a value of 0 or more for a refused field.
    const int none = -1;
    const auto field = [](ArticleInput::Field f) { return int(f); };
    for (Engine engine : TestSupport::engines()) {
        // Hands back an address because a lambda's deduced return type drops the reference, and
        // Qt's test row cannot be copied.
        const auto row = [&](const char *name) { return &TestSupport::newRow(engine, name); };
        *row("grouped four places") << "A-1"
                                    << "Buch"
                                    << ""
                                    << "1.234,5678"
                                    << "A-1"
                                    << "Buch"
                                    << "" << qint64(12345678) << none << "";
        *row("zero") << "A-2"
                     << "Buch"
                     << "Bücher"
                     << "0"
                     << "A-2"
                     << "Buch"
                     << "Bücher" << qint64(0) << none << "";
        *row("negative") << "A-3"
                         << "Buch"
                         << ""
                         << "-1"
                         << ""
                         << ""
                         << "" << qint64(0) << field(ArticleInput::Field::NettoPreis)
                         << "Netto-Preis: Der Betrag darf nicht negativ sein.";
        *row("five places") << "A-4"
                            << "Buch"
                            << ""
                            << "1,23456"
                            << ""
                            << ""
                            << "" << qint64(0) << field(ArticleInput::Field::NettoPreis)
                            << "Netto-Preis: höchstens vier Nachkommastellen.";
        *row("not a number") << "A-5"
                             << "Buch"
                             << ""
                             << "abc"
                             << ""
                             << ""
                             << "" << qint64(0) << field(ArticleInput::Field::NettoPreis)
                             << "Netto-Preis: „abc“ ist kein Betrag";
        *row("empty price") << "A-6"
                            << "Buch"
                            << ""
                            << ""
                            << ""
                            << ""
                            << "" << qint64(0) << field(ArticleInput::Field::NettoPreis)
                            << "Netto-Preis: Bitte geben Sie einen Betrag ein";
        *row("blanks around") << "  b-7 "
                              << " Buch "
                              << " Bücher "
                              << " 7,9 "
                              << "b-7"
                              << "Buch"
                              << "Bücher" << qint64(79000) << none << "";
        *row("number missing") << "   "
                               << "Buch"
                               << ""
                               << "1"
                               << ""
                               << ""
                               << "" << qint64(0) << field(ArticleInput::Field::Nummer)
                               << "Artikelnummer: Bitte geben Sie einen Wert ein.";
        *row("name missing") << "A-8"
                             << ""
                             << ""
                             << "1"
                             << ""
                             << ""
                             << "" << qint64(0) << field(ArticleInput::Field::Name)
                             << "Name: Bitte geben Sie einen Wert ein.";
        *row("every field at its length")
            << n20 << name100 << k50 << "1" << n20 << name100 << k50 << qint64(10000) << none << "";
        *row("number over") << n20 + u'x' << "Buch"
                            << ""
                            << "1"
                            << ""
                            << ""
                            << "" << qint64(0) << field(ArticleInput::Field::Nummer)
                            << "Artikelnummer: höchstens 20 Zeichen, eingegeben sind 21.";
        *row("name over") << "A-9" << name100 + u'x' << ""
                          << "1"
                          << ""
                          << ""
                          << "" << qint64(0) << field(ArticleInput::Field::Name)
                          << "Name: höchstens 100 Zeichen, eingegeben sind 101.";
        *row("category over") << "A-10"
                              << "Buch" << k50 + u'x' << "1"
                              << ""
                              << ""
                              << "" << qint64(0) << field(ArticleInput::Field::Kategorie)
                              << "Kategorie: höchstens 50 Zeichen, eingegeben sind 51.";
    }
}

// What the editor's boxes hold, read and stored as the editor does, then read back.
void tst_ArticleStore::editorInput()
{
    QFETCH(Engine, engine);
    QFETCH(QString, nummer);
    QFETCH(QString, name);
    QFETCH(QString, kategorie);
    QFETCH(QString, preis);
    QFETCH(QString, storedNummer);
    QFETCH(QString, storedName);
    QFETCH(QString, storedKategorie);
    QFETCH(qint64, storedPreis);
    QFETCH(int, refusedField);
    QFETCH(QString, reason);
    KUNDORA_FRESH_DATABASE(setting, engine);

    const auto read = ArticleInput::read(
        { nummer, name, kategorie, preis, 7 }, 0, QLocale(QLocale::German, QLocale::Germany));
    // A refused row ends here, before a connection is opened: there is no ArticleRow that could be
    // stored.
    if (refusedField >= 0) {
        const auto *refusal = std::get_if<ArticleInput::Refusal>(&read);
        QVERIFY(refusal);
        QCOMPARE(int(refusal->field), refusedField);
        // Only the start is compared, so a row need not repeat the whole message; on failure the
        // full reason is printed.
        QVERIFY2(refusal->reason.startsWith(reason), qPrintable(refusal->reason));
        return;
    }
    // Checked before std::get, which would throw out of the test if a refusal came where a row was
    // expected.
    QVERIFY(std::holds_alternative<ArticleRow>(read));
    Connection cn(setting);
    ArticleStore store(cn);
    ArticleStore::StoreResult result;
    KUNDORA_TRY(result = store.store(std::get<ArticleRow>(read)));
    QCOMPARE(result.outcome, ArticleStore::Outcome::Stored);
    // Read back by the key that store returned, which also shows that the key belongs to the new
    // row.
    const std::optional<ArticleRow> stored = store.find(result.id);
    QVERIFY(stored);
    QCOMPARE(stored->nummer, storedNummer);
    QCOMPARE(stored->name, storedName);
    QCOMPARE(stored->kategorie, storedKategorie);
    // A price lost to NULL would read as -10000, which no row expects; a fallback of zero would
    // let the "zero" row pass.
    QCOMPARE(stored->nettoPreis.value_or(Currency::fromWhole(-1)).tenThousandths(), storedPreis);
    QCOMPARE(int(stored->mwst.value_or(-1)), 7);
}

// Two numbers are the same if they differ only in case or in blanks at the ends. A longer number
// with the same start and a blank inside make a different one.
void tst_ArticleStore::numberTaken_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("taken");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "same") << "Fen-0001" << true;
        TestSupport::newRow(engine, "other case and blanks") << "  fEN-0001 " << true;
        TestSupport::newRow(engine, "longer") << "Fen-00012" << false;
        TestSupport::newRow(engine, "blank inside") << "Fen- 0001" << false;
    }
}

// A new article and a changed one whose number another article has are refused with that
// article's number; changing an article's own number's case is no conflict.
void tst_ArticleStore::numberTaken()
{
    QFETCH(Engine, engine);
    QFETCH(QString, other);
    QFETCH(bool, taken);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    ArticleStore store(cn);
    const ArticleStore::StoreResult first
        = store.store(readOrFail(texts(QStringLiteral("Fen-0001"))));
    QCOMPARE(first.outcome, ArticleStore::Outcome::Stored);

    // Stored without an original row, so this is a new article and not a change of the first.
    const ArticleStore::StoreResult added = store.store(readOrFail(texts(other)));
    QCOMPARE(
        added.outcome, taken ? ArticleStore::Outcome::NumberTaken : ArticleStore::Outcome::Stored);
    if (taken) {
        // The answer names the article that has the number, in its stored spelling: for the typed
        // "  fEN-0001 " it still says Fen-0001.
        QCOMPARE(added.id, first.id);
        QCOMPARE(added.nummer, QStringLiteral("Fen-0001"));
        QCOMPARE(store.articles().size(), 1);

        // The same number changed to another case on its own article is stored.
        const ArticleRow original = *store.find(first.id);
        ArticleRow changed = original;
        // This row does not pass through ArticleInput::read, which would drop the blanks, so the
        // test trims the text itself.
        changed.nummer = other.trimmed();
        // The check must leave out the article's own row; otherwise no article could be saved
        // under the number it already has.
        QCOMPARE(store.store(changed, original).outcome, ArticleStore::Outcome::Stored);
        QCOMPARE(store.find(first.id)->nummer, other.trimmed());

        // A second article changed to it is refused.
        const ArticleStore::StoreResult second
            = store.store(readOrFail(texts(QStringLiteral("Zweit-1"))));
        ArticleRow renamed = *store.find(second.id);
        const ArticleRow before = renamed;
        renamed.nummer = QStringLiteral("FEN-0001");
        const ArticleStore::StoreResult refused = store.store(renamed, before);
        QCOMPARE(refused.outcome, ArticleStore::Outcome::NumberTaken);
        // The key is that of the first article, the holder of the number, not that of the article
        // being changed.
        QCOMPARE(refused.id, first.id);
        QCOMPARE(store.find(second.id)->nummer, QStringLiteral("Zweit-1"));
    } else {
        QCOMPARE(store.articles().size(), 2);
    }
}

void tst_ArticleStore::twoClientsOneNumber_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("withIndex");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "unique index") << true;
        TestSupport::newRow(engine, "transaction alone") << false;
    }
}

// Two programs store an article with the same number at the same moment, each waiting between
// its check and its write: one stores it, the other is told who has it. Without the index the
// transaction alone keeps the rule.
void tst_ArticleStore::twoClientsOneNumber()
{
    QFETCH(Engine, engine);
    QFETCH(bool, withIndex);
    KUNDORA_FRESH_DATABASE(setting, engine);
    if (!withIndex)
        KUNDORA_TRY(TestSupport::rawExec(setting, { dropIndex() }));
    constexpr int Rounds = 3;
    for (int round = 1; round <= Rounds; ++round) {
        // A new number for each round, so that the articles left by earlier rounds do not decide
        // the race.
        const QString number = QStringLiteral("Race-%1").arg(round);
        std::array<ArticleStore::StoreResult, 2> results;
        std::array<QString, 2> errors;
        // Holds both threads until each has its connection and its row ready; otherwise the slower
        // one to connect might start after the other had finished.
        std::latch ready(2);
        // Each thread opens its own connection and writes only to its own slot, so the arrays need
        // no lock.
        const auto client = [&](std::size_t slot) {
            // An exception leaving a thread's function would end the whole program, so the message
            // is kept and compared after the join.
            try {
                Connection cn(setting);
                // In round 1 the clients send "Race-1" and " RACE-1", equal only by the rule on
                // case and blanks, so the race covers that rule too.
                ArticleRow article = readOrFail(
                    texts(slot == 0 ? number : u' ' + number.toUpper(), QStringLiteral("1")));
                ready.arrive_and_wait();
                // The pause of 40 ms holds the gap between check and write open, so that the two
                // calls overlap.
                results[slot] = ArticleStore(cn).store(article, std::nullopt,
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(40)); });
            } catch (const KundoraError &error) {
                errors[slot] = error.message();
            }
        };
        std::thread first(client, std::size_t(0));
        std::thread second(client, std::size_t(1));
        // Both joins come before the results are read; until then the threads may still be writing
        // them.
        first.join();
        second.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        const int winners = int(results[0].outcome == ArticleStore::Outcome::Stored)
            + int(results[1].outcome == ArticleStore::Outcome::Stored);
        // Two winners would mean a doubled number, none that both clients were turned away.
        QCOMPARE(winners, 1);
        const std::size_t winner = results[0].outcome == ArticleStore::Outcome::Stored ? 0 : 1;
        const ArticleStore::StoreResult &loser = results[1 - winner];
        QCOMPARE(loser.outcome, ArticleStore::Outcome::NumberTaken);
        QCOMPARE(loser.id, results[winner].id);
    }
    Connection cn(setting);
    // Three rounds with two attempts each leave three articles, not six.
    QCOMPARE(ArticleStore(cn).articles().size(), Rounds);
}

void tst_ArticleStore::changedElsewhere_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("asRead"); // the change carries the row as the editor read it
    QTest::addColumn<ArticleStore::Outcome>("outcome");
    // Needs no WHERE, as the test's table holds a single article.
    const QString price = QStringLiteral("UPDATE \"Artikel\" SET \"NettoPreis\" = 20");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "nothing") << "" << true << ArticleStore::Outcome::Stored;
        TestSupport::newRow(engine, "price changed")
            << price << true << ArticleStore::Outcome::ChangedElsewhere;
        // A text that became NULL counts as a change, although the editor itself changes only the
        // name.
        TestSupport::newRow(engine, "category emptied")
            << "UPDATE \"Artikel\" SET \"Kategorie\" = NULL" << true
            << ArticleStore::Outcome::ChangedElsewhere;
        TestSupport::newRow(engine, "deleted")
            << "DELETE FROM \"Artikel\"" << true << ArticleStore::Outcome::NotFound;
        TestSupport::newRow(engine, "price changed, no row as read")
            << price << false << ArticleStore::Outcome::Stored;
        // Leaving out the row as read drops the comparison, but a deleted article is still
        // reported and not added again.
        TestSupport::newRow(engine, "deleted, no row as read")
            << "DELETE FROM \"Artikel\"" << false << ArticleStore::Outcome::NotFound;
    }
}

// A change is stored only while the row holds what the editor read; another program's change
// in between is kept, not overwritten. A change without the row as read replaces what is there.
void tst_ArticleStore::changedElsewhere()
{
    QFETCH(Engine, engine);
    QFETCH(QString, meanwhile);
    QFETCH(bool, asRead);
    QFETCH(ArticleStore::Outcome, outcome);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    ArticleStore store(cn);
    const qint32 id
        = store.store(readOrFail(texts(QStringLiteral("Fen-1"), QStringLiteral("10")))).id;
    const ArticleRow original = *store.find(id);
    if (!meanwhile.isEmpty())
        KUNDORA_TRY(TestSupport::rawExec(setting, { meanwhile }));
    // The change starts from the row as read and alters one field, so its price is still 10 when
    // the other program has set 20.
    ArticleRow changed = original;
    changed.name = QStringLiteral("Fenestra 2007");
    ArticleStore::StoreResult result;
    // With the original the store can compare before it writes; nullopt asks for the change
    // without that comparison.
    KUNDORA_TRY(result = store.store(changed, asRead ? std::optional(original) : std::nullopt));
    QCOMPARE(result.outcome, outcome);
    const std::optional<ArticleRow> now = store.find(id);
    // The row must be gone exactly where the outcome is NotFound: a change does not bring a
    // deleted article back.
    QCOMPARE(bool(now), outcome != ArticleStore::Outcome::NotFound);
    if (now)
        QCOMPARE(
            now->name, outcome == ArticleStore::Outcome::Stored ? changed.name : original.name);
}

void tst_ArticleStore::guardedDelete_data()
{
    TestSupport::addEngineRows();
}

// An article that order lines use stays, and the answer counts its lines and orders.
void tst_ArticleStore::guardedDelete()
{
    QFETCH(Engine, engine);
    KUNDORA_FRESH_DATABASE(setting, engine);
    Connection cn(setting);
    const QList<qint32> customers = addCustomers(cn, { QStringLiteral("Abel") });
    const QList<qint32> articles = addArticles(cn, threeArticles());
    // The first article stands in three of the four lines, two in order 1 and one in order 2,
    // hence 3 lines and 2 orders below. The line with the second article must not be counted.
    addOrderLines(cn,
        { { customers.at(0), articles.at(0), 1 }, { customers.at(0), articles.at(0), 1, 2 },
            { customers.at(0), articles.at(1), 1 }, { customers.at(0), articles.at(0), 2 } });
    ArticleStore store(cn);
    const ArticleStore::RemoveResult used = store.remove(articles.at(0));
    QCOMPARE(used.outcome, ArticleStore::Removal::InUse);
    QCOMPARE(used.usage.lines, 3);
    QCOMPARE(used.usage.orders, 2);
    QVERIFY(store.find(articles.at(0)));

    // The third article is in no order line, so it can go; removing it once more gives NotFound
    // rather than a second Deleted.
    QCOMPARE(store.remove(articles.at(2)).outcome, ArticleStore::Removal::Deleted);
    QVERIFY(!store.find(articles.at(2)));
    QCOMPARE(store.remove(articles.at(2)).outcome, ArticleStore::Removal::NotFound);
    // Neither the refused nor the successful removal touched the order lines.
    QCOMPARE(TestSupport::snapshot(cn, Table::Bestellungen).size(), 4);
}

void tst_ArticleStore::schemaStepWithDuplicates_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("secondNumber");
    QTest::addColumn<bool>("indexMade");
    for (Engine engine : TestSupport::engines()) {
        TestSupport::newRow(engine, "distinct") << "AB-2" << true;
        TestSupport::newRow(engine, "same but case and blanks") << " ab-1 " << false;
    }
}

// A database of the version before the index gets it where its numbers allow it; where
// another program left two equal numbers the step leaves it out, changes no row, and the
// store keeps the rule by itself.
void tst_ArticleStore::schemaStepWithDuplicates()
{
    QFETCH(Engine, engine);
    QFETCH(QString, secondNumber);
    QFETCH(bool, indexMade);
    KUNDORA_FRESH_DATABASE(setting, engine);
    const QString version = engine == Engine::SQLite
        ? QStringLiteral("PRAGMA user_version = 5")
        : QStringLiteral("UPDATE \"KundoraSchema\" SET \"Version\" = 5");
    const QString insert = QStringLiteral(
        "INSERT INTO \"Artikel\" (\"Artikelname\", \"Kategorie\", \"Artikelnummer\", "
        "\"NettoPreis\", \"Mwst\") VALUES ('Buch', 'Bücher', '%1', 10, 7)");
    // The index has to go before the inserts, as it would refuse " ab-1 " beside "AB-1".
    KUNDORA_TRY(TestSupport::rawExec(setting,
        { dropIndex(), insert.arg(QStringLiteral("AB-1")), insert.arg(secondNumber), version }));
    // Makes sure that an index found later was made by prepareDatabase and not left over.
    QCOMPARE(TestSupport::rawExec(setting, { indexQuery(engine) }).size(), 0);

    // Must succeed with duplicates too: they cost the database its index, but do not keep it from
    // opening.
    KUNDORA_TRY(Connection::prepareDatabase(setting));
    QCOMPARE(TestSupport::rawExec(setting, { indexQuery(engine) }).size(), indexMade ? 1 : 0);
    Connection cn(setting);
    ArticleStore store(cn);
    const QList<ArticleRow> rows = store.articles();
    QCOMPARE(rows.size(), 2);
    // The second number still has its case and blanks, so the step did not tidy it to make the
    // index fit.
    QCOMPARE(rows.at(1).nummer, secondNumber);

    const ArticleStore::StoreResult third = store.store(readOrFail(texts(QStringLiteral("Ab-1"))));
    QCOMPARE(third.outcome, ArticleStore::Outcome::NumberTaken);
    // Where both stored numbers match "Ab-1", the answer names the first, "AB-1".
    QCOMPARE(third.nummer, QStringLiteral("AB-1"));
    // Another program is held to the index where there is one.
    bool refused = false;
    // Raw SQL goes round the store's own check, so only the index can refuse it. Without the index
    // the insert succeeds and leaves a third row with the same number.
    try {
        TestSupport::rawExec(setting, { insert.arg(QStringLiteral("ab-1")) });
    } catch (const KundoraError &) {
        refused = true;
    }
    QCOMPARE(refused, indexMade);

    // Once another program has removed the duplicates, the next open makes the index; while
    // it is there, an open writes nothing.
    if (!indexMade) {
        // Keeps the article with the lowest key and deletes the others, including the one just
        // inserted, so that the index can be made.
        KUNDORA_TRY(TestSupport::rawExec(setting,
            { QStringLiteral("DELETE FROM \"Artikel\" WHERE \"IDArtikel\" <> "
                             "(SELECT MIN(\"IDArtikel\") FROM \"Artikel\")") }));
        KUNDORA_TRY(Connection::prepareDatabase(setting));
        QCOMPARE(TestSupport::rawExec(setting, { indexQuery(engine) }).size(), 1);
    }
    QStringList written;
    // The hook refers to the local list, so it must be taken off on both ways out, before the list
    // is gone.
    SchemaStep::setWriteHook([&written](const QString &statement) { written << statement; });
    try {
        Connection::prepareDatabase(setting);
    } catch (const KundoraError &error) {
        // Comes before QFAIL, which returns from the test at once and would leave the hook in
        // place.
        SchemaStep::setWriteHook({});
        QFAIL(qPrintable(error.message()));
    }
    SchemaStep::setWriteHook({});
    // By now both rows of the test have the index and the current version, so opening again must
    // have nothing to write.
    QCOMPARE(written, QStringList());
}

QTEST_GUILESS_MAIN(tst_ArticleStore)
#include "tst_articlestore.moc"
