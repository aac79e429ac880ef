#include "data/CustomerListSql.h"

#include "data/KundoraError.h"
#include "data/SchemaSql.h"
#include "data/SqliteFunctions.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString sortColumn(CustomerSort sort)
{
    switch (sort) {
    case CustomerSort::Nachname:
        return QStringLiteral("Nachname");
    case CustomerSort::Vorname:
        return QStringLiteral("Vorname");
    case CustomerSort::Strasse:
        return QStringLiteral("Straße");
    case CustomerSort::Plz:
        return QStringLiteral("PLZ");
    case CustomerSort::Ort:
        return QStringLiteral("Ort");
    case CustomerSort::Geburtsdatum:
        return QStringLiteral("Geburtsdatum");
    case CustomerSort::Kundennummer:
        return Schema::table(Table::Kunden).key().name;
    case CustomerSort::Telefonnummer:
        break;
    }
    return QStringLiteral("Telefonnummer");
}

QString kunden()
{
    return SqlDialect::quote(Schema::table(Table::Kunden).name);
}

QString kundenKey()
{
    return SqlDialect::quote(Schema::table(Table::Kunden).key().name);
}

QString nachname()
{
    return SqlDialect::quote(QStringLiteral("Nachname"));
}

// The columns the list shows after the key, quoted, in CustomerRow's order.
QStringList shownAfterKey()
{
    QStringList columns;
    for (const char *name :
        { "Nachname", "Vorname", "Straße", "PLZ", "Ort", "Geburtsdatum", "Telefonnummer" })
        columns << SqlDialect::quote(QString::fromUtf8(name));
    return columns;
}

class SqliteCustomerListSql final : public CustomerListSql
{
public:
    bool indexedOrder(CustomerSort sort, bool storedSortKey) const override
    {
        return storedSortKey || sort == CustomerSort::Kundennummer;
    }
    // The list's first order, and the one an export of everything mostly reads in. The other
    // orders keep to their keys: each covered index is as large again as the table's texts.
    QString indexed(CustomerSort sort, const QString &columns) const override
    {
        if (sort != CustomerSort::Nachname)
            return u'(' + columns + u')';
        return QStringLiteral("(%1, %2)").arg(columns, shownAfterKey().join(QStringLiteral(", ")));
    }

    // As schema 4 made it: the surname's key alone, filled, with an index of its own that
    // schema 7 replaces.
    QStringList addSurnameSortKey() const override
    {
        const QString surnameKey = quote(sortKeyName(QStringLiteral("Nachname")));
        return QStringList {
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BLOB").arg(kunden(), surnameKey),
            QStringLiteral("UPDATE %1 SET %2 = %3(%4)")
                .arg(kunden(), surnameKey, QLatin1String(SqliteFunctions::SortKeyFunction),
                    nachname()),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, %4)")
                .arg(quote(surnameKeyIndex()), kunden(), surnameKey, kundenKey()),
            staleSortKeyTrigger(QStringLiteral("Nachname"))
        };
    }
    // The keys stay empty and their indexes unmade: keepSortKeys fills them in steps, and an
    // index made after the keys costs a fraction of one kept up while they are written.
    QList<Step> addSortKeys() const override
    {
        QList<Step> steps;
        for (const QString &column : sortKeyColumns()) {
            if (column == u"Nachname")
                continue;
            steps << Step { QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BLOB")
                                .arg(kunden(), quote(sortKeyName(column))),
                QStringLiteral(
                    "SELECT NOT EXISTS (SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2')")
                    .arg(Schema::table(Table::Kunden).name, sortKeyName(column)) }
                  << Step { staleSortKeyTrigger(column), QString() };
        }
        steps << Step { QStringLiteral("DROP INDEX IF EXISTS %1").arg(quote(surnameKeyIndex())),
            QString() };
        return steps;
    }
    QStringList newTableSortKeys() const override
    {
        QStringList statements;
        for (const QString &column : sortKeyColumns())
            statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BLOB")
                              .arg(kunden(), quote(sortKeyName(column)))
                       << staleSortKeyTrigger(column);
        return statements << createSortKeyIndexes();
    }
    QString rebuildSortKeys() const override
    {
        return QStringLiteral("UPDATE %1 SET %2").arg(kunden(), setEveryKey(QString()));
    }
    QString sortKeyPresent() const override
    {
        QStringList tests;
        for (const QString &column : sortKeyColumns()) {
            tests << QStringLiteral(
                "EXISTS (SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2') "
                "AND EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND name = '%3')")
                         .arg(Schema::table(Table::Kunden).name, sortKeyName(column),
                             staleSortKeyTriggerName(column));
        }
        return QStringLiteral("SELECT ") + tests.join(QStringLiteral(" AND "));
    }
    QString sortKeyIndexesPresent() const override
    {
        QStringList names;
        for (const QString &name : sortIndexNames())
            names << u'\'' + name + u'\'';
        return QStringLiteral("SELECT (SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' "
                              "AND name IN (%1)) = %2")
            .arg(names.join(QStringLiteral(", ")))
            .arg(names.size());
    }
    QStringList sortKeyUpkeep() const override
    {
        const QString set = QStringLiteral("BEGIN UPDATE %1 SET %2 WHERE %3 = NEW.%3; END")
                                .arg(kunden(), setEveryKey(QStringLiteral("NEW.")), kundenKey());
        QStringList columns;
        for (const QString &column : sortKeyColumns())
            columns << quote(column);
        // A row written with its keys (RowWriter) leaves the trigger nothing to do.
        return { QStringLiteral(
                     "CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON main.%2 WHEN %3 %4")
                     .arg(QLatin1String(SortKeyOnInsert), kunden(),
                         anyKeyMissing(QStringLiteral("NEW.")), set),
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON main.%3 %4")
                .arg(QLatin1String(SortKeyOnUpdate), columns.join(QStringLiteral(", ")), kunden(),
                    set) };
    }
    // One search per key, each of which an index of the list leads with once it is made.
    QString sortKeyMissing() const override
    {
        QStringList tests;
        for (const QString &column : sortKeyColumns())
            tests << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %2)")
                         .arg(kunden(), keyMissing(column));
        return QStringLiteral("SELECT ") + tests.join(QStringLiteral(" OR "));
    }
    QString fillSortKey() const override
    {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
            .arg(kunden(), setEveryKey(QString()), anyKeyMissing());
    }
    QString sortKeysMissing() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(kunden(), anyKeyMissing());
    }
    // In the order of the customer keys from where the last part ended, so that each part
    // costs its own size, with or without the list's indexes.
    QString lastKeyOfPart() const override
    {
        return QStringLiteral("SELECT MAX(%1) FROM (SELECT %1 FROM %2 WHERE %1 > ? AND (%3) "
                              "ORDER BY %1 LIMIT ?)")
            .arg(kundenKey(), kunden(), anyKeyMissing());
    }
    QString fillSortKeys() const override
    {
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3 > ? AND %3 <= ? AND (%4)")
            .arg(kunden(), setEveryKey(QString()), kundenKey(), anyKeyMissing());
    }
    QStringList createSortKeyIndexes() const override { return sortIndexes(); }
    // SQLite's own limit on helper threads is 8 (Debian builds with it); at a million customers
    // 8 make the list's indexes in two thirds of the time one thread takes. A bigger page cache
    // or a sort in memory made them slower.
    QString sortWithHelpers() const override { return QStringLiteral("PRAGMA threads = 8"); }
    QString sortAlone() const override { return QStringLiteral("PRAGMA threads = 0"); }
    QStringList coverSurnameOrder() const override
    {
        return { QStringLiteral("DROP INDEX IF EXISTS %1")
                     .arg(quote(sortIndexName(CustomerSort::Nachname))) };
    }
    QStringList dropSortKeyIndexes() const override
    {
        QStringList statements;
        for (const QString &name : sortIndexNames())
            statements << QStringLiteral("DROP INDEX IF EXISTS %1").arg(quote(name));
        return statements;
    }
    QString dropSortKeyOnInsert() const override
    {
        return QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(QLatin1String(SortKeyOnInsert));
    }

    QStringList addSearchIndex() const override
    {
        return QStringList {
            QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, tokenize = "
                           "'trigram case_sensitive 0', detail = none)")
                .arg(quote(searchIndexName()), searchedColumnList()),
            QStringLiteral("DELETE FROM %1").arg(quote(searchIndexName())),
            QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5")
                .arg(quote(searchIndexName()), searchedColumnList(), kundenKey(),
                    searchableTexts(QString()), kunden()),
        }
        + searchIndexUpkeep();
    }
    QStringList stopSearchIndex() const override
    {
        QStringList statements;
        for (const char16_t *what : { u"neu", u"geaendert", u"geloescht" })
            statements
                << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quote(searchTriggerName(what)));
        return statements;
    }
    // What the load added or deleted; it changes no customer it keeps.
    QStringList rebuildSearchIndex(bool allStale) const override
    {
        const QString index = quote(searchIndexName());
        if (allStale)
            return QStringList { QStringLiteral("DROP TABLE IF EXISTS %1").arg(index) }
            + addSearchIndex();
        return QStringList {
            QStringLiteral("DELETE FROM %1 WHERE rowid NOT IN (SELECT %2 FROM %3)")
                .arg(index, kundenKey(), kunden()),
            QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5 WHERE %3 NOT IN "
                           "(SELECT rowid FROM %1)")
                .arg(
                    index, searchedColumnList(), kundenKey(), searchableTexts(QString()), kunden()),
        }
        + searchIndexUpkeep();
    }
    QString searchIndexStale() const override
    {
        return QStringLiteral(
            "SELECT NOT EXISTS (SELECT 1 FROM %1 WHERE rowid IN (SELECT %2 FROM %3))")
            .arg(quote(searchIndexName()), kundenKey(), kunden());
    }
    QString searchIndexPresent() const override
    {
        QStringList triggers;
        for (const char16_t *what : { u"neu", u"geaendert", u"geloescht" })
            triggers << u'\'' + searchTriggerName(what) + u'\'';
        return QStringLiteral(
            "SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = '%1') "
            "AND (SELECT COUNT(*) FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = '%2' "
            "AND name IN (%3)) = 3")
            .arg(searchIndexName(), Schema::table(Table::Kunden).name,
                triggers.join(QStringLiteral(", ")));
    }

protected:
    // Both fold each text once per statement, not at every comparison; the sort key orders
    // exactly as Qt's case-insensitive comparison does.
    QString wordFilter(const QString &) const override
    {
        QStringList tests;
        for (const char *column : { "Nachname", "Vorname", "Ort" })
            tests << QStringLiteral("%1(%2, ?)")
                         .arg(QLatin1String(SqliteFunctions::ContainsFunction),
                             quote(QLatin1String(column)));
        return u'(' + tests.join(QStringLiteral(" OR ")) + u')';
    }
    QVariantList wordValues(const QString &word) const override { return { word, word, word }; }
    QString textSortKey(const QString &column) const override
    {
        return QStringLiteral("%1(%2)").arg(
            QLatin1String(SqliteFunctions::SortKeyFunction), quote(column));
    }
    bool storesSortKeys() const override { return true; }

    // A word of three letters or more is looked up in the index, which may find more than
    // the word (its trigrams anywhere in the three texts); the texts themselves then decide.
    QString searchIndexFilter(const QString &word) const override
    {
        if (!indexedWord(word))
            return wordFilter(word);
        return QStringLiteral("(%1 IN (SELECT rowid FROM %2 WHERE %2 MATCH ?) AND %3)")
            .arg(kundenKey(), quote(searchIndexName()), wordFilter(word));
    }
    QVariantList searchIndexValues(const QString &word) const override
    {
        if (!indexedWord(word))
            return wordValues(word);
        return QVariantList { trigramQuery(word) } + wordValues(word);
    }

private:
    static constexpr const char *SortKeyOnInsert = "kundora_sortierung_neu";
    static constexpr const char *SortKeyOnUpdate = "kundora_sortierung_geaendert";
    static QString searchIndexName()
    {
        return Schema::table(Table::Kunden).name + QStringLiteral("Suche");
    }
    static QString searchTriggerName(QStringView what)
    {
        return searchIndexName() + u'_' + what.toString();
    }
    static QStringList searchedColumns()
    {
        return { QStringLiteral("Nachname"), QStringLiteral("Vorname"), QStringLiteral("Ort") };
    }
    static QString searchedColumnList()
    {
        QStringList columns;
        for (const QString &column : searchedColumns())
            columns << quote(column);
        return columns.join(QStringLiteral(", "));
    }
    // The three texts as the index holds them, of the row that prefix (NEW.) names.
    static QString searchableTexts(const QString &prefix)
    {
        QStringList texts;
        for (const QString &column : searchedColumns())
            texts << searchable(prefix + quote(column));
        return texts.join(QStringLiteral(", "));
    }
    static QStringList searchIndexUpkeep()
    {
        const QString index = quote(searchIndexName());
        const QString insertNew = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (NEW.%3, %4);")
                                      .arg(index, searchedColumnList(), kundenKey(),
                                          searchableTexts(QStringLiteral("NEW.")));
        const QString deleteOld
            = QStringLiteral("DELETE FROM %1 WHERE rowid = OLD.%2;").arg(index, kundenKey());
        return {
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
                .arg(quote(searchTriggerName(u"neu")), kunden(), insertNew),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2, %3 ON %4 "
                           "BEGIN %5 %6 END")
                .arg(quote(searchTriggerName(u"geaendert")), kundenKey(), searchedColumnList(),
                    kunden(), deleteOld, insertNew),
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN %3 END")
                .arg(quote(searchTriggerName(u"geloescht")), kunden(), deleteOld),
        };
    }
    // ß and ẞ as ss, as the program folds; case the tokenizer folds itself.
    static QString searchable(const QString &column)
    {
        return QStringLiteral("replace(replace(%1, char(7838), 'ss'), char(223), 'ss')")
            .arg(column);
    }
    // The tokenizer folds case as Qt does for every letter below U+0250; of those beyond, some
    // it folds otherwise (its Unicode tables are older), so a word with one is searched
    // without the index.
    static constexpr uint FoldedAlike = 0x250;
    static QList<uint> foldedPoints(const QString &word)
    {
        return SqliteFunctions::searchFolded(word).toUcs4();
    }
    static bool indexedWord(const QString &word)
    {
        const QList<uint> points = foldedPoints(word);
        return points.size() >= 3
            && std::all_of(points.cbegin(), points.cend(), [](uint c) { return c < FoldedAlike; });
    }
    // Every trigram of the word, each a phrase of its own: all of them must be in the row.
    static QString trigramQuery(const QString &word)
    {
        const QList<uint> points = foldedPoints(word);
        QStringList trigrams;
        for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
            const char32_t three[] = { char32_t(points.at(i)), char32_t(points.at(i + 1)),
                char32_t(points.at(i + 2)) };
            QString trigram = QString::fromUcs4(three, 3);
            trigram.replace(u'"', QStringLiteral("\"\""));
            trigram = u'"' + trigram + u'"';
            if (!trigrams.contains(trigram))
                trigrams << trigram;
        }
        return trigrams.join(u' ');
    }
    static QString surnameKeyIndex()
    {
        return Schema::table(Table::Kunden).name + u'_' + sortKeyName(QStringLiteral("Nachname"));
    }
    static QString staleSortKeyTriggerName(const QString &column)
    {
        return Schema::table(Table::Kunden).name + u'_' + sortKeyName(column)
            + QStringLiteral("_veraltet");
    }
    // "key = kundora_sortkey(column), …" for every stored key; prefix: where the columns are
    // read (NEW. in a trigger).
    static QString setEveryKey(const QString &prefix)
    {
        QStringList sets;
        for (const QString &column : sortKeyColumns())
            sets << QStringLiteral("%1 = %2(%3%4)")
                        .arg(quote(sortKeyName(column)),
                            QLatin1String(SqliteFunctions::SortKeyFunction), prefix, quote(column));
        return sets.join(QStringLiteral(", "));
    }
    // prefix: where the columns are read (NEW. in a trigger)
    static QString keyMissing(const QString &column, const QString &prefix = QString())
    {
        return QStringLiteral("%1%2 IS NULL AND %1%3 IS NOT NULL")
            .arg(prefix, quote(sortKeyName(column)), quote(column));
    }
    static QString anyKeyMissing(const QString &prefix = QString())
    {
        QStringList tests;
        for (const QString &column : sortKeyColumns())
            tests << u'(' + keyMissing(column, prefix) + u')';
        return tests.join(QStringLiteral(" OR "));
    }
    // The trigger names no function of ours, so every program can still write the table. It
    // empties the key of a text changed without it; a change made here has its key set by
    // this program's own trigger before or after this one runs, and is left alone.
    static QString staleSortKeyTrigger(const QString &column)
    {
        return QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 "
            "WHEN NEW.%2 IS NOT OLD.%2 AND (SELECT %4 FROM %3 WHERE %5 = NEW.%5) IS OLD.%4 "
            "BEGIN UPDATE %3 SET %4 = NULL WHERE %5 = NEW.%5; END")
            .arg(quote(staleSortKeyTriggerName(column)), quote(column), kunden(),
                quote(sortKeyName(column)), kundenKey());
    }
};

class PostgresCustomerListSql final : public CustomerListSql
{
public:
    bool indexedOrder(CustomerSort, bool) const override { return true; }
    // As on SQLite, the shown columns that are no part of the order ride along in the index's
    // leaves; a page the server has marked all visible is then read from the index alone.
    QString indexed(CustomerSort sort, const QString &columns) const override
    {
        if (sort != CustomerSort::Nachname)
            return u'(' + columns + u')';
        QStringList carried = shownAfterKey();
        for (const CustomerSort part : sortParts(sort))
            carried.removeAll(quote(sortColumn(part)));
        return QStringLiteral("(%1) INCLUDE (%2)").arg(columns, carried.join(QStringLiteral(", ")));
    }
    QStringList coverSurnameOrder() const override
    {
        return { QStringLiteral("DROP INDEX IF EXISTS %1")
                     .arg(quote(sortIndexName(CustomerSort::Nachname))),
            sortIndex(CustomerSort::Nachname) };
    }
    QStringList addPositionIndex() const override { return { positionIndex() }; }
    // The index of the surnames that schema 1 made gives way to the list's indexes.
    QList<Step> addSortKeys() const override
    {
        QList<Step> steps { { QStringLiteral("DROP INDEX IF EXISTS %1").arg(quote(surnameIndex())),
            QString() } };
        for (const QString &sql : sortIndexes())
            steps << Step { sql, QString() };
        return steps;
    }
    QStringList newTableSortKeys() const override { return sortIndexes(); }

    // As schemas 1 and 3 made it.
    QString orderIndex() const override
    {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 NULLS FIRST, %4)")
            .arg(quote(surnameIndex()), kunden(), nachname(), kundenKey());
    }
    // Schema 3's search text: the three texts lowered, joined by a control character.
    QStringList addSearchText() const override
    {
        return { QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 text GENERATED "
                                "ALWAYS AS (lower(%3)) STORED")
                     .arg(kunden(), quote(QStringLiteral("Suchtext")), joinedTexts()),
            orderIndex() };
    }

    // Schema 7 folds ß as ss as well, so the pattern meets the column as it is and the
    // trigram index serves it; schema 3's column goes.
    QString searchIndexColumn() const override
    {
        return QStringLiteral("%1 text GENERATED ALWAYS AS (%2) STORED")
            .arg(quote(searchColumnName()), searchFolded(joinedTexts()));
    }
    QStringList addSearchIndex() const override
    {
        return { QStringLiteral("ALTER TABLE %1 DROP COLUMN IF EXISTS %2")
                     .arg(kunden(), quote(QStringLiteral("Suchtext"))),
            QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2")
                .arg(kunden(), searchIndexColumn()) };
    }
    QString searchIndexPresent() const override
    {
        return SchemaSql::generatedColumnPresent(
            Schema::table(Table::Kunden).name, searchColumnName());
    }
    QString trigramIndexWanted() const override
    {
        return SchemaSql::trigramIndexWanted(
            Schema::table(Table::Kunden).name, searchColumnName(), trigramIndexName());
    }
    QString createTrigramExtension(const QString &schema) const override
    {
        return QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA %1")
            .arg(quote(schema));
    }
    QString trigramOperatorsSchema() const override
    {
        return QStringLiteral(
            "SELECT n.nspname FROM pg_catalog.pg_opclass o JOIN pg_catalog.pg_am m ON m.oid = "
            "o.opcmethod JOIN pg_catalog.pg_namespace n ON n.oid = o.opcnamespace "
            "WHERE o.opcname = 'gin_trgm_ops' AND m.amname = 'gin' LIMIT 1");
    }
    QString createTrigramIndex(const QString &schema) const override
    {
        return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4.gin_trgm_ops)")
            .arg(quote(trigramIndexName()), kunden(), quote(searchColumnName()), quote(schema));
    }

protected:
    // One LIKE over the three texts joined by a control character costs half of three: each
    // row is lowered once. The pattern never holds that character (a word that does is
    // searched without it), so no match reaches across two columns.
    QString wordFilter(const QString &) const override
    {
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'")
            .arg(searchFolded(QStringLiteral("concat_ws(chr(1), %1, %2, %3)")
                                  .arg(nachname(), quote(QStringLiteral("Vorname")),
                                      quote(QStringLiteral("Ort")))),
                searchFolded(QStringLiteral("?")));
    }
    QVariantList wordValues(const QString &word) const override
    {
        QString plain = word;
        plain.remove(QChar(1));
        return { containsPattern(plain) };
    }
    // The search text is folded once, when the row is written, so only the pattern remains;
    // the trigram index serves a pattern of three letters or more.
    QString searchIndexFilter(const QString &) const override
    {
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'")
            .arg(quote(searchColumnName()), searchFolded(QStringLiteral("?")));
    }
    QString textSortKey(const QString &column) const override { return quote(column); }
    // Nulls first, as the list sorts ascending; read backwards an index serves the descending
    // order.
    QString indexedNulls() const override { return QStringLiteral(" NULLS FIRST"); }

private:
    static QString searchColumnName() { return QStringLiteral("SuchtextGefaltet"); }
    static QString trigramIndexName()
    {
        return Schema::table(Table::Kunden).name + u'_' + searchColumnName();
    }
    // coalesce, because concat_ws may not be used in a generated column.
    static QString joinedTexts()
    {
        QStringList parts;
        for (const char *column : { "Nachname", "Vorname", "Ort" })
            parts << QStringLiteral("coalesce(%1, '')").arg(quote(QLatin1String(column)));
        return parts.join(QStringLiteral(" || chr(1) || "));
    }
    static QString surnameIndex()
    {
        return Schema::table(Table::Kunden).name + QStringLiteral("_Nachname");
    }
    // lower() of the database, then every ß as ss, as the program folds for SQLite.
    static QString searchFolded(const QString &expression)
    {
        return QStringLiteral("replace(lower(%1), chr(223), 'ss')").arg(expression);
    }
};

} // namespace

const CustomerListSql &CustomerListSql::of(SqlDialect::Kind kind)
{
    static const SqliteCustomerListSql sqlite;
    static const PostgresCustomerListSql postgres;
    if (kind == SqlDialect::Kind::SQLite)
        return sqlite;
    return postgres;
}

QString CustomerListSql::sortKeyName(const QString &column)
{
    return column + QStringLiteral("Sortierung");
}

QStringList CustomerListSql::sortKeyColumns()
{
    return { QStringLiteral("Nachname"), QStringLiteral("Vorname"), QStringLiteral("Straße"),
        QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Telefonnummer") };
}

QList<CustomerSort> CustomerListSql::allSorts()
{
    return { CustomerSort::Nachname, CustomerSort::Vorname, CustomerSort::Strasse,
        CustomerSort::Plz, CustomerSort::Ort, CustomerSort::Geburtsdatum,
        CustomerSort::Telefonnummer };
}

// Within one surname by first name and town, within one town by name; a first name needs no
// second look at itself, and the key decides alone in its own column.
QList<CustomerSort> CustomerListSql::sortParts(CustomerSort sort)
{
    switch (sort) {
    case CustomerSort::Nachname:
        return { CustomerSort::Nachname, CustomerSort::Vorname, CustomerSort::Ort };
    case CustomerSort::Vorname:
        return { CustomerSort::Vorname, CustomerSort::Nachname };
    case CustomerSort::Ort:
        return { CustomerSort::Ort, CustomerSort::Nachname, CustomerSort::Vorname };
    case CustomerSort::Kundennummer:
        return {};
    case CustomerSort::Strasse:
    case CustomerSort::Plz:
    case CustomerSort::Geburtsdatum:
    case CustomerSort::Telefonnummer:
        break;
    }
    return { sort, CustomerSort::Nachname, CustomerSort::Vorname };
}

QString CustomerListSql::sortIndexName(CustomerSort sort)
{
    return Schema::table(Table::Kunden).name + QStringLiteral("_Liste_") + sortColumn(sort);
}

QString CustomerListSql::positionIndexName()
{
    return Schema::table(Table::Kunden).name + QStringLiteral("_Position_")
        + sortColumn(CustomerSort::Nachname);
}

QStringList CustomerListSql::sortIndexNames()
{
    QStringList names;
    for (const CustomerSort sort : allSorts())
        names << sortIndexName(sort);
    return names << positionIndexName();
}

QStringList CustomerListSql::sortIndexes() const
{
    QStringList statements;
    for (const CustomerSort sort : allSorts())
        statements << sortIndex(sort);
    return statements << positionIndex();
}

QString CustomerListSql::indexedParts(CustomerSort sort) const
{
    QStringList parts;
    for (const CustomerSort part : sortParts(sort))
        parts << sortExpression(part, true) + indexedNulls();
    parts << kundenKey();
    return parts.join(QStringLiteral(", "));
}

QString CustomerListSql::sortIndex(CustomerSort sort) const
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 %3")
        .arg(quote(sortIndexName(sort)), kunden(), indexed(sort, indexedParts(sort)));
}

QString CustomerListSql::positionIndex() const
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(quote(positionIndexName()), kunden(), indexedParts(CustomerSort::Nachname));
}

CustomerListSql::Filter CustomerListSql::Filter::of(CustomerFilter where, const QString &text)
{
    Filter filter;
    filter.where = where;
    if (where != CustomerFilter::None) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        filter.words = text.split(blanks, Qt::SkipEmptyParts);
    }
    if (filter.words.isEmpty())
        filter.where = CustomerFilter::None;
    return filter;
}

std::optional<qint32> CustomerListSql::keyIn(const QString &word)
{
    if (word.isEmpty()
        || !std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint32 key = word.toInt(&ok);
    return ok ? std::optional(key) : std::nullopt;
}

// Each word on its own, all of them needed; a word that names a key also finds that customer.
QString CustomerListSql::filterCondition(const Filter &filter) const
{
    if (filter.isNone())
        return QString();
    QStringList words;
    for (const QString &word : filter.words) {
        QString found = filter.where == CustomerFilter::SearchText ? searchIndexFilter(word)
                                                                   : wordFilter(word);
        if (keyIn(word))
            found = QStringLiteral("(%1 OR %2 = ?)").arg(found, kundenKey());
        words << found;
    }
    return words.join(QStringLiteral(" AND "));
}

QVariantList CustomerListSql::filterValues(const Filter &filter) const
{
    QVariantList values;
    if (filter.isNone())
        return values;
    for (const QString &word : filter.words) {
        values << (filter.where == CustomerFilter::SearchText ? searchIndexValues(word)
                                                              : wordValues(word));
        if (const std::optional<qint32> key = keyIn(word))
            values << *key;
    }
    return values;
}

QString CustomerListSql::filterClause(const Filter &filter) const
{
    const QString condition = filterCondition(filter);
    return condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
}

QString CustomerListSql::searchIndexFilter(const QString &word) const
{
    return wordFilter(word);
}

QString CustomerListSql::count(const Filter &filter) const
{
    return QStringLiteral("SELECT COUNT(*) FROM %1").arg(kunden()) + filterClause(filter);
}

QString CustomerListSql::sortExpression(CustomerSort sort, bool storedSortKey) const
{
    const QString column = sortColumn(sort);
    if (sort == CustomerSort::Geburtsdatum || sort == CustomerSort::Kundennummer)
        return quote(column);
    if (storedSortKey && storesSortKeys())
        return quote(sortKeyName(column));
    return textSortKey(column);
}

// Descending is the ascending order read backwards, tie-breakers and key included, so one
// index serves both and the end of the list is its start in the other direction.
QString CustomerListSql::order(
    CustomerSort sort, Qt::SortOrder order, bool storedSortKey, bool filtered) const
{
    const QString direction
        = order == Qt::AscendingOrder ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString nulls = order == Qt::AscendingOrder ? QStringLiteral("NULLS FIRST")
                                                      : QStringLiteral("NULLS LAST");
    QStringList terms;
    for (const CustomerSort part : sortParts(sort))
        terms << QStringLiteral("%1 %2 %3")
                     .arg(sortExpression(part, storedSortKey), direction, nulls);
    // The keys of all a filter finds: in the index's order each row would be a lookup of its
    // own (at a million customers, 1.9 s for a word that one in twenty has against 0.2 s), so
    // the unary plus keeps SQLite to the table, or to the rows the search index finds, and a
    // sort of those. A page at a position (keysAt) keeps the index's order.
    if (filtered && storedSortKey && storesSortKeys() && !terms.isEmpty())
        terms.first().prepend(u'+');
    terms << kundenKey() + u' ' + direction;
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

QString CustomerListSql::keysAt(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
    bool storedSortKey, bool reverse) const
{
    const Qt::SortOrder read = reverse
        ? (order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder)
        : order;
    return matchingKeys(filter) + this->order(sort, read, storedSortKey, false)
        + QStringLiteral(" LIMIT ? OFFSET ?");
}

// The outer query keeps the order the inner one reads in, the index's: an ORDER BY of its own
// would read every row the inner one may give before the first comes out.
QString CustomerListSql::keysNearStart(
    const Filter &filter, CustomerSort sort, Qt::SortOrder order, bool storedSortKey) const
{
    return QStringLiteral("SELECT %1 FROM (SELECT * FROM %2%3 LIMIT ?) AS %2%4 LIMIT ?")
        .arg(kundenKey(), kunden(), this->order(sort, order, storedSortKey, false),
            filterClause(filter));
}

QString CustomerListSql::sortValue(
    const Filter &filter, CustomerSort sort, bool storedSortKey) const
{
    QStringList parts;
    for (const CustomerSort part : sortParts(sort))
        parts << sortExpression(part, storedSortKey);
    // by the key alone: the key itself, which tells that the filter finds the customer
    if (parts.isEmpty())
        parts << kundenKey();
    return QStringLiteral("SELECT %1 FROM %2 WHERE ")
               .arg(parts.join(QStringLiteral(", ")), kunden())
        + filterAnd(filter) + QStringLiteral("%1 = ?").arg(kundenKey());
}

QString CustomerListSql::filterAnd(const Filter &filter) const
{
    const QString condition = filterCondition(filter);
    return condition.isEmpty() ? QString() : condition + QStringLiteral(" AND ");
}

// The rows before a customer, one part of the order at a time: those with the same values in
// the parts before it and a value before this one in it, down to the key. Each is one range of
// the list's index, the farthest first; nulls come first ascending and last descending, as in
// the list's order. Each binds the filter's values first.
QList<CustomerListSql::Bound> CustomerListSql::rangesBefore(const Filter &filter, CustomerSort sort,
    Qt::SortOrder order, bool storedSortKey, const QVariantList &values, qint32 key) const
{
    const QVariantList filterValues = this->filterValues(filter);
    const QString filtered = filterAnd(filter);
    const bool ascending = order == Qt::AscendingOrder;
    QStringList same;
    QVariantList sameValues;
    QList<Bound> ranges;
    const auto range = [&](const QString &condition, const QVariantList &conditionValues) {
        QStringList where = same;
        where << condition;
        ranges.append({ QStringLiteral("FROM %1 WHERE %2%3")
                            .arg(kunden(), filtered, where.join(QStringLiteral(" AND "))),
            filterValues + sameValues + conditionValues });
    };
    const QList<CustomerSort> parts = sortParts(sort);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = sortExpression(parts.at(i), storedSortKey);
        const QVariant value = values.value(i);
        if (value.isNull()) {
            if (!ascending)
                range(part + QStringLiteral(" IS NOT NULL"), {});
            same << part + QStringLiteral(" IS NULL");
        } else {
            if (ascending)
                range(part + QStringLiteral(" IS NULL"), {});
            range(part + (ascending ? QStringLiteral(" < ?") : QStringLiteral(" > ?")), { value });
            same << part + QStringLiteral(" = ?");
            sameValues << value;
        }
    }
    range(kundenKey() + (ascending ? QStringLiteral(" < ?") : QStringLiteral(" > ?")), { key });
    return ranges;
}

CustomerListSql::Bound CustomerListSql::countBefore(const Filter &filter, CustomerSort sort,
    Qt::SortOrder order, bool storedSortKey, const QVariantList &values, qint32 key) const
{
    QStringList counts;
    Bound bound;
    for (const Bound &range : rangesBefore(filter, sort, order, storedSortKey, values, key)) {
        counts << QStringLiteral("(SELECT COUNT(*) %1)").arg(range.sql);
        bound.values << range.values;
    }
    bound.sql = QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + "));
    return bound;
}

// The rows after it are the rows before it in the other direction, the nearest range first;
// each is read in the list's order through its index.
QList<CustomerListSql::Bound> CustomerListSql::keysAfter(const Filter &filter, CustomerSort sort,
    Qt::SortOrder order, bool storedSortKey, const QVariantList &values, qint32 key) const
{
    const Qt::SortOrder other
        = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    QList<Bound> ranges = rangesBefore(filter, sort, other, storedSortKey, values, key);
    std::reverse(ranges.begin(), ranges.end());
    for (Bound &range : ranges)
        range.sql = QStringLiteral("SELECT %1 %2").arg(kundenKey(), range.sql)
            + this->order(sort, order, storedSortKey, false) + QStringLiteral(" LIMIT ?");
    return ranges;
}

QString CustomerListSql::keys(const Filter &filter, CustomerSort sort, Qt::SortOrder order,
    bool storedSortKey, bool limited) const
{
    return matchingKeys(filter) + this->order(sort, order, storedSortKey, !filter.isNone())
        + (limited ? QStringLiteral(" LIMIT ?") : QString());
}

QString CustomerListSql::firstPage(CustomerSort sort, Qt::SortOrder order, bool storedSortKey) const
{
    return QStringLiteral("SELECT %1 FROM %2")
               .arg(SqlDialect::columnList(Table::Kunden, true), kunden())
        + this->order(sort, order, storedSortKey, false) + QStringLiteral(" LIMIT ?");
}

QString CustomerListSql::shownColumns(
    const Filter &filter, CustomerSort sort, Qt::SortOrder order, bool storedSortKey) const
{
    QStringList columns = shownAfterKey();
    columns.prepend(kundenKey());
    return QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), kunden())
        + filterClause(filter) + this->order(sort, order, storedSortKey, !filter.isNone());
}

QString CustomerListSql::byKey() const
{
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT ?")
        .arg(SqlDialect::columnList(Table::Kunden, true), kunden(), kundenKey());
}

QString CustomerListSql::withKeys(int count) const
{
    QStringList placeholders;
    for (int i = 0; i < count; ++i)
        placeholders << QStringLiteral("?");
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)")
        .arg(SqlDialect::columnList(Table::Kunden, true), kunden(), kundenKey(),
            placeholders.join(QStringLiteral(", ")));
}

QString CustomerListSql::matchingKeys(const Filter &filter) const
{
    return QStringLiteral("SELECT %1 FROM %2").arg(kundenKey(), kunden()) + filterClause(filter);
}

QString CustomerListSql::containsPattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}
