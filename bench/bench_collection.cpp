// The collection's two Shell sorts on a full store of 16,384 address entries against
// std::stable_sort of the same entries by the same keys, round by round. Touches no database;
// the --server and --port options the bench script passes to every benchmark are ignored.

#include "collection/SortableCollection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Being odd, the count gives each figure a true middle value: of 7 sorted values, index 7 / 2 = 3
// has three on either side.
constexpr int Runs = 7;

enum class Input { Random, Sorted, Reversed };

// Surnames repeat as they do in a real customer table, with a number so that most differ.
std::vector<AddressEntry> entries()
{
    static const char *const surnames[] = { "Müller", "Schmidt", "Schneider", "Fischer", "Weber",
        "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter",
        "Klein", "Wolf", "Schröder", "Neumann", "Özdemir", "von Arnim", "de Vries", "Ähle" };
    // The fixed seed makes each call of entries() in a run return the same data, so both keys and
    // all three input orders start from the same customers.
    quint32 state = 12345;
    const auto draw = [&state](int range) {
        state = state * 1103515245u + 12345u;
        // The upper 16 bits are used because the low bits of such a generator repeat after short
        // periods. The result lies between 0 and range - 1.
        return int((state >> 16) % quint32(range));
    };
    std::vector<AddressEntry> result;
    result.reserve(SortableCollection::MaxEntries);
    for (qint32 id = 1; id <= SortableCollection::MaxEntries; ++id) {
        AddressEntry entry;
        entry.IDKunde = id;
        entry.Vorname = QStringLiteral("Vorname %1").arg(id);
        entry.Name = QString::fromUtf8(surnames[draw(int(std::size(surnames)))])
            + QString::number(draw(500));
        entry.Strasse = QStringLiteral("Hauptstraße %1").arg(draw(200) + 1);
        entry.Plz = QString::number(10000 + draw(30000));
        entry.Ort = QStringLiteral("Bonn");
        // About one entry in twenty keeps an empty date, so that the date sort also meets missing
        // keys.
        if (draw(20) != 0)
            entry.Date = DateValue::fromYmd(1930 + draw(75), 1 + draw(12), 1 + draw(28));
        entry.Telefon = QStringLiteral("0228 %1").arg(draw(900000) + 100000);
        result.push_back(std::move(entry));
    }
    return result;
}

// Compares UTF-16 code units, not by German collation: "Ähle" and "de Vries" come after "Wolf",
// and "Koch10" comes before "Koch9".
bool nameLess(const AddressEntry &a, const AddressEntry &b)
{
    return std::u16string_view(QStringView(a.Name).utf16(), size_t(a.Name.size()))
        < std::u16string_view(QStringView(b.Name).utf16(), size_t(b.Name.size()));
}

// Entries without a date come before all dated ones. Two without a date count as equal, which
// keeps this a valid ordering for std::stable_sort. Testing b first also means that its date is
// read only when there is one.
bool dateLess(const AddressEntry &a, const AddressEntry &b)
{
    if (!b.Date)
        return false;
    return !a.Date || a.Date->days() < b.Date->days();
}

void prepare(std::vector<AddressEntry> &data, Input input, bool byName)
{
    if (input == Input::Random)
        return;
    // Uses the key that is measured afterwards; data in order by name would still be unordered for
    // the date sort.
    std::stable_sort(data.begin(), data.end(), byName ? nameLess : dateLess);
    if (input == Input::Reversed)
        std::reverse(data.begin(), data.end());
}

// Min / median / max of the rounds.
struct Spread
{
    std::vector<double> values;
    // Needs at least one value. It sorts the values in place, so their order by round is lost.
    QByteArray text(int decimals)
    {
        std::sort(values.begin(), values.end());
        return QByteArray::number(values.front(), 'f', decimals) + " / "
            + QByteArray::number(values[values.size() / 2], 'f', decimals) + " / "
            + QByteArray::number(values.back(), 'f', decimals);
    }
};

// Builds a new collection for each call, because the sort reorders the collection itself. Filling
// it happens before the timer starts and is not counted.
double timeShell(const std::vector<AddressEntry> &data, bool byName)
{
    SortableCollection collection;
    for (const AddressEntry &entry : data)
        collection.Add(InProgram(), entry);
    QElapsedTimer timer;
    timer.start();
    if (byName)
        collection.SortByName();
    else
        collection.SortByDate();
    // Read before the check below, so that checking the order does not add to the time.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The result must be in order, or the time means nothing.
    for (qint16 p = 2; p <= collection.count(); ++p) {
        if ((byName ? nameLess : dateLess)(
                collection.GetAt(InProgram(), p), collection.GetAt(InProgram(), qint16(p - 1)))) {
            std::fprintf(stderr, "bench_collection: not sorted at %d\n", int(p));
            std::exit(1);
        }
    }
    return ms;
}

double timeStable(const std::vector<AddressEntry> &data, bool byName)
{
    // Copied before the timer starts; data itself stays as prepared for the next round.
    std::vector<AddressEntry> copy = data;
    QElapsedTimer timer;
    timer.start();
    std::stable_sort(copy.begin(), copy.end(), byName ? nameLess : dateLess);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    std::printf("bench_collection: %d entries, %d rounds that run both sorts; min / median / max, "
                "the ratio within each round (for comparison, no goal)\n",
        int(SortableCollection::MaxEntries), Runs);
    std::printf("%-5s %-9s %-26s %-26s %s\n", "key", "input", "Shell ms", "std::stable_sort ms",
        "Shell / std::stable_sort");
    const struct
    {
        Input input;
        const char *name;
    } inputs[] = { { Input::Random, "random" }, { Input::Sorted, "sorted" },
        { Input::Reversed, "reversed" } };
    for (const bool byName : { true, false }) {
        for (const auto &[input, inputName] : inputs) {
            // Made anew for each combination, since prepare() reorders the entries in place.
            std::vector<AddressEntry> data = entries();
            prepare(data, input, byName);
            // Round by round, each first in every other round, so that a change in the
            // machine's load between the two falls on both; the ratio is taken within a round.
            Spread shells;
            Spread stables;
            Spread ratios;
            for (int run = 0; run < Runs; ++run) {
                double shellMs = 0;
                double stableMs = 0;
                if (run % 2 == 0) {
                    shellMs = timeShell(data, byName);
                    stableMs = timeStable(data, byName);
                } else {
                    stableMs = timeStable(data, byName);
                    shellMs = timeShell(data, byName);
                }
                shells.values.push_back(shellMs);
                stables.values.push_back(stableMs);
                // Above 1 the Shell sort was slower: 6 ms against 3 ms gives 2.00.
                ratios.values.push_back(shellMs / stableMs);
            }
            // Each column is sorted on its own, so the median ratio need not equal the quotient of
            // the two median times.
            std::printf("%-5s %-9s %-26s %-26s %s x\n", byName ? "name" : "date", inputName,
                shells.text(2).constData(), stables.text(2).constData(),
                ratios.text(2).constData());
        }
    }
    return 0;
}
