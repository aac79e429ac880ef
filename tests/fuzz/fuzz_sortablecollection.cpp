// Random sequences of the collection's operations against a plain model of what each one does.
// An input is a list of operations, each one byte for the operation and one or more for its
// argument (see step()); at most MaxSteps of them run. After every step the collection's error,
// count, Capacity and every position of its store must be the model's. The model does not sort
// the way the collection does, so after a sort it checks what a sort promises (the same entries,
// in key order, the positions above count untouched, equal keys in their order with at most
// three entries) and then takes the collection's order.
#include "FuzzInput.h"

#include "collection/SortableCollection.h"
#include "data/KundoraError.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int MaxSteps = 64;

struct Outcome
{
    int error = 0; // the error's number, 0 for none
    QString message; // for the program's own errors
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

const Outcome Done;
const Outcome Subscript { KundoraError::SubscriptOutOfRange, {} };
const Outcome Overflow { KundoraError::Overflow, {} };
const Outcome OutsideArray { KundoraError::ProgramError,
    QStringLiteral("Index liegt außerhalb des Arrays!") };
const Outcome NotSmaller { KundoraError::ProgramError,
    QStringLiteral("Kapazität kann nicht geringer werden!") };

template <typename Step> Outcome outcomeOf(Step step)
{
    try {
        step();
    } catch (const KundoraError &error) {
        return { error.number(),
            error.number() == KundoraError::ProgramError ? error.message() : QString() };
    }
    return Done;
}

// The keys are drawn from few values, so that equal keys are common; each entry has an id of
// its own, so that every entry is told apart.
AddressEntry newEntry(uint8_t choice)
{
    static qint32 lastId = 0;
    static const QString names[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("B"),
        QStringLiteral("b"),
        QStringLiteral("ab"),
        QStringLiteral("Z"),
        QStringLiteral("Ärger"),
        QStringLiteral("\U0001F600"), // a surrogate pair
        QStringLiteral("\uE000"),
        QStringLiteral("\uFFFF"),
    };
    // days since 30.12.1899; before it, the fraction still counts forwards from midnight
    static const std::optional<double> dates[] = {
        std::nullopt,
        0.0,
        0.25,
        1.0,
        1.5,
        -1.0,
        -1.25,
        -1.75,
        -2.0,
        32874.0,
        32874.75,
        -657434.0,
        2958465.5,
    };
    AddressEntry entry;
    entry.IDKunde = ++lastId;
    entry.Vorname = QString::number(lastId);
    entry.Name = names[choice % std::size(names)];
    if (const std::optional<double> days = dates[(choice / std::size(names)) % std::size(dates)])
        entry.Date = DateValue::fromDays(*days);
    entry.Telefon = QString::number(lastId, 16);
    return entry;
}

// The moment a date stands for, as one number that orders like the dates.
double moment(const DateValue &date)
{
    const double whole = std::trunc(date.days());
    return whole + std::abs(date.days() - whole);
}

// Whether a comes after b in the sort by date: no date before every date, then the earliest.
bool later(const std::optional<DateValue> &a, const std::optional<DateValue> &b)
{
    if (!a)
        return false;
    return !b || moment(*a) > moment(*b);
}

bool laterName(const QString &a, const QString &b)
{
    // ordinal: by UTF-16 code unit, the shorter text first when it begins the other
    return std::lexicographical_compare(
        b.utf16(), b.utf16() + b.size(), a.utf16(), a.utf16() + a.size());
}

QString describe(const AddressEntry &entry)
{
    return entry.Name
        + QStringLiteral(" (%1)").arg(
            entry.Date ? QString::number(entry.Date->days()) : QStringLiteral("no date"));
}

struct Model
{
    std::vector<AddressEntry> store = std::vector<AddressEntry>(16); // position p at p - 1
    qint16 count = 0;

    qint16 highest() const { return qint16(store.size()); }

    Outcome add(const AddressEntry &entry)
    {
        if (count + 1 > highest())
            return Subscript;
        store[size_t(count)] = entry;
        ++count;
        if (count >= highest() && highest() < SortableCollection::MaxEntries)
            store.resize(store.size() * 2);
        return Done;
    }

    Outcome deleteAt(qint16 index)
    {
        if (index > count)
            return OutsideArray;
        if (index < 1)
            return Subscript;
        std::copy(store.begin() + index, store.begin() + count, store.begin() + index - 1);
        --count;
        return Done;
    }

    Outcome setCapacity(qint16 value)
    {
        if (value <= highest() + 1)
            return NotSmaller;
        if (value > SortableCollection::MaxEntries + 1)
            return Overflow;
        size_t positions = store.size();
        while (positions + 1 < size_t(value))
            positions *= 2;
        store.resize(positions);
        return Done;
    }
};

QString where(int step, const char *operation)
{
    return QStringLiteral("step %1, %2").arg(step).arg(QLatin1String(operation));
}

void comparePosition(
    const SortableCollection &collection, const Model &model, qint16 p, const QString &context)
{
    FUZZ_CHECK(collection.GetAt(InProgram(), p) == model.store[size_t(p - 1)],
        context + QStringLiteral(", position %1").arg(p));
}

// After a step the positions where things happen (the first ones, around count and the
// highest); at the end every position.
void compare(const SortableCollection &collection, const Model &model, bool everyPosition,
    const QString &context)
{
    FUZZ_CHECK(collection.count() == model.count, context);
    FUZZ_CHECK(collection.Capacity() == model.highest() + 1, context);
    const qint16 highest = model.highest();
    if (everyPosition || highest <= 64) {
        for (qint16 p = 1; p <= highest; ++p)
            comparePosition(collection, model, p, context);
        return;
    }
    for (qint16 p = 1; p <= 16; ++p)
        comparePosition(collection, model, p, context);
    for (int p = model.count - 2; p <= model.count + 2; ++p) {
        if (p >= 1 && p <= highest)
            comparePosition(collection, model, qint16(p), context);
    }
    comparePosition(collection, model, highest, context);
}

// The sort must have kept the entries and put them in key order; the model then takes it.
template <typename Later>
void checkSort(
    const SortableCollection &collection, Model &model, Later later, const QString &context)
{
    std::vector<AddressEntry> before(model.store.begin(), model.store.begin() + model.count);
    std::vector<AddressEntry> after;
    for (qint16 p = 1; p <= model.count; ++p)
        after.push_back(collection.GetAt(InProgram(), p));
    for (size_t i = 1; i < after.size(); ++i)
        FUZZ_CHECK(!later(after[i - 1], after[i]),
            context
                + QStringLiteral(", at %1: %2 before %3")
                      .arg(i)
                      .arg(describe(after[i - 1]), describe(after[i])));

    const auto ids = [](std::vector<AddressEntry> entries) {
        std::sort(entries.begin(), entries.end(),
            [](const AddressEntry &a, const AddressEntry &b) { return a.IDKunde < b.IDKunde; });
        return entries;
    };
    FUZZ_CHECK(ids(before) == ids(after), context + QStringLiteral(": entries changed"));
    if (before.size() <= 3) {
        std::stable_sort(before.begin(), before.end(),
            [&](const AddressEntry &a, const AddressEntry &b) { return later(b, a); });
        FUZZ_CHECK(before == after, context + QStringLiteral(": equal keys moved"));
    }
    std::copy(after.begin(), after.end(), model.store.begin());
}

// A position near where things happen: around 1, count or the highest position, or any.
qint16 positionFrom(FuzzInput &input, const Model &model)
{
    const uint8_t choice = input.byte();
    const int offset = (choice >> 2) % 5 - 2;
    switch (choice % 4) {
    case 0:
        return qint16(1 + offset);
    case 1:
        return qint16(model.count + offset);
    case 2:
        return qint16(model.highest() + offset);
    default:
        return input.take<qint16>();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    SortableCollection collection;
    Model model;
    for (int step = 0; step < MaxSteps && !input.atEnd(); ++step) {
        const uint8_t operation = input.byte();
        switch (operation % 8) {
        case 0: {
            const AddressEntry entry = newEntry(input.byte());
            const Outcome outcome = outcomeOf([&] { collection.Add(InProgram(), entry); });
            FUZZ_CHECK(outcome == model.add(entry), where(step, "Add"));
            break;
        }
        case 1: {
            // many at once, so that the full store of 16,384 positions is reached in 16 steps,
            // while most cases stay small and quick
            const int n = (input.byte() % 16 + 1) * 64;
            const uint8_t choice = input.byte();
            for (int i = 0; i < n; ++i) {
                const AddressEntry entry = newEntry(uint8_t(choice + i));
                const Outcome outcome = outcomeOf([&] { collection.Add(InProgram(), entry); });
                FUZZ_CHECK(outcome == model.add(entry), where(step, "Add, many"));
                if (outcome != Done)
                    break; // the store is full; the next ones would fail the same way
            }
            break;
        }
        case 2: {
            const qint16 index = positionFrom(input, model);
            const Outcome outcome = outcomeOf([&] { collection.DeleteAt(index); });
            FUZZ_CHECK(outcome == model.deleteAt(index),
                where(step, "DeleteAt") + u' ' + QString::number(index));
            break;
        }
        case 3: {
            const qint16 position = positionFrom(input, model);
            AddressEntry got;
            const Outcome outcome
                = outcomeOf([&] { got = collection.GetAt(InProgram(), position); });
            const bool inStore = position >= 1 && position <= model.highest();
            FUZZ_CHECK(outcome == (inStore ? Done : Subscript), where(step, "GetAt"));
            if (inStore)
                FUZZ_CHECK(got == model.store[size_t(position - 1)], where(step, "GetAt"));
            break;
        }
        case 4: {
            const qint16 position = positionFrom(input, model);
            const AddressEntry entry = newEntry(input.byte());
            const Outcome outcome
                = outcomeOf([&] { collection.SetAt(InProgram(), position, entry); });
            const bool inStore = position >= 1 && position <= model.highest();
            FUZZ_CHECK(outcome == (inStore ? Done : Subscript), where(step, "SetAt"));
            if (inStore)
                model.store[size_t(position - 1)] = entry;
            break;
        }
        case 5: {
            const qint16 value = positionFrom(input, model);
            const Outcome outcome = outcomeOf([&] { collection.setCapacity(value); });
            FUZZ_CHECK(outcome == model.setCapacity(value),
                where(step, "Capacity") + u' ' + QString::number(value));
            break;
        }
        case 6: {
            FUZZ_CHECK(
                outcomeOf([&] { collection.SortByName(); }) == Done, where(step, "SortByName"));
            checkSort(
                collection, model,
                [](const AddressEntry &a, const AddressEntry &b) {
                    return laterName(a.Name, b.Name);
                },
                where(step, "SortByName"));
            break;
        }
        default: {
            FUZZ_CHECK(
                outcomeOf([&] { collection.SortByDate(); }) == Done, where(step, "SortByDate"));
            checkSort(
                collection, model,
                [](const AddressEntry &a, const AddressEntry &b) { return later(a.Date, b.Date); },
                where(step, "SortByDate"));
            break;
        }
        }
        compare(collection, model, false, where(step, "after it"));
    }
    compare(collection, model, true, QStringLiteral("at the end"));
    return 0;
}
