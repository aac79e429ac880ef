/*
 * Checks SortableCollection on its own, without a database: how its store grows, which positions
 * can be reached, what deleting leaves behind, which errors are raised and how both sorts order
 * the entries. Entries are built from an id that equals their first position, so after an
 * operation the ids tell where each one went and the same helper rebuilds the expected entry. Two
 * numbers must be kept apart throughout: count is the number of entries, while Capacity is one
 * more than the highest position of the store. Positions between the two can be read and written
 * but are not content.
 */
#include "TestSupport.h"

#include "collection/SortableCollection.h"
#include "data/KundoraError.h"

#include <QTest>

#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using Gaps = std::vector<qint16>;
using Ids = QList<qint32>;
using Dates = QList<std::optional<DateValue>>;
// QTest needs these list types as meta types for its data columns. The macro has to stand at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Gaps)
Q_DECLARE_METATYPE(Dates)

namespace {

// Every field differs from entry to entry, so a field left behind by a move shows.
AddressEntry entry(qint32 id, std::optional<DateValue> date = std::nullopt)
{
    // All texts follow from the id, so a test can call entry(id) again to get the expected value.
    // For id 3 the Plz is 10003 and the Telefon 0228 3.
    AddressEntry e;
    e.IDKunde = id;
    e.Vorname = u"Vorname %1"_s.arg(id);
    e.Name = u"Name %1"_s.arg(id);
    e.Strasse = u"Straße %1"_s.arg(id);
    e.Plz = u"%1"_s.arg(10000 + id);
    e.Ort = u"Ort %1"_s.arg(id);
    e.Date = date;
    e.Telefon = u"0228 %1"_s.arg(id);
    return e;
}

// Changes the name alone; the other fields still give away the id, so a sort that moved only names
// would be caught.
AddressEntry named(qint32 id, const QString &name)
{
    AddressEntry e = entry(id);
    e.Name = name;
    return e;
}

// Ids 1 to count end up at the positions of the same number. More than 16,384 would make Add raise
// an error.
SortableCollection withEntries(int count)
{
    SortableCollection collection;
    for (int id = 1; id <= count; ++id)
        collection.Add(InProgram(), entry(id));
    return collection;
}

// The id is the list index plus 1, so after a sort names.at(id - 1) is the name that the entry
// started with.
SortableCollection withNames(const QStringList &names)
{
    SortableCollection collection;
    for (qsizetype i = 0; i < names.size(); ++i)
        collection.Add(InProgram(), named(qint32(i + 1), names.at(i)));
    return collection;
}

// Count, Capacity and every position of the store: what a failing operation must leave alone.
struct State
{
    qint16 count;
    qint16 capacity;
    QList<AddressEntry> store;
    // Compares count, capacity and then the stored entries one by one, with all their fields.
    bool operator==(const State &) const = default;
};

State stateOf(const SortableCollection &collection)
{
    State state { collection.count(), collection.Capacity(), {} };
    // Stops before Capacity, because reading at Capacity itself raises an error. A new collection
    // thus gives 16 positions, including those above count, where a stray write would otherwise go
    // unnoticed.
    for (qint16 p = 1; p < collection.Capacity(); ++p)
        state.store.append(collection.GetAt(InProgram(), p));
    return state;
}

// Goes up to count and no further, so an entry left behind by DeleteAt does not appear in the
// list.
Ids idsOf(const SortableCollection &collection)
{
    Ids ids;
    for (qint16 p = 1; p <= collection.count(); ++p)
        ids.append(collection.GetAt(InProgram(), p).IDKunde);
    return ids;
}

// 1 … n, except where a position holds another entry.
Ids identityExcept(int n, const QList<std::pair<int, qint32>> &changes)
{
    // With n = 14 and the changes { 1, 14 } and { 14, 1 } the result is 14, 2 … 13, 1. Each
    // changed position must lie between 1 and n, since it is used as an index after subtracting 1.
    Ids ids;
    for (int i = 1; i <= n; ++i)
        ids.append(i);
    for (const auto &[position, id] : changes)
        ids[position - 1] = id;
    return ids;
}

// Grow belongs to the class alone; Add, GetAt and SetAt need the program's key, named at the call.
template <typename C> constexpr bool growReachable = requires(C c)
{
    // A member that may not be accessed makes the requirement false instead of stopping the build,
    // but only because C is a template parameter.
    c.Grow(qint16(64));
};
template <typename C> constexpr bool addWithoutKey = requires(C c, AddressEntry e)
{
    // Empty braces try to make the key without naming its type. This must not compile, or a caller
    // could get past the key without writing InProgram.
    c.Add({}, e);
};
template <typename C> constexpr bool getAtWithoutKey = requires(C c)
{
    c.GetAt({}, qint16(1));
};
// The counterpart to the checks above: it shows that the call is well formed once the key is
// named, so the refusal is due to the key and not to some other mistake in the expression.
template <typename C> constexpr bool addWithKey = requires(C c, AddressEntry e)
{
    c.Add(InProgram(), e);
};
static_assert(!growReachable<SortableCollection>);
static_assert(!addWithoutKey<SortableCollection>);
static_assert(!getAtWithoutKey<SortableCollection>);
static_assert(addWithKey<SortableCollection>);

// A data row can carry a value but not a call, so it names the operation and the test's switch
// carries it out.
enum class Failing { DeleteAt, GetAt, SetAt, SetCapacity, Add };

} // namespace

// Placed after the unnamed namespace because the macro must be used at global scope and the enum
// has to be declared first.
Q_DECLARE_METATYPE(Failing)

class tst_SortableCollection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newCollection();
    void growth_data();
    void growth();
    void entriesAreCopies();
    void deleteAt_data();
    void deleteAt();
    void positionAccess_data();
    void positionAccess();
    void setCapacity_data();
    void setCapacity();
    void failingOperationChangesNothing_data();
    void failingOperationChangesNothing();
    void fullCollection();
    void gaps_data();
    void gaps();
    void passesShowInTheOrderOfEqualKeys_data();
    void passesShowInTheOrderOfEqualKeys();
    void sortByName_data();
    void sortByName();
    void sortByDate_data();
    void sortByDate();
    void sortsTouchOnlyTheEntries();
    void sortFullCollection();
};

void tst_SortableCollection::newCollection()
{
    const SortableCollection collection;
    QCOMPARE(collection.count(), qint16(0));
    QCOMPARE(collection.Capacity(), qint16(17));
    // Position 16 can be read although count is 0; it holds a default entry.
    QCOMPARE(collection.GetAt(InProgram(), 16), AddressEntry());
    QVERIFY(!collection.GetAt(InProgram(), 1).Date);
    KUNDORA_EXPECT_ERROR(collection.GetAt(InProgram(), 17), KundoraError::SubscriptOutOfRange);
    KUNDORA_EXPECT_ERROR(collection.GetAt(InProgram(), 0), KundoraError::SubscriptOutOfRange);
}

// The store doubles as soon as an Add fills its last position, not when the next entry finds no
// room. The 16th entry takes position 16 and the store grows to 32, which makes Capacity 33.
void tst_SortableCollection::growth_data()
{
    QTest::addColumn<int>("adds");
    QTest::addColumn<qint16>("capacity");
    QTest::newRow("15 Add: still 16 positions") << 15 << qint16(17);
    QTest::newRow("16th Add grows to 32") << 16 << qint16(33);
    QTest::newRow("31 Add") << 31 << qint16(33);
    QTest::newRow("32nd Add grows to 64") << 32 << qint16(65);
    QTest::newRow("64th Add grows to 128") << 64 << qint16(129);
    QTest::newRow("8192nd Add grows to 16,384") << 8192 << qint16(16385);
}

void tst_SortableCollection::growth()
{
    QFETCH(int, adds);
    QFETCH(qint16, capacity);
    const SortableCollection collection = withEntries(adds);
    QCOMPARE(collection.count(), qint16(adds));
    QCOMPARE(collection.Capacity(), capacity);
    // Growing keeps every entry and leaves the new positions empty.
    QCOMPARE(collection.GetAt(InProgram(), 1), entry(1));
    QCOMPARE(collection.GetAt(InProgram(), qint16(adds)), entry(adds));
    // The highest position is one below Capacity. After 15 adds that is position 16, still unused;
    // after 16 adds it is position 32 in the new half.
    QCOMPARE(collection.GetAt(InProgram(), qint16(capacity - 1)), AddressEntry());
}

// Checks the three ways an entry crosses the border: handed in by Add, handed out by GetAt and
// written by SetAt. Changing the caller's object afterwards must not reach the store.
void tst_SortableCollection::entriesAreCopies()
{
    SortableCollection collection;
    AddressEntry original = entry(1);
    collection.Add(InProgram(), original);
    original.Name = u"geändert"_s;
    original.Ort.append(u" (alt)"_s);
    QCOMPARE(collection.GetAt(InProgram(), 1), entry(1));

    AddressEntry handedOut = collection.GetAt(InProgram(), 1);
    // Writes into the text in place. QString shares its data between copies until one is changed,
    // so this also shows that the stored text keeps its own characters.
    handedOut.Strasse[0] = u'X';
    QCOMPARE(collection.GetAt(InProgram(), 1), entry(1));

    AddressEntry written = entry(2);
    collection.SetAt(InProgram(), 1, written);
    written.Telefon.clear();
    QCOMPARE(collection.GetAt(InProgram(), 1), entry(2));
}

void tst_SortableCollection::deleteAt_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<qint16>("index");
    QTest::addColumn<Ids>("remaining");
    // What the position of the old count holds afterwards.
    QTest::addColumn<qint32>("leftBehind");

    // Later entries move down by one and the old last position is not cleared. Deleting 2 from 1,
    // 2, 3, 4 leaves 1, 3, 4 as content, and position 4 still holds entry 4 as well.
    QTest::newRow("first") << 4 << qint16(1) << Ids { 2, 3, 4 } << 4;
    QTest::newRow("middle") << 4 << qint16(2) << Ids { 1, 3, 4 } << 4;
    QTest::newRow("last: nothing moves, the entry stays behind")
        << 4 << qint16(4) << Ids { 1, 2, 3 } << 4;
    QTest::newRow("only entry") << 1 << qint16(1) << Ids {} << 1;
    QTest::newRow("first of 16 after growth")
        << 16 << qint16(1) << Ids { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } << 16;
}

void tst_SortableCollection::deleteAt()
{
    QFETCH(int, entries);
    QFETCH(qint16, index);
    QFETCH(Ids, remaining);
    QFETCH(qint32, leftBehind);
    SortableCollection collection = withEntries(entries);
    const qint16 capacity = collection.Capacity();
    KUNDORA_TRY(collection.DeleteAt(index));
    QCOMPARE(collection.count(), qint16(entries - 1));
    QCOMPARE(idsOf(collection), remaining);
    // The number of entries before the delete is now one above count, yet GetAt still reaches it.
    QCOMPARE(collection.GetAt(InProgram(), qint16(entries)), entry(leftBehind));
    // Deleting does not shrink the store, not even when the count drops from 16 to 15 after the
    // growth to 32.
    QCOMPARE(collection.Capacity(), capacity);
}

// What can be reached depends on the store and not on count: from 1 up to Capacity - 1. With 3
// entries that is 1 to 16, after the 16th Add 1 to 32.
void tst_SortableCollection::positionAccess_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<qint16>("position");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("first") << 3 << qint16(1) << true;
    QTest::newRow("above count") << 3 << qint16(4) << true;
    QTest::newRow("highest of 16") << 3 << qint16(16) << true;
    QTest::newRow("Capacity itself") << 3 << qint16(17) << false;
    QTest::newRow("0") << 3 << qint16(0) << false;
    QTest::newRow("negative") << 3 << qint16(-1) << false;
    QTest::newRow("lowest 16-bit value") << 3 << qint16(-32768) << false;
    QTest::newRow("highest of 32 after growth") << 16 << qint16(32) << true;
    QTest::newRow("33 after growth") << 16 << qint16(33) << false;
}

void tst_SortableCollection::positionAccess()
{
    QFETCH(int, entries);
    QFETCH(qint16, position);
    QFETCH(bool, reachable);
    SortableCollection collection = withEntries(entries);
    // Reading and writing must refuse the same positions with the same error; the checks further
    // down assume a valid position.
    if (!reachable) {
        KUNDORA_EXPECT_ERROR(
            collection.GetAt(InProgram(), position), KundoraError::SubscriptOutOfRange);
        KUNDORA_EXPECT_ERROR(
            collection.SetAt(InProgram(), position, entry(99)), KundoraError::SubscriptOutOfRange);
        return;
    }
    KUNDORA_TRY(collection.SetAt(InProgram(), position, entry(99)));
    QCOMPARE(collection.GetAt(InProgram(), position), entry(99));
    // Writing above count adds no entry.
    QCOMPARE(collection.count(), qint16(entries));
}

// The store doubles until Capacity is at least the value asked for, so the result may be larger
// than the request. For 34 it goes from 17 over 33, which is one too few, to 65; for 1000 it goes
// on over 129, 257 and 513 to 1025.
void tst_SortableCollection::setCapacity_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<qint16>("newValue");
    QTest::addColumn<qint16>("capacity");
    QTest::newRow("one above: store doubles") << 3 << qint16(18) << qint16(33);
    QTest::newRow("exactly the doubled store") << 3 << qint16(33) << qint16(33);
    QTest::newRow("one more doubles twice") << 3 << qint16(34) << qint16(65);
    QTest::newRow("1000") << 3 << qint16(1000) << qint16(1025);
    QTest::newRow("the largest store") << 3 << qint16(16385) << qint16(16385);
    QTest::newRow("after growth by Add") << 20 << qint16(40) << qint16(65);
}

void tst_SortableCollection::setCapacity()
{
    QFETCH(int, entries);
    QFETCH(qint16, newValue);
    QFETCH(qint16, capacity);
    SortableCollection collection = withEntries(entries);
    KUNDORA_TRY(collection.setCapacity(newValue));
    QCOMPARE(collection.Capacity(), capacity);
    QCOMPARE(collection.count(), qint16(entries));
    QCOMPARE(idsOf(collection), identityExcept(entries, {}));
    // Enlarging fills the new positions with default entries, as growth by Add does.
    QCOMPARE(collection.GetAt(InProgram(), qint16(capacity - 1)), AddressEntry());
    // Add goes on from the larger store, and stops at 16,384 all the same.
    collection.Add(InProgram(), entry(entries + 1));
    // The enlarged store has room for one more entry in all of these rows, so this Add must not
    // grow it again.
    QCOMPARE(collection.Capacity(), capacity);
}

void tst_SortableCollection::failingOperationChangesNothing_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<Failing>("operation");
    QTest::addColumn<qint16>("argument");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    // The two texts belong to errors with the number ProgramError. Rows with an empty message
    // compare the number alone.
    const QString outside = u"Index liegt außerhalb des Arrays!"_s;
    const QString notSmaller = u"Kapazität kann nicht geringer werden!"_s;
    const int program = KundoraError::ProgramError;
    const int subscript = KundoraError::SubscriptOutOfRange;
    const int overflow = KundoraError::Overflow;

    // An index above count is refused with a program error and its text, even where the store has
    // such a position, as with 4 and 16 here.
    QTest::newRow("DeleteAt(count + 1)")
        << 3 << Failing::DeleteAt << qint16(4) << program << outside;
    QTest::newRow("DeleteAt(1) when empty")
        << 0 << Failing::DeleteAt << qint16(1) << program << outside;
    QTest::newRow("DeleteAt(highest)")
        << 3 << Failing::DeleteAt << qint16(16) << program << outside;
    // An index below 1 is not above count, so it ends in the subscript error instead. This holds
    // for the empty collection too, where index 1 gives the program error.
    QTest::newRow("DeleteAt(0)") << 3 << Failing::DeleteAt << qint16(0) << subscript << QString();
    QTest::newRow("DeleteAt(0) when empty")
        << 0 << Failing::DeleteAt << qint16(0) << subscript << QString();
    QTest::newRow("DeleteAt(-1)") << 3 << Failing::DeleteAt << qint16(-1) << subscript << QString();
    QTest::newRow("GetAt(17)") << 3 << Failing::GetAt << qint16(17) << subscript << QString();
    QTest::newRow("SetAt(0)") << 3 << Failing::SetAt << qint16(0) << subscript << QString();
    QTest::newRow("SetAt(17)") << 3 << Failing::SetAt << qint16(17) << subscript << QString();
    // Asking for the present capacity is refused just like a smaller one; the value must be
    // strictly larger.
    QTest::newRow("Capacity = Capacity")
        << 3 << Failing::SetCapacity << qint16(17) << program << notSmaller;
    QTest::newRow("Capacity = highest position")
        << 3 << Failing::SetCapacity << qint16(16) << program << notSmaller;
    QTest::newRow("Capacity = 0") << 0 << Failing::SetCapacity << qint16(0) << program
                                  << notSmaller;
    QTest::newRow("Capacity = -32768")
        << 3 << Failing::SetCapacity << qint16(-32768) << program << notSmaller;
    QTest::newRow("Capacity = current after growth")
        << 16 << Failing::SetCapacity << qint16(33) << program << notSmaller;
    // 16385 is the last value that works. The next doubling would make Capacity 32769, which does
    // not fit into a qint16. The state check also demands that Capacity stays at 17, so the store
    // may not be left half grown.
    QTest::newRow("Capacity = 16386, beyond the largest store")
        << 3 << Failing::SetCapacity << qint16(16386) << overflow << QString();
    QTest::newRow("Capacity = 32767")
        << 3 << Failing::SetCapacity << qint16(32767) << overflow << QString();
    // The argument is not used for Add; the 0 only fills the column.
    QTest::newRow("Add to the full store")
        << 16384 << Failing::Add << qint16(0) << subscript << QString();
    QTest::newRow("Capacity of the full store")
        << 16384 << Failing::SetCapacity << qint16(16385) << program << notSmaller;
}

void tst_SortableCollection::failingOperationChangesNothing()
{
    QFETCH(int, entries);
    QFETCH(Failing, operation);
    QFETCH(qint16, argument);
    QFETCH(int, error);
    QFETCH(QString, message);

    SortableCollection collection = withEntries(entries);
    // Taken before the call and covering the whole store, so a shifted or overwritten entry above
    // count counts as a change too.
    const State before = stateOf(collection);
    bool thrown = false;
    try {
        switch (operation) {
        case Failing::DeleteAt:
            collection.DeleteAt(argument);
            break;
        case Failing::GetAt:
            collection.GetAt(InProgram(), argument);
            break;
        case Failing::SetAt:
            // The collection has 3 entries in the SetAt rows, so id 99 occurs nowhere in it and a
            // write to a wrong position would show.
            collection.SetAt(InProgram(), argument, entry(99));
            break;
        case Failing::SetCapacity:
            collection.setCapacity(argument);
            break;
        case Failing::Add:
            collection.Add(InProgram(), entry(99));
            break;
        }
    } catch (const KundoraError &raised) {
        thrown = true;
        QCOMPARE(raised.number(), error);
        if (!message.isEmpty())
            QCOMPARE(raised.message(), message);
    }
    // Without the flag, an operation that quietly did nothing would pass, because the state would
    // be unchanged then as well.
    QVERIFY2(thrown, "no error raised");
    QVERIFY(stateOf(collection) == before);
}

void tst_SortableCollection::fullCollection()
{
    SortableCollection collection;
    for (int id = 1; id <= SortableCollection::MaxEntries; ++id)
        KUNDORA_TRY(collection.Add(InProgram(), entry(id)));
    QCOMPARE(collection.count(), qint16(16384));
    // The last Add fills position 16,384 without another doubling, so Capacity stays where the
    // 8192nd Add put it.
    QCOMPARE(collection.Capacity(), qint16(16385));
    QCOMPARE(collection.GetAt(InProgram(), 16384), entry(16384));
    KUNDORA_EXPECT_ERROR(collection.Add(InProgram(), entry(0)), KundoraError::SubscriptOutOfRange);
    QCOMPARE(collection.count(), qint16(16384));

    // Room again after a delete.
    collection.DeleteAt(1);
    // After the delete, count is 16,383 and position 16,384 still holds the old last entry. The
    // new entry must overwrite that one.
    KUNDORA_TRY(collection.Add(InProgram(), entry(0)));
    QCOMPARE(collection.GetAt(InProgram(), 1), entry(2));
    QCOMPARE(collection.GetAt(InProgram(), 16384), entry(0));
}

// Each gap is three times the next smaller one plus 1: 1, 4, 13, 40, 121 and so on. The list
// starts with the largest gap that is not above the count, so 100 starts with 40 because 121 is
// too large. Counts from 0 to 3 all give the single gap 1.
void tst_SortableCollection::gaps_data()
{
    QTest::addColumn<qint16>("count");
    QTest::addColumn<Gaps>("gaps");
    QTest::newRow("0") << qint16(0) << Gaps { 1 };
    QTest::newRow("1") << qint16(1) << Gaps { 1 };
    QTest::newRow("2") << qint16(2) << Gaps { 1 };
    QTest::newRow("3") << qint16(3) << Gaps { 1 };
    QTest::newRow("4") << qint16(4) << Gaps { 4, 1 };
    QTest::newRow("12") << qint16(12) << Gaps { 4, 1 };
    QTest::newRow("13") << qint16(13) << Gaps { 13, 4, 1 };
    QTest::newRow("100") << qint16(100) << Gaps { 40, 13, 4, 1 };
    QTest::newRow("16,384") << qint16(16384) << Gaps { 9841, 3280, 1093, 364, 121, 40, 13, 4, 1 };
}

void tst_SortableCollection::gaps()
{
    QFETCH(qint16, count);
    QFETCH(Gaps, gaps);
    QCOMPARE(SortableCollection::gaps(count), gaps);
}

// A "b" ahead of n - 1 equal "a": each pass whose gap is below the count carries the "b" one gap
// further and leaves another "a" in its place, so the order of the "a" shows which passes ran.
void tst_SortableCollection::passesShowInTheOrderOfEqualKeys_data()
{
    // With 5 entries, gap 4 swaps positions 1 and 5 and gap 1 then finds nothing to do: 5, 2, 3,
    // 4, 1. With 100, gap 40 takes the "b" from 1 over 41 to 81, gap 13 to 94, gap 4 to 98 and gap
    // 1 over 99 to 100. Each position it leaves receives the entry from the next stop.
    QTest::addColumn<int>("entries");
    QTest::addColumn<Ids>("ids");
    QTest::newRow("3: gap 1, stable") << 3 << Ids { 2, 3, 1 };
    QTest::newRow("4: gap 4 moves nothing") << 4 << Ids { 2, 3, 4, 1 };
    QTest::newRow("5: gaps 4, 1") << 5 << Ids { 5, 2, 3, 4, 1 };
    QTest::newRow("14: gaps 13, 4, 1") << 14 << identityExcept(14, { { 1, 14 }, { 14, 1 } });
    QTest::newRow("100: gaps 40, 13, 4, 1") << 100
                                            << identityExcept(100,
                                                   { { 1, 41 }, { 41, 81 }, { 81, 94 }, { 94, 98 },
                                                       { 98, 99 }, { 99, 100 }, { 100, 1 } });
}

void tst_SortableCollection::passesShowInTheOrderOfEqualKeys()
{
    QFETCH(int, entries);
    QFETCH(Ids, ids);
    QStringList names(entries, u"a"_s);
    names[0] = u"b"_s;
    SortableCollection byName = withNames(names);
    byName.SortByName();
    QCOMPARE(idsOf(byName), ids);

    SortableCollection byDate;
    // Repeats the pattern with dates: the first entry has the later year and all others share one
    // date, so both sorts must show the same passes.
    for (int id = 1; id <= entries; ++id)
        byDate.Add(InProgram(), entry(id, DateValue::fromYmd(id == 1 ? 1990 : 1980, 5, 5)));
    byDate.SortByDate();
    QCOMPARE(idsOf(byDate), ids);
}

void tst_SortableCollection::sortByName_data()
{
    // The ids column lists the original positions in sorted order. In { 4, 2, 3, 1 } the entry
    // that was added fourth comes first.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Ids>("ids");
    QTest::newRow("empty collection") << QStringList {} << Ids {};
    QTest::newRow("one entry") << QStringList { u"Zeller"_s } << Ids { 1 };
    QTest::newRow("capitals before small letters, empty text first")
        << QStringList { u"b"_s, u"B"_s, u"a"_s, QString() } << Ids { 4, 2, 3, 1 };
    // Names compare by the value of their characters and not by the rules of a language: Ä is
    // U+00C4 and Z is U+005A.
    QTest::newRow("Ä after Z") << QStringList { u"Ärger"_s, u"Zander"_s } << Ids { 2, 1 };
    QTest::newRow("ß after z") << QStringList { u"Maß"_s, u"Maz"_s } << Ids { 2, 1 };
    QTest::newRow("the beginning of a name before it")
        << QStringList { u"Müllerin"_s, u"Müller"_s } << Ids { 2, 1 };
    // The fourth character decides: a blank (U+0020) against b (U+0062). The input is already in
    // order and must stay so.
    QTest::newRow("a blank before letters")
        << QStringList { u"Van Dyke"_s, u"Vanberg"_s } << Ids { 1, 2 };
    // By code unit, not by code point: a surrogate pair (U+10400) comes before U+FB01.
    QTest::newRow("surrogate pair before U+FB01")
        << QStringList { u"\uFB01"_s, u"\U00010400"_s } << Ids { 2, 1 };
    // Three entries are sorted with gap 1 alone, which keeps equal names in order. From five
    // entries on, larger gaps can change that order.
    QTest::newRow("equal names keep their order, three entries")
        << QStringList { u"Berg"_s, u"Adam"_s, u"Berg"_s } << Ids { 2, 1, 3 };
    QTest::newRow("all equal, three entries")
        << QStringList { u"X"_s, u"X"_s, u"X"_s } << Ids { 1, 2, 3 };
    // 20 entries run through gaps 13, 4 and 1, so this row needs the passes to work together.
    QTest::newRow("descending 20") << QStringList { u"t"_s, u"s"_s, u"r"_s, u"q"_s, u"p"_s, u"o"_s,
        u"n"_s, u"m"_s, u"l"_s, u"k"_s, u"j"_s, u"i"_s, u"h"_s, u"g"_s, u"f"_s, u"e"_s, u"d"_s,
        u"c"_s, u"b"_s,
        u"a"_s } << Ids { 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 };
}

void tst_SortableCollection::sortByName()
{
    QFETCH(QStringList, names);
    QFETCH(Ids, ids);
    SortableCollection collection = withNames(names);
    KUNDORA_TRY(collection.SortByName());
    QCOMPARE(idsOf(collection), ids);
    // Whole entries travel, not just their keys.
    for (qint16 p = 1; p <= collection.count(); ++p) {
        // The id at position p leads back to the name the entry was added with, from which the
        // complete expected entry is rebuilt.
        const qint32 id = ids.at(p - 1);
        QCOMPARE(collection.GetAt(InProgram(), p), named(id, names.at(id - 1)));
    }
}

void tst_SortableCollection::sortByDate_data()
{
    QTest::addColumn<Dates>("dates");
    QTest::addColumn<Ids>("ids");
    const auto ymd = [](int y, int m, int d) { return std::optional(DateValue::fromYmd(y, m, d)); };
    // Adds a part of a day to midnight of the date, so 0.5 is noon. That is enough for the dates
    // from 1970 used here.
    const auto at = [](int y, int m, int d, double dayFraction) {
        return std::optional(DateValue::fromDays(DateValue::fromYmd(y, m, d).days() + dayFraction));
    };
    const std::optional<DateValue> none;

    QTest::newRow("empty collection") << Dates {} << Ids {};
    // Ordered by day of the month, 1 December 1990 would come before 2 January 1980.
    QTest::newRow("by year first, not by day of the month")
        << Dates { ymd(1980, 1, 2), ymd(1990, 12, 1) } << Ids { 1, 2 };
    QTest::newRow("earliest first")
        << Dates { ymd(1990, 12, 1), ymd(1980, 1, 2), ymd(1985, 6, 30) } << Ids { 2, 3, 1 };
    QTest::newRow("no date first") << Dates { ymd(1950, 3, 3), none } << Ids { 2, 1 };
    // 30 December 1899 is day 0 and 1850 has a negative number. If a missing date counted as 0, it
    // would land behind 1850 instead of in front.
    QTest::newRow("no date before a date before 1899")
        << Dates { ymd(1850, 3, 3), none, ymd(1899, 12, 30) } << Ids { 2, 1, 3 };
    QTest::newRow("same day: midnight before a time of day")
        << Dates { at(1970, 4, 4, 0.5), ymd(1970, 4, 4) } << Ids { 2, 1 };
    QTest::newRow("same day: earlier time first")
        << Dates { at(1970, 4, 4, 0.75), at(1970, 4, 4, 0.25) } << Ids { 2, 1 };
    // before 30.12.1899 the fraction counts forwards from the negative whole day: 18:00 is -1.75
    const auto before1900 = [](int hour) {
        return std::optional(
            DateValue::fromDateTime(QDateTime(QDate(1899, 12, 29), QTime(hour, 0))));
    };
    // 6:00 is -1.25 and 18:00 is -1.75, so comparing the bare numbers would put the evening first.
    // The order has to follow the time of day.
    QTest::newRow("before 1900: earlier time first")
        << Dates { before1900(18), before1900(6) } << Ids { 2, 1 };
    QTest::newRow("equal dates keep their order")
        << Dates { ymd(1970, 4, 4), ymd(1960, 1, 1), ymd(1970, 4, 4) } << Ids { 2, 1, 3 };
    QTest::newRow("equal dates with a time keep their order")
        << Dates { at(1970, 4, 4, 0.5), at(1970, 4, 4, 0.5) } << Ids { 1, 2 };
    // Missing dates count as equal to each other, so entries 1 and 3 keep their order ahead of the
    // one with a date.
    QTest::newRow("no dates keep their order")
        << Dates { none, ymd(1960, 1, 1), none } << Ids { 1, 3, 2 };
}

void tst_SortableCollection::sortByDate()
{
    QFETCH(Dates, dates);
    QFETCH(Ids, ids);
    SortableCollection collection;
    for (qsizetype i = 0; i < dates.size(); ++i)
        collection.Add(InProgram(), entry(qint32(i + 1), dates.at(i)));
    KUNDORA_TRY(collection.SortByDate());
    QCOMPARE(idsOf(collection), ids);
    for (qint16 p = 1; p <= collection.count(); ++p) {
        const qint32 id = ids.at(p - 1);
        QCOMPARE(collection.GetAt(InProgram(), p), entry(id, dates.at(id - 1)));
    }
}

void tst_SortableCollection::sortsTouchOnlyTheEntries()
{
    // Positions above count belong to the store, not to the content.
    SortableCollection collection = withNames({ u"c"_s, u"b"_s, u"a"_s, u"d"_s });
    collection.DeleteAt(4); // leaves "d" behind at position 4
    // Lies above the count of 3. Its capital A would sort ahead of c, b and a if SortByName went
    // beyond count.
    collection.SetAt(InProgram(), 5, named(50, u"A"_s));
    collection.SortByName();
    QCOMPARE(idsOf(collection), (Ids { 3, 2, 1 }));
    QCOMPARE(collection.GetAt(InProgram(), 4).IDKunde, 4);
    QCOMPARE(collection.GetAt(InProgram(), 5).IDKunde, 50);
    // None of the entries has a date, so this sort has nothing to reorder and must leave positions
    // 4 and 5 alone as well.
    collection.SortByDate();
    QCOMPARE(collection.GetAt(InProgram(), 4).IDKunde, 4);
    QCOMPARE(collection.GetAt(InProgram(), 5).IDKunde, 50);
}

void tst_SortableCollection::sortFullCollection()
{
    // The largest gap only runs on a full store; names descend, so every entry must move.
    SortableCollection collection;
    // Names are padded to five digits because they compare as text, where 9 would come after 10.
    // Id 1 is named 16383 and id 16384 is named 00000, so after the sort position p holds id 16385
    // - p.
    for (int id = 1; id <= SortableCollection::MaxEntries; ++id)
        collection.Add(InProgram(),
            named(id, u"%1"_s.arg(SortableCollection::MaxEntries - id, 5, 10, QLatin1Char('0'))));
    KUNDORA_TRY(collection.SortByName());
    for (qint16 p = 1; p <= collection.count(); ++p)
        QCOMPARE(collection.GetAt(InProgram(), p).IDKunde, SortableCollection::MaxEntries + 1 - p);
}

QTEST_GUILESS_MAIN(tst_SortableCollection)
#include "tst_SortableCollection.moc"
